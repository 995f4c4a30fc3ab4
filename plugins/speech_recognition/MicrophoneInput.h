#pragma once

#include "AudioInput.h"

#include <QPointer>

class QAudioSource;
class QIODevice;

// The default microphone through Qt Multimedia.
class MicrophoneInput : public AudioInput
{
    Q_OBJECT
public:
    using AudioInput::AudioInput;
    ~MicrophoneInput() override;

    // True when the system offers a microphone at all.
    static bool isAvailable();

    bool start(QString *failure) override;
    void stop() override;

private:
    QAudioSource *m_source = nullptr;
    QPointer<QIODevice> m_device;
};
