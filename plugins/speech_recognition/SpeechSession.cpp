/*
 * Runs one capture at a time, from opening the input to reporting words or an error. initialize()
 * must succeed before listen(), which prepares the decoder for the chosen language and grammar and
 * connects the input. Sound blocks then arrive in _take(), which feeds the decoder and decides
 * when the utterance is over. A capture ends through _finish(), which judges the words, or is
 * abandoned without them; both ways close the input through _end().
 */
#include "SpeechSession.h"

#include "AudioInput.h"

#include <QDir>
#include <QLocale>
#include <cmath>

namespace {

// "en-us" → "en-US"
QString localeIdOf(const QString &folderName)
{
    // A name that is not exactly two parts is kept as it is.
    const QStringList parts = folderName.split(QLatin1Char('-'));
    return parts.size() == 2 ? parts.at(0).toLower() + QLatin1Char('-') + parts.at(1).toUpper() : folderName;
}

// Widened before multiplying: at 16 kHz a 32-bit product would overflow beyond about 134 seconds.
// 500 ms at that rate is 8000 samples.
qint64 samplesIn(int ms)
{
    return qint64(AudioInput::sampleRate) * ms / 1000;
}

}

SpeechSession::SpeechSession(QString modelsRoot, InputFactory inputs, Callbacks callbacks, QObject *parent)
    : QObject(parent), m_modelsRoot(std::move(modelsRoot)), m_inputs(std::move(inputs)), m_callbacks(std::move(callbacks))
{
}

// Stops the sound without telling the callbacks anything.
SpeechSession::~SpeechSession()
{
    if (m_input)
        m_input->stop();
}

bool SpeechSession::initialize(bool inputAvailable)
{
    m_ready = inputAvailable && !locales().isEmpty();
    return m_ready;
}

// Looks at the disk on each call. The decoders made here only answer whether a folder holds a
// model; no grammar is loaded. Sorting by name keeps the first entry, which is the default
// language, the same from call to call.
QStringList SpeechSession::locales() const
{
    QStringList found;
    for (const QString &folder : QDir(m_modelsRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!SpeechDecoder(QDir(m_modelsRoot).filePath(folder)).hasModel())
            continue;
        const QString id = localeIdOf(folder);
        const QLocale locale(QString(id).replace(QLatin1Char('-'), QLatin1Char('_')));
        found.append(QStringLiteral("%1:%2 (%3)").arg(id, QLocale::languageToString(locale.language()),
                                                     QLocale::territoryToString(locale.territory())));
    }
    return found;
}

