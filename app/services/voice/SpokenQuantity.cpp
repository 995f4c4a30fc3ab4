/*
 * Turns a spoken phrase into a quantity, and separately tells whether a phrase holds nothing but a
 * quantity. read() looks for digits first and hands a match, with the text after it, to
 * fromDigits; without digits it feeds the words one at a time to a WordNumber and then asks it for
 * the total. wordsOf does the splitting for both paths and for isQuantityOnly, and number words
 * are looked up in the VoiceWords::numbers() table.
 */
#include "services/voice/SpokenQuantity.h"

#include "services/voice/VoiceWords.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

const QString half = QStringLiteral("half");
const QString point = QStringLiteral("point");
const QString dozen = QStringLiteral("dozen");

// Lower case, only a-z, digits and single spaces (when `keepDigits`, else letters only).
QStringList wordsOf(QString text, bool keepDigits)
{
    static const QRegularExpression lettersAndDigits(QStringLiteral("[^a-z0-9\\s]"));
    static const QRegularExpression lettersOnly(QStringLiteral("[^a-z\\s]"));
    text = text.toLower().replace(QLatin1Char('-'), QLatin1Char(' '));
    // Other characters become spaces rather than vanish, so "twenty,five" stays two words.
    text.replace(keepDigits ? lettersAndDigits : lettersOnly, QStringLiteral(" "));
    return text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Number words read left to right: units add to the current group, "dozen" and "hundred"
// multiply it, "thousand" closes it, "half" adds a half (or is one alone), and digits after
// "point" are decimals of the group.
class WordNumber
{
public:
    void take(const QString &word)
    {
        if (word == point) {
            m_afterOne = false;
            m_inDecimals = true;
            return;
        }
        if (word == half) {
            m_afterOne = false;
            _closeDecimals();
            // "two and a half" makes 2.5 here; "half dozen" starts at 0.5 and the next word makes
            // it 6.
            m_group = m_group > 0 ? m_group + 0.5 : 0.5;
            m_seen = true;
            return;
        }
        const auto found = VoiceWords::numbers().constFind(word);
        if (found == VoiceWords::numbers().constEnd())
            return;
        m_seen = true;
        const int value = *found;
        const bool afterOne = m_afterOne;
        m_afterOne = false;
        // Decimals are gathered as text, not summed: "three point two five" collects "25", which
        // becomes 0.25. "dozen" is tested by word so that it reaches the multiplying branch below.
        if (m_inDecimals && value <= 9 && word != dozen) {
            m_decimals += QString::number(value);
            return;
        }
        // Open decimals must join the group before it is multiplied: "two point five dozen" is 2.5
        // * 12 = 30.
        _closeDecimals();
        if (word == dozen)
            m_group = (m_group > 0 ? m_group : 1) * 12;
        else if (value == 100)
            m_group = (m_group > 0 ? m_group : 1) * 100;
        else if (value == 1000) {
            // "two thousand five hundred" puts 2000 in the total and starts an empty group, which
            // then grows to 500. A bare "thousand" counts as one thousand.
            m_total += (m_group > 0 ? m_group : 1) * 1000;
            m_group = 0;
        } else if (afterOne && value >= 20 && value < 100 && value % 10 == 0) {
            // Hundreds as shops say them: "one fifty" is 150.
            m_group = m_group - std::fmod(m_group, 100) + std::fmod(m_group, 100) * 100 + value;
        } else {
            // Tested before the word is added: a unit counts as possible hundreds only while the
            // group has nothing below a hundred. "two twenty five" goes 2, then 2 * 100 + 20 =
            // 220, then 225, and that last five does not arm the rule again.
            m_afterOne = value >= 1 && value <= 9 && std::fmod(m_group, 100) == 0;
            m_group += value;
        }
    }

    std::optional<double> value()
    {
        // A phrase may end inside its decimals, so they are added here. They are cleared as well,
        // so a second call gives the same result.
        _closeDecimals();
        const double result = m_total + m_group;
        if (!m_seen || result <= 0)
            return std::nullopt;
        return result;
    }

private:
    void _closeDecimals()
    {
        if (!m_decimals.isEmpty())
            m_group += QStringLiteral("0.%1").arg(m_decimals).toDouble();
        m_decimals.clear();
        m_inDecimals = false;
    }

    double m_total = 0;
    double m_group = 0;
    QString m_decimals;
    bool m_inDecimals = false;
    bool m_seen = false;
    bool m_afterOne = false;   // a lone one to nine just said, which a tens word makes hundreds of
};

// "2", "2.5", "1/2" or "2 1/2" at the first digit, then what follows it in words.
std::optional<double> fromDigits(const QRegularExpressionMatch &number, const QString &after)
{
    double value = number.captured(1).toDouble();
    // Group 2 is the denominator of a plain fraction ("1/2"); groups 3 and 4 are the fraction of a
    // mixed number, so "2 1/2" is 2 + 1 / 2.
    if (number.hasCaptured(2)) {
        const double over = number.captured(2).toDouble();
        if (over == 0)
            return std::nullopt;
        value /= over;
    } else if (number.hasCaptured(3)) {
        const double over = number.captured(4).toDouble();
        if (over == 0)
            return std::nullopt;
        value += number.captured(3).toDouble() / over;
    }
    const QStringList words = wordsOf(after, false);
    // `next` counts the words used up by a half, so "dozen" is looked for right behind it: "2 and
    // a half dozen" is 2.5 * 12 = 30.
    qsizetype next = 0;
    if (words.mid(0, 3) == QStringList{"and", "a", half})
        next = 3;
    else if (words.mid(0, 1) == QStringList{half})
        next = 1;
    if (next > 0)
        value += 0.5;
    if (words.size() > next && words.at(next) == dozen)
        value *= 12;
    return value;
}

}

namespace SpokenQuantity {

std::optional<double> read(const QString &phrase)
{
    const QString text = phrase.trimmed().toLower();
    if (text.isEmpty())
        return std::nullopt;
    static const QRegularExpression digits(
        QStringLiteral("(\\d+(?:\\.\\d+)?)(?:\\s*/\\s*(\\d+(?:\\.\\d+)?)|\\s+(\\d+)\\s*/\\s*(\\d+))?"));
    // The match may start anywhere in the text. Digits win over number words, and words before
    // them are ignored.
    if (const QRegularExpressionMatch number = digits.match(text); number.hasMatch())
        return fromDigits(number, text.mid(number.capturedEnd()));
    WordNumber reading;
    for (const QString &word : wordsOf(text, false))
        reading.take(word);
    return reading.value();
}

bool isQuantityOnly(const QString &phrase)
{
    static const QSet<QString> joiners{point, QStringLiteral("and"), QStringLiteral("a")};
    bool holdsNumber = false;
    // Digits are kept here, and "2.5" arrives as the two words "2" and "5", which both pass.
    for (const QString &word : wordsOf(phrase, true)) {
        const bool isDigits = std::all_of(word.cbegin(), word.cend(), [](QChar c) { return c.isDigit(); });
        // value() gives 0 for a word that is not in the table, so unknown words and a spoken zero
        // both go on to the unit and joiner test.
        if (isDigits || word == half || VoiceWords::numbers().value(word) > 0)
            holdsNumber = true;
        else if (!VoiceWords::units().contains(word) && !joiners.contains(word))
            return false;
    }
    // Unit words or joiners alone, such as "a", are not a quantity.
    return holdsNumber;
}

}
