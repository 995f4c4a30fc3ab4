#include "SpeechDecoder.h"

#include "Pronouncer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

namespace {

const char *const grammarSearch = "_default";
const char *const outsideSearch = "outside";

bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

// The everyday words that sound like none of the grammar's own: "to" would otherwise beat
// "two" every time it is said.
QStringList everydayWordsApartFrom(const SpeechGrammar &grammar, const QString &pronunciations)
{
    QHash<QString, QSet<QString>> sounds;
    for (const QString &line : pronunciations.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        if (space <= 0)
            continue;
        const QString word = line.left(space).section(QLatin1Char('('), 0, 0);
        sounds[word].insert(line.mid(space + 1).simplified());
    }
    QSet<QString> ownSounds;
    for (const QString &word : grammar.ownWords())
        ownSounds.unite(sounds.value(word));
    QStringList kept;
    for (const QString &word : SpeechGrammar::everydayWords())
        if (!sounds.value(word).intersects(ownSounds))
            kept.append(word);
    return kept;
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
    if (!m_files->isValid() || !writeFile(dictionary, pronunciations)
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
                           "-silprob", "1.0", nullptr);
    m_decoder = m_config ? ps_init(m_config) : nullptr;
    if (m_decoder && (ps_set_jsgf_string(m_decoder, outsideSearch,
                                         SpeechGrammar::outsideJsgf(everydayWordsApartFrom(grammar, pronunciations))
                                             .toUtf8()
                                             .constData()) != 0
                      || ps_set_search(m_decoder, grammarSearch) != 0)) {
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
    return m_inUtterance;
}

bool SpeechDecoder::feed(const QByteArray &samples)
{
    if (!m_inUtterance)
        return false;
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
    int32 grammarScore = 0;
    const char *words = ps_get_hyp(m_decoder, &grammarScore);
    const QString heard = words ? QString::fromUtf8(words).simplified() : QString();
    const int frames = std::max(1, ps_get_n_frames(m_decoder));
    m_lastLead = 0;
    // The same sound again against everyday words alone.
    if (!heard.isEmpty() && ps_set_search(m_decoder, outsideSearch) == 0 && ps_start_utt(m_decoder) == 0) {
        ps_process_raw(m_decoder, reinterpret_cast<const int16 *>(m_utterance.constData()),
                       size_t(m_utterance.size() / 2), FALSE, TRUE);
        ps_end_utt(m_decoder);
        int32 outsideScore = 0;
        const char *outside = ps_get_hyp(m_decoder, &outsideScore);
        m_lastLead = outside ? double(grammarScore - outsideScore) / frames : 1e9;
    }
    ps_set_search(m_decoder, grammarSearch);
    m_utterance.clear();
    return heard;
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
