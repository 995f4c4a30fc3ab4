#include "SpeechDecoder.h"

#include "Pronouncer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <limits>

#include <pocketsphinx.h>
#include <ps_lattice.h>
#include <sphinxbase/err.h>
#include <sphinxbase/logmath.h>

namespace {

const char *const grammarSearch = "_default";
// The library's default is 7e-29. At 1e-20 the voice bench's decisions, confidences and safety
// figures hold while the lattice of a long or noisy utterance is built in a tenth of the time.
const char *const grammarWordBeam = "1e-20";
const char *const soundsSearch = "sounds";

bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

// A word per phone, named apart from any grammar word (those are of a-z and 0-9 only).
QString phoneWord(const QString &phone)
{
    return QLatin1Char('_') + phone.toLower();
}

QStringList phoneWords()
{
    QStringList words;
    for (const QString &phone : Pronouncer::phones())
        words.append(phoneWord(phone));
    return words;
}

QString phoneDictionary()
{
    QString lines;
    for (const QString &phone : Pronouncer::phones())
        lines += phoneWord(phone) + QLatin1Char(' ') + phone + QLatin1Char('\n');
    return lines;
}

// Any run of phones, measured with narrow beams: it is only the yardstick the step's words are
// held against, and the few best paths that the beams keep score it almost as the widest would,
// at half the cost. A search takes its beams from the configuration when it is made; the
// acoustic settings (-topn, -ds) belong to the decoder and so are shared with the grammar.
bool addSoundsSearch(ps_decoder_t *decoder, cmd_ln_t *config)
{
    const std::pair<const char *, double> soundsBeams[] = {{"-beam", 1e-10}, {"-pbeam", 1e-10}, {"-wbeam", 1e-5}};
    QList<double> grammarBeams;
    for (const auto &[name, width] : soundsBeams) {
        grammarBeams.append(cmd_ln_float64_r(config, name));
        cmd_ln_set_float64_r(config, name, width);
    }
    const bool added
        = ps_set_jsgf_string(decoder, soundsSearch, SpeechGrammar::soundsJsgf(phoneWords()).toUtf8().constData()) == 0;
    for (qsizetype i = 0; i < grammarBeams.size(); ++i)
        cmd_ln_set_float64_r(config, soundsBeams[i].first, grammarBeams.at(i));
    return added;
}

// The phones of each word's first way of saying it.
QHash<QString, int> phoneCountsIn(const QString &pronunciations)
{
    QHash<QString, int> counts;
    for (const QString &line : pronunciations.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() > 1 && !parts.first().contains(QLatin1Char('(')))
            counts.insert(parts.first(), int(parts.size() - 1));
    }
    return counts;
}

bool isFiller(const char *word)
{
    return !word || word[0] == '<' || word[0] == '[' || word[0] == '+' || qstrcmp(word, "SIL") == 0;
}

// Frames of the last utterance given to words rather than to silence or noise.
int wordFrames(ps_decoder_t *decoder)
{
    int frames = 0;
    for (ps_seg_t *segment = ps_seg_iter(decoder); segment; segment = ps_seg_next(segment)) {
        const char *word = ps_seg_word(segment);
        if (isFiller(word))
            continue;
        int start = 0, end = 0;
        ps_seg_frames(segment, &start, &end);
        frames += end - start + 1;
    }
    return frames;
}

// A microphone always hisses a little; the acoustic model learnt from such recordings. Sound
// without any (digital silence, synthesis) leaves bands empty whose logarithm the model never
// met, and it then mishears clean words that it hears well in noise.
QByteArray withNoiseFloor(const QByteArray &input, QRandomGenerator &noise)
{
    QByteArray samples = input;
    auto *values = reinterpret_cast<qint16 *>(samples.data());
    const int amplitude = SpeechDecoder::floorNoiseAmplitude;
    constexpr int lowest = std::numeric_limits<qint16>::min(), highest = std::numeric_limits<qint16>::max();
    for (qsizetype i = 0; i < samples.size() / 2; ++i)
        values[i] = qint16(std::clamp(values[i] + int(noise.bounded(2 * amplitude + 1)) - amplitude, lowest, highest));
    return samples;
}

