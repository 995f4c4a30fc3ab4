/*
 * Opens the default microphone in the one speech format and passes each block of sound on through
 * samples(), until stop() or destruction lets the source go.
 */
#include "MicrophoneInput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

namespace {

QAudioFormat speechFormat()
{
    QAudioFormat format;
    format.setSampleRate(AudioInput::sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

}

MicrophoneInput::~MicrophoneInput()
{
    stop();
}

bool MicrophoneInput::isAvailable()
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    return !device.isNull() && device.isFormatSupported(speechFormat());
}

bool MicrophoneInput::start(QString *failure)
{
    // A second start replaces the running source instead of adding another.
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull() || !device.isFormatSupported(speechFormat())) {
        *failure = QStringLiteral("error_audio_error");
        return false;
    }
    m_source = new QAudioSource(device, speechFormat(), this);
    m_device = m_source->start();
    if (!m_device || m_source->error() != QAudio::NoError) {
        // Lets go of the source that was made but did not start.
        stop();
        *failure = QStringLiteral("error_audio_error");
        return false;
    }
    connect(m_device, &QIODevice::readyRead, this, [this] {
        if (m_device)
            emit samples(m_device->readAll());
    });
    return true;
}

void MicrophoneInput::stop()
{
    if (m_source) {
        m_source->stop();
        // Deleted later, since stop() may be called from a slot of samples(), while the source's
        // device is still emitting readyRead.
        m_source->deleteLater();
    }
    m_source = nullptr;
    m_device.clear();
}
