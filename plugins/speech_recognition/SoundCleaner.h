#pragma once

#include <QByteArray>

struct SpeexPreprocessState_;

// Takes steady noise (a fan, hum, hiss) out of 16 kHz mono 16-bit sound before the recogniser
// hears it, with the speex preprocessor, 10 ms at a time.
class SoundCleaner
{
public:
    SoundCleaner();
    ~SoundCleaner();
    SoundCleaner(const SoundCleaner &) = delete;
    SoundCleaner &operator=(const SoundCleaner &) = delete;

    // Forgets the noise it learnt (a new utterance).
    void reset();
    // The same sound with the noise taken out; a part frame waits for the next call.
    QByteArray clean(const QByteArray &samples);

    static constexpr int frameSamples = 160;
    static constexpr int suppressDecibels = -6;

private:
    SpeexPreprocessState_ *m_state = nullptr;
    QByteArray m_pending;
};