// The posterior of the least sure word of the lattice's best path, with acoustic scores scaled
// by `ascale` (unscaled, one path takes all the mass).
double wordPosterior(ps_decoder_t *decoder, float ascale, QString *pathWords)
{
    ps_lattice_t *lattice = ps_get_lattice(decoder);
    if (!lattice)
        return 0;
    ps_latlink_t *best = ps_lattice_bestpath(lattice, nullptr, 1.0, ascale);
    if (!best)
        return 0;
    ps_lattice_posterior(lattice, nullptr, ascale);
    logmath_t *logmath = ps_lattice_get_logmath(lattice);
    double lowest = 1.0;
    QStringList words;
    // The best path, walked back from its last link.
    for (ps_latlink_t *link = best; link; link = ps_latlink_pred(link)) {
        const char *word = ps_latlink_baseword(lattice, link);
        if (!word || word[0] == '<' || word[0] == '[' || word[0] == '+' || qstrcmp(word, "SIL") == 0)
            continue;
        words.prepend(QString::fromUtf8(word));
        lowest = std::min(lowest, logmath_exp(logmath, ps_latlink_prob(lattice, link, nullptr)));
    }
    if (pathWords)
        *pathWords = words.join(QLatin1Char(' '));
    return lowest;
}

// The next likeliest phrases of the lattice, best first. The n-best list repeats a phrase for
// every way its sounds can be cut, so only so many entries are read.
QStringList alternativesIn(ps_decoder_t *decoder, const QString &heard)
{
    constexpr int wanted = 3, looked = 100;
    QStringList found;
    ps_nbest_t *nbest = ps_nbest(decoder);
    for (int i = 0; nbest && i < looked && found.size() < wanted; ++i) {
        int32 score = 0;
        const char *words = ps_nbest_hyp(nbest, &score);
        const QString said = words ? QString::fromUtf8(words).simplified() : QString();
        if (!said.isEmpty() && said != heard && !found.contains(said))
            found.append(said);
        nbest = ps_nbest_next(nbest);
    }
    if (nbest)
        ps_nbest_free(nbest);
    return found;
}

}

SpeechDecoder::SpeechDecoder(QString modelFolder) : m_modelFolder(std::move(modelFolder))
{
    // The library logs every step to standard error.
    err_set_logfp(nullptr);
}

SpeechDecoder::~SpeechDecoder()
{
    _free();
}

QString SpeechDecoder::acousticPathIn(const QString &modelFolder)
{
    return QDir(modelFolder).filePath(QFileInfo(modelFolder).fileName());
}

QString SpeechDecoder::dictionaryPathIn(const QString &modelFolder)
{
    const QStringList dictionaries = QDir(modelFolder).entryList({QStringLiteral("*.dict")}, QDir::Files, QDir::Name);
    return dictionaries.isEmpty() ? QString() : QDir(modelFolder).filePath(dictionaries.first());
}

bool SpeechDecoder::hasModel() const
{
    return QFileInfo(acousticPathIn(m_modelFolder) + QStringLiteral("/mdef")).isFile()
           && !dictionaryPathIn(m_modelFolder).isEmpty();
}

bool SpeechDecoder::load(const SpeechGrammar &grammar, QString *failure)
{
    _free();
    if (!hasModel()) {
        *failure = QStringLiteral("error_language_unavailable");
        return false;
    }
    if (grammar.isEmpty()) {
        *failure = QStringLiteral("error_no_grammar");
        return false;
    }
    m_files = std::make_unique<QTemporaryDir>();
    const QString dictionary = m_files->filePath(QStringLiteral("words.dict"));
    const QString jsgf = m_files->filePath(QStringLiteral("capture.jsgf"));
    const Pronouncer pronouncer(dictionaryPathIn(m_modelFolder));
    const QString pronunciations = pronouncer.dictionaryFor(grammar.vocabulary());
    if (!m_files->isValid() || !writeFile(dictionary, pronunciations + phoneDictionary())
        || !writeFile(jsgf, grammar.toJsgf())) {
        *failure = QStringLiteral("error_client");
        return false;
    }
    const QByteArray acoustic = QFile::encodeName(acousticPathIn(m_modelFolder));
    const QByteArray dictionaryName = QFile::encodeName(dictionary);
    const QByteArray jsgfName = QFile::encodeName(jsgf);
    m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-dict",
                           dictionaryName.constData(), "-jsgf", jsgfName.constData(),
                           // Pauses and room noise are more likely than the default expects: in
                           // noise a word full of hiss ("finish") otherwise soaks them up.
                           "-silprob", "1.0",
                           // Word ends far behind the best are dropped: the lattice the answer's
                           // confidence comes from is built from every word end kept, at a cost
                           // that grows with their number times the grammar's size.
                           "-wbeam", grammarWordBeam, nullptr);
    m_decoder = m_config ? ps_init(m_config) : nullptr;
    if (m_decoder && (!addSoundsSearch(m_decoder, m_config) || ps_set_search(m_decoder, grammarSearch) != 0)) {
        _free();
        *failure = QStringLiteral("error_client");
        return false;
    }
    if (!m_decoder) {
        _free();
        *failure = QStringLiteral("error_client");
        return false;
    }
    m_grammar = grammar;
    m_phoneCounts = phoneCountsIn(pronunciations);
    return true;
}

