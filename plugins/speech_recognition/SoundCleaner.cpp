#include "SoundCleaner.h"

#include <speex/speex_preprocess.h>

SoundCleaner::SoundCleaner()
{
    reset();
}

SoundCleaner::~SoundCleaner()
{
    if (m_state)
        speex_preprocess_state_destroy(m_state);
}

void SoundCleaner::reset()
{
    if (m_state)
        speex_preprocess_state_destroy(m_state);
    m_state = speex_preprocess_state_init(frameSamples, 16000);
    int on = 1;
    speex_preprocess_ctl(m_state, SPEEX_PREPROCESS_SET_DENOISE, &on);
    // Its default of -15 dB leaves sounds the acoustic model never met: on the voice bench pink
    // noise at 15 dB was understood far worse than without cleaning, and at -6 dB better.
    int suppress = suppressDecibels;
    speex_preprocess_ctl(m_state, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &suppress);
    m_pending.clear();
}

QByteArray SoundCleaner::clean(const QByteArray &samples)
{
    m_pending += samples;
    const qsizetype frameBytes = frameSamples * 2;
    const qsizetype whole = m_pending.size() / frameBytes * frameBytes;
    QByteArray out = m_pending.left(whole);
    m_pending.remove(0, whole);
    for (qsizetype at = 0; at < out.size(); at += frameBytes)
        speex_preprocess_run(m_state, reinterpret_cast<spx_int16_t *>(out.data() + at));
    return out;
}
