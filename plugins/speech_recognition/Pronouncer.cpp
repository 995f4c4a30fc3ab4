/*
 * Turns a set of words into dictionary lines for the recogniser. dictionaryFor() first takes the
 * words that the model's dictionary file holds, then sends the remaining ones to espeak-ng in a
 * single run and also reads their spelling, so such a word can get two pronunciations. Both
 * readings go through readGreedy(), each with its own table. A failing file or program is not
 * reported as an error: its result is empty and the next source carries the word.
 */
#include "Pronouncer.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTextStream>
#include <utility>

namespace {

// Longest first, so "tʃ" wins over "t".
const QList<std::pair<QString, QStringList>> &ipaPhones()
{
    static const QList<std::pair<QString, QStringList>> table = [] {
        QList<std::pair<QString, QStringList>> pairs{
            {"tʃ", {"CH"}}, {"dʒ", {"JH"}}, {"eɪ", {"EY"}}, {"aɪ", {"AY"}}, {"aʊ", {"AW"}},
            {"ɔɪ", {"OY"}}, {"oʊ", {"OW"}}, {"əʊ", {"OW"}}, {"iː", {"IY"}}, {"uː", {"UW"}},
            {"ɑː", {"AA"}}, {"ɔː", {"AO"}}, {"oː", {"OW"}}, {"ɜː", {"ER"}}, {"ɚ", {"ER"}},
            {"ɝ", {"ER"}},  {"p", {"P"}},   {"b", {"B"}},   {"t", {"T"}},   {"d", {"D"}},
            {"k", {"K"}},   {"g", {"G"}},   {"ɡ", {"G"}},   {"f", {"F"}},   {"v", {"V"}},
            {"θ", {"TH"}},  {"ð", {"DH"}},  {"s", {"S"}},   {"z", {"Z"}},   {"ʃ", {"SH"}},
            {"ʒ", {"ZH"}},  {"h", {"HH"}},  {"m", {"M"}},   {"n", {"N"}},   {"ŋ", {"NG"}},
            {"l", {"L"}},   {"ɬ", {"L"}},   {"ɹ", {"R"}},   {"r", {"R"}},   {"w", {"W"}},
            {"j", {"Y"}},   {"ɾ", {"T"}},   {"x", {"K"}},   {"ç", {"HH"}},  {"ɣ", {"G"}},
            {"i", {"IY"}},  {"ɪ", {"IH"}},  {"e", {"EY"}},  {"ɛ", {"EH"}},  {"æ", {"AE"}},
            {"a", {"AA"}},  {"ɑ", {"AA"}},  {"ɒ", {"AA"}},  {"ɔ", {"AO"}},  {"o", {"OW"}},
            {"ʊ", {"UH"}},  {"u", {"UW"}},  {"ʌ", {"AH"}},  {"ə", {"AH"}},  {"ɐ", {"AH"}},
            {"ᵻ", {"IH"}},  {"y", {"UW"}},  {"ø", {"ER"}},
        };
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
        return pairs;
    }();
    return table;
}

const QList<std::pair<QString, QStringList>> &spellingPhones()
{
    static const QList<std::pair<QString, QStringList>> table = [] {
        QList<std::pair<QString, QStringList>> pairs{
            {"aa", {"AA"}}, {"ee", {"IY"}}, {"oo", {"UW"}}, {"ai", {"AY"}}, {"au", {"AW"}},
            {"ou", {"AW"}}, {"ch", {"CH"}}, {"sh", {"SH"}}, {"th", {"T"}},  {"dh", {"D"}},
            {"bh", {"B"}},  {"gh", {"G"}},  {"kh", {"K"}},  {"ph", {"F"}},  {"jh", {"JH"}},
            {"ng", {"NG"}}, {"ck", {"K"}},  {"a", {"AH"}},  {"e", {"EH"}},  {"i", {"IH"}},
            {"o", {"OW"}},  {"u", {"UH"}},  {"y", {"Y"}},   {"w", {"W"}},   {"v", {"V"}},
            {"q", {"K"}},   {"x", {"K", "S"}}, {"c", {"K"}}, {"j", {"JH"}}, {"b", {"B"}},
            {"d", {"D"}},   {"f", {"F"}},   {"g", {"G"}},   {"h", {"HH"}},  {"k", {"K"}},
            {"l", {"L"}},   {"m", {"M"}},   {"n", {"N"}},   {"p", {"P"}},   {"r", {"R"}},
            {"s", {"S"}},   {"t", {"T"}},   {"z", {"Z"}},
            {"0", {"Z", "IH", "R", "OW"}}, {"1", {"W", "AH", "N"}}, {"2", {"T", "UW"}},
            {"3", {"TH", "R", "IY"}}, {"4", {"F", "AO", "R"}}, {"5", {"F", "AY", "V"}},
            {"6", {"S", "IH", "K", "S"}}, {"7", {"S", "EH", "V", "AH", "N"}}, {"8", {"EY", "T"}},
            {"9", {"N", "AY", "N"}},
        };
        // Were "o" tried before "oo", "toor" would give T OW R instead of T UW R.
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
        return pairs;
    }();
    return table;
}

// Walks the text once, taking the first table entry that fits at each place, so the table must be
// ordered longest first. Text with no known letters gives an empty list.
QStringList readGreedy(const QString &text, const QList<std::pair<QString, QStringList>> &table)
{
    QStringList phones;
    qsizetype at = 0;
    while (at < text.size()) {
        bool matched = false;
        for (const auto &[letters, sounds] : table) {
            if (QStringView(text).mid(at).startsWith(letters)) {
                // A doubled consonant is said once ("atta", "patti").
                if (!(phones.size() >= 1 && sounds.size() == 1 && phones.last() == sounds.first()
                      && letters.size() == 1))
                    phones += sounds;
                // Moves on even when the sound was left out: in "atta" the second t adds nothing
                // but is consumed, giving AH T AH. "66" is still said twice, because its entry has
                // several sounds.
                at += letters.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            ++at;   // marks of stress and length, joiners, spaces
    }
    return phones;
}

}

Pronouncer::Pronouncer(QString dictionaryPath, QString espeakProgram)
    : m_dictionaryPath(std::move(dictionaryPath)), m_espeakProgram(std::move(espeakProgram))
{
}

QString Pronouncer::dictionaryFor(const QSet<QString> &words) const
{
    const QHash<QString, QStringList> known = _fromDictionary(words);
    QStringList missing;
    for (const QString &word : words)
        if (!known.contains(word))
            missing.append(word);
    // A set has no fixed order; sorting makes the program's input the same on each run.
    missing.sort();
    const QHash<QString, QString> spoken = _fromEspeak(missing);

    QString lines;
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        for (const QString &line : it.value())
            lines += line + QLatin1Char('\n');
    for (const QString &word : missing) {
        // The reading from espeak-ng goes first, the spelling second unless it is the same.
        // Without an answer the spelling takes first place.
        QList<QStringList> ways;
        if (const QStringList fromIpa = phonesFromIpa(spoken.value(word)); !fromIpa.isEmpty())
            ways.append(fromIpa);
        if (const QStringList spelt = phonesFromSpelling(word); !spelt.isEmpty() && !ways.contains(spelt))
            ways.append(spelt);
        for (qsizetype way = 0; way < ways.size(); ++way) {
            // The first way carries the bare word, the second a number: "sooji", then "sooji(2)".
            // The decoder's phoneCountsIn() counts only the bare line.
            const QString name = way == 0 ? word : QStringLiteral("%1(%2)").arg(word).arg(way + 1);
            lines += name + QLatin1Char(' ') + ways.at(way).join(QLatin1Char(' ')) + QLatin1Char('\n');
        }
    }
    return lines;
}

// Both tables above must keep to this set. SpeechDecoder also makes a word of each phone for its
// search over any run of phones.
const QStringList &Pronouncer::phones()
{
    static const QStringList set{"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D",  "DH", "EH", "ER", "EY",
                                 "F",  "G",  "HH", "IH", "IY", "JH", "K",  "L",  "M",  "N",  "NG", "OW", "OY",
                                 "P",  "R",  "S",  "SH", "T",  "TH", "UH", "UW", "V",  "W",  "Y",  "Z",  "ZH"};
    return set;
}

QStringList Pronouncer::phonesFromIpa(const QString &ipa)
{
    // espeak-ng ties the two halves of "t‍ʃ" with a zero-width joiner; they are one sound.
    return readGreedy(QString(ipa).remove(QChar(0x200D)), ipaPhones());
}

QStringList Pronouncer::phonesFromSpelling(const QString &word)
{
    // The table holds lower-case letters only; capitals would be passed over as unknown.
    return readGreedy(word.toLower(), spellingPhones());
}

QHash<QString, QStringList> Pronouncer::_fromDictionary(const QSet<QString> &words) const
{
    // One pass over the model's dictionary keeps only what this grammar needs in memory.
    QHash<QString, QStringList> lines;
    QFile file(m_dictionaryPath);
    // An unreadable file leaves every word to espeak-ng and the spelling rules.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        const qsizetype space = line.indexOf(' ');
        if (space <= 0)
            continue;
        QByteArray word = line.left(space);
        // A line "word(2) P AH T" is filed under "word" but kept whole, so its number reaches the
        // new dictionary unchanged.
        if (const qsizetype variant = word.indexOf('('); variant > 0)
            word.truncate(variant);
        const QString key = QString::fromLatin1(word);
        if (words.contains(key))
            lines[key].append(QString::fromLatin1(line));
    }
    return lines;
}

// Blocks the calling thread while the program starts (up to 3 s) and finishes (up to 10 s). A
// failure gives an empty map for the whole batch.
QHash<QString, QString> Pronouncer::_fromEspeak(const QStringList &words) const
{
    QHash<QString, QString> ipa;
    if (words.isEmpty() || m_espeakProgram.isEmpty())
        return ipa;
    QProcess espeak;
    espeak.start(m_espeakProgram, {QStringLiteral("-q"), QStringLiteral("--ipa=3"), QStringLiteral("-v"),
                                   QStringLiteral("en-us")});
    if (!espeak.waitForStarted(3000))
        return ipa;
    // A word a line, and a line back for each.
    espeak.write((words.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // End of input tells the program that no more words come; without it the wait below would run
    // to its limit.
    espeak.closeWriteChannel();
    if (!espeak.waitForFinished(10000) || espeak.exitCode() != 0) {
        espeak.kill();
        return ipa;
    }
    const QStringList answers = QString::fromUtf8(espeak.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Answers are paired with words by position. One line too few or too many would shift others
    // onto the wrong words, so the whole batch is dropped.
    if (answers.size() != words.size())
        return ipa;
    for (qsizetype i = 0; i < words.size(); ++i)
        ipa.insert(words.at(i), answers.at(i).trimmed());
    return ipa;
}