bool SpeechDecoder::begin()
{
    if (!m_decoder)
        return false;
    if (m_inUtterance)
        ps_end_utt(m_decoder);
    m_inUtterance = ps_start_utt(m_decoder) == 0;
    m_utterance.clear();
    m_floorNoise.seed(floorNoiseSeed);
    m_cleaner.reset();
    return m_inUtterance;
}

bool SpeechDecoder::feed(const QByteArray &input)
{
    if (!m_inUtterance)
        return false;
    // Steady noise out first; the floor goes under what is left.
    const QByteArray samples = withNoiseFloor(m_cleaner.clean(input), m_floorNoise);
    ps_process_raw(m_decoder, reinterpret_cast<const int16 *>(samples.constData()), size_t(samples.size() / 2), FALSE,
                   FALSE);
    m_utterance += samples;
    return ps_get_in_speech(m_decoder) != 0;
}

QString SpeechDecoder::partial() const
{
    if (!m_inUtterance)
        return {};
    int32 score = 0;
    const char *words = ps_get_hyp(m_decoder, &score);
    return words ? QString::fromUtf8(words).simplified() : QString();
}

QString SpeechDecoder::finish()
{
    if (!m_inUtterance)
        return {};
    ps_end_utt(m_decoder);
    m_inUtterance = false;
    // Heard again as one whole: the sound's level is then known from the start, where the pass
    // made while listening had to guess it and in noise misheard most words.
    if (ps_start_utt(m_decoder) == 0) {
        ps_process_raw(m_decoder, reinterpret_cast<const int16 *>(m_utterance.constData()),
                       size_t(m_utterance.size() / 2), FALSE, TRUE);
        ps_end_utt(m_decoder);
    }
    int32 grammarScore = 0;
    const char *words = ps_get_hyp(m_decoder, &grammarScore);
    const QString heard = words ? QString::fromUtf8(words).simplified() : QString();
    _forgetLastUtterance();
    // The same sound again as any run of phones: the best any words could fit it.
    if (!heard.isEmpty() && ps_set_search(m_decoder, soundsSearch) == 0 && ps_start_utt(m_decoder) == 0) {
        ps_process_raw(m_decoder, reinterpret_cast<const int16 *>(m_utterance.constData()),
                       size_t(m_utterance.size() / 2), FALSE, TRUE);
        ps_end_utt(m_decoder);
        int32 soundsScore = 0;
        if (ps_get_hyp(m_decoder, &soundsScore)) {
            int phones = 0;
            for (const QString &word : heard.split(QLatin1Char(' ')))
                phones += m_phoneCounts.value(word, 1);
            m_lastLead = grammarScore - soundsScore;
            m_lastUnexplainedFrames = wordFrames(m_decoder) - phones * framesPerPhone;
        }
    }
    ps_set_search(m_decoder, grammarSearch);
    // How sure the words are, only for words that will be taken: the grammar search still holds
    // the utterance it heard, and its lattice is the costliest part of an answer.
    if (!heard.isEmpty() && lastFitsGrammar()) {
        QString path;
        m_lastPosterior = wordPosterior(m_decoder, posteriorScale, &path);
        // The lattice's own best reading is other words: the grammar's answer is in doubt.
        if (path != heard)
            m_lastPosterior *= 0.5;
        m_lastAlternatives = alternativesIn(m_decoder, heard);
    }
    m_utterance.clear();
    return heard;
}

void SpeechDecoder::abandon()
{
    if (!m_inUtterance)
        return;
    ps_end_utt(m_decoder);
    m_inUtterance = false;
    m_utterance.clear();
    _forgetLastUtterance();
}

QStringList SpeechDecoder::lastWrittenAlternatives() const
{
    QStringList written;
    for (const QString &other : m_lastAlternatives)
        if (m_grammar.accepts(other))
            if (const QString text = m_grammar.written(other); !written.contains(text))
                written.append(text);
    return written;
}

double SpeechDecoder::lastConfidence() const
{
    return m_lastPosterior;
}

void SpeechDecoder::_forgetLastUtterance()
{
    m_lastLead = 0;
    m_lastUnexplainedFrames = 0;
    m_lastPosterior = 0;
    m_lastAlternatives.clear();
}

void SpeechDecoder::_free()
{
    if (m_decoder)
        ps_free(m_decoder);
    m_decoder = nullptr;
    m_inUtterance = false;
    // The decoder took its own reference to the configuration.
    if (m_config)
        cmd_ln_free_r(m_config);
    m_config = nullptr;
    m_files.reset();
}