// Accepts "en_US", "en-us" or "en-US" for the folder "en-us". A null id takes the first installed
// language, the part before the colon in its entry. Empty when nothing matches.
QString SpeechSession::_folderFor(const QVariant &localeId) const
{
    const QStringList installed = locales();
    if (installed.isEmpty())
        return {};
    QString wanted = localeId.isNull() ? installed.first().section(QLatin1Char(':'), 0, 0) : localeId.toString();
    wanted.replace(QLatin1Char('_'), QLatin1Char('-'));
    for (const QString &folder : QDir(m_modelsRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (localeIdOf(folder).compare(wanted, Qt::CaseInsensitive) == 0)
            return QDir(m_modelsRoot).filePath(folder);
    return {};
}

// Replaces the whole grammar. False when no phrase and no number word is left after cleaning;
// units alone are not enough.
bool SpeechSession::setGrammar(const QVariantMap &grammar)
{
    m_grammar = SpeechGrammar::fromMap(grammar);
    // Built again with the language at the next start.
    m_decoder.reset();
    return !m_grammar.isEmpty();
}

bool SpeechSession::listen(const QVariant &localeId)
{
    // A capture still running is dropped first, so the app hears its "notListening" before the new
    // "listening".
    cancel();
    if (!m_ready)
        return false;
    const QString folder = _folderFor(localeId);
    if (folder.isEmpty()) {
        m_callbacks.error(QStringLiteral("error_language_unavailable"));
        return false;
    }
    // The loaded decoder is kept between captures while language and grammar stay the same.
    if (!m_decoder || m_decoderFolder != folder) {
        m_decoder = std::make_unique<SpeechDecoder>(folder);
        m_decoderFolder = folder;
        QString failure;
        if (!m_decoder->load(m_grammar, &failure)) {
            // Dropped so that the next call tries to load again instead of using a decoder without
            // a grammar.
            m_decoder.reset();
            m_callbacks.error(failure);
            return false;
        }
    }
    AudioInput *input = m_inputs(this);
    QString failure;
    // The order matters: the utterance is opened before sound starts. When there is no input or
    // the utterance cannot begin, no reason is filled in and the general audio error is reported.
    if (!input || !m_decoder->begin() || !input->start(&failure)) {
        delete input;
        m_callbacks.error(failure.isEmpty() ? QStringLiteral("error_audio_error") : failure);
        return false;
    }
    m_input = input;
    m_samplesHeard = 0;
    // Minus one means that nobody has spoken yet.
    m_speechStartedAt = -1;
    m_lastPartial.clear();
    connect(input, &AudioInput::samples, this, &SpeechSession::_take);
    connect(input, &AudioInput::ended, this, &SpeechSession::_finish);
    m_callbacks.status(QStringLiteral("listening"));
    return true;
}

void SpeechSession::stop()
{
    if (isListening())
        _finish();
}

void SpeechSession::cancel()
{
    if (!isListening())
        return;
    // Must come before _end(), and skips the decoding that finish() would do for words nobody
    // reads.
    m_decoder->abandon();
    _end(QStringLiteral("notListening"));
}

void SpeechSession::_take(const QByteArray &pcm)
{
    if (!isListening())
        return;
    _reportLevel(pcm);
    const bool speaking = m_decoder->feed(pcm);
    // Two bytes per sample. Time is counted in samples received, so the limits do not depend on
    // how fast the blocks arrive.
    m_samplesHeard += pcm.size() / 2;
    if (speaking && m_speechStartedAt < 0)
        m_speechStartedAt = m_samplesHeard;
    // Until speech starts only the silence limit can end the capture here, and partial words are
    // not asked for.
    if (m_speechStartedAt < 0) {
        if (m_samplesHeard >= samplesIn(silenceLimitMs)) {
            m_decoder->abandon();
            _end(QStringLiteral("notListening"));
            m_callbacks.error(QStringLiteral("error_speech_timeout"));
        }
        return;
    }
    // Once speech has started, the first block after which the decoder hears no one speaking ends
    // the utterance. The length limit counts from the start of speech, not from the start of
    // listening.
    if (!speaking || m_samplesHeard - m_speechStartedAt >= samplesIn(utteranceLimitMs)) {
        _finish();
        return;
    }
    // Partial words are shown while someone speaks, never acted on.
    if (const QString partial = m_decoder->partial(); partial != m_lastPartial) {
        m_lastPartial = partial;
        m_callbacks.words(partial, false, 0, {});
    }
}

void SpeechSession::_finish()
{
    if (!isListening())
        return;
    // The input may end before speech was noticed, yet the decoder can still find words, so a
    // timeout is reported only when both are missing. Speech without words falls through to
    // "error_no_match".
    const bool heardSpeech = m_speechStartedAt >= 0;
    const QString heard = m_decoder->finish();
    // The input is closed and "notListening" sent before any result. The decoder stays, as its
    // scores are read below.
    _end(QStringLiteral("notListening"));
    if (!heardSpeech && heard.isEmpty()) {
        m_callbacks.error(QStringLiteral("error_speech_timeout"));
        return;
    }
    // Speech that is no name, number or command is not taken for the nearest one.
    if (!m_grammar.accepts(heard) || !m_decoder->lastFitsGrammar()) {
        m_callbacks.error(QStringLiteral("error_no_match"));
        return;
    }
    m_callbacks.words(m_grammar.written(heard), true, m_decoder->lastConfidence(), m_decoder->lastWrittenAlternatives());
    // Sent only after accepted words; an error is not followed by "done".
    m_callbacks.status(QStringLiteral("done"));
}

void SpeechSession::_end(const QString &status)
{
    if (m_input) {
        // Disconnected first, so that nothing the input sends while stopping comes back into
        // _take() or _finish(). Deletion is put off because this may be running inside one of the
        // input's own signals.
        m_input->disconnect(this);
        m_input->stop();
        m_input->deleteLater();
    }
    m_input.clear();
    m_callbacks.level(0);
    m_callbacks.status(status);
}

void SpeechSession::_reportLevel(const QByteArray &pcm)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    // An empty block would divide by zero below.
    if (count == 0)
        return;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    // The root mean square as a share of full scale. A share of 0.1 is -20 dB and reads (-20 + 60)
    // / 5 - 2 = 6. Pure silence has no logarithm, so it takes -120 dB, which the clamp raises to
    // -2.
    const double rms = std::sqrt(sum / double(count)) / 32768.0;
    // -60 dB and quieter reads -2, full scale 10: the range the listening orb expects.
    const double decibels = rms > 0 ? 20 * std::log10(rms) : -120;
    m_callbacks.level(std::clamp((decibels + 60) / 5 - 2, -2.0, 10.0));
}
