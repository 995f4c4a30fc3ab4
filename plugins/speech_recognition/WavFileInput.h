#pragma once

#include "AudioInput.h"

#include <QTimer>

// A recording in place of the microphone: a 16 kHz mono 16-bit PCM WAV file, handed on in
// chunks as fast as they are taken, then `ended`. For tests, and to drive capture without a
// microphone.
class WavFileInput : public AudioInput
{
    Q_OBJECT
public:
    explicit WavFileInput(QString path, QObject *parent = nullptr);

    bool start(QString *failure) override;
    void stop() override;

    // The samples of a WAV file of that format; an empty array and the reason otherwise.
    static QByteArray readPcm(const QString &path, QString *failure);

private:
    void _next();

    QString m_path;
    QByteArray m_pcm;
    qsizetype m_at = 0;
    QTimer m_pace;
};
