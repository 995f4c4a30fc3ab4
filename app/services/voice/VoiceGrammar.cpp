/*
 * Builds the map of phrases, sayings, numbers and units that the recogniser listens for in each
 * step. The three public functions differ only in the two flags they pass to grammarOf(), which
 * collects the names, adds spoken variants of sized item names, appends the command phrases and,
 * for quantities, adds the number and unit words. The variants come from sayingsOf(), which splits
 * a name into words and turns its pack size into speech through numberInWords() and saidUnits().
 */
#include "services/voice/VoiceGrammar.h"

#include "services/voice/VoiceWords.h"

#include <QRegularExpression>

namespace {

// Names as they are said: "A & B Traders" is "a and b traders", "Parle-G" is "parle g".
QString spoken(const QString &name)
{
    // The full stop is kept so that "1.5kg" stays one word for sayingsOf(). Lowering the case has
    // to come first, as this pattern would blank out capitals.
    static const QRegularExpression outside(QStringLiteral("[^a-z0-9.\\s]"));
    return QString(name).toLower().replace(QLatin1Char('&'), QStringLiteral(" and ")).replace(outside, QStringLiteral(" ")).simplified();
}

// Takes 0 to 99; anything else would read past the tables. Zero gives an empty string, and
// trimming removes the space that a round ten such as 40 would leave.
QString belowHundredInWords(int n)
{
    static const char *const ones[] = {"",        "one",     "two",       "three",    "four",
                                       "five",    "six",     "seven",     "eight",    "nine",
                                       "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                       "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
    static const char *const tens[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
    if (n < 20)
        return QString::fromLatin1(ones[n]);
    return (QString::fromLatin1(tens[n / 10]) + QLatin1Char(' ') + QString::fromLatin1(ones[n % 10])).trimmed();
}

// "500" → "five hundred", "1.5" → "one point five"; none beyond what a pack size needs.
QString numberInWords(const QString &digits)
{
    // Takes whole parts from 1 to 9999 and returns an empty string for the rest, so "0.5" and
    // "10000" have no spoken form. "1250" becomes "one thousand two hundred fifty".
    const QStringList parts = digits.split(QLatin1Char('.'));
    bool whole = false;
    const int value = parts.first().toInt(&whole);
    if (!whole || value <= 0 || value >= 10000 || parts.size() > 2)
        return {};
    QStringList words;
    if (value >= 1000)
        words << belowHundredInWords(value / 1000) << QStringLiteral("thousand");
    if (value % 1000 >= 100)
        words << belowHundredInWords(value % 1000 / 100) << QStringLiteral("hundred");
    if (value % 100 > 0)
        words << belowHundredInWords(value % 100);
    if (parts.size() == 2) {
        words << QStringLiteral("point");
        // Decimals are said digit by digit, with zero spelt out here because belowHundredInWords()
        // gives nothing for it: "1.05" is "one point zero five".
        for (const QChar digit : parts.at(1))
            words << (digit == QLatin1Char('0') ? QStringLiteral("zero") : belowHundredInWords(digit.digitValue()));
    }
    return words.join(QLatin1Char(' '));
}

// A pack size in a name ("1kg", "500 g", "2 ltr") as it is said ("one kg", "five hundred gram").
const QHash<QString, QString> &saidUnits()
{
    // Keys are the written units, in lower case as spoken() leaves them. A suffix missing here
    // makes sayingsOf() give up on the whole name.
    static const QHash<QString, QString> units{
        {"kg", "kg"},       {"kgs", "kg"},     {"kilo", "kilo"}, {"g", "gram"},    {"gm", "gram"},
        {"gms", "gram"},    {"gram", "gram"},  {"grams", "gram"}, {"ml", "ml"},    {"l", "litre"},
        {"ltr", "litre"},   {"litre", "litre"}, {"liter", "litre"}, {"pc", "piece"}, {"pcs", "pieces"},
    };
    return units;
}

// Both parts are empty when the name has no size or has one that cannot be put into words.
struct Said {
    QString whole;     // the size said in words ("" when the name has no size)
    QString shorter;   // the name without its size ("" when nothing else remains)
};

Said sayingsOf(const QString &name)
{
    // Splits a word that starts with a number into the number and its letters: "1kg" gives "1" and
    // "kg", "500" gives "500" and nothing. "b12" does not match and stays an ordinary word.
    static const QRegularExpression size(QStringLiteral("^(\\d+(?:\\.\\d+)?)([a-z]*)$"));
    const QStringList words = spoken(name).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList whole, kept;
    bool sized = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QRegularExpressionMatch number = size.match(words.at(i));
        if (!number.hasMatch()) {
            const QString word = QString(words.at(i)).remove(QLatin1Char('.'));
            if (word.isEmpty())
                continue;
            // A unit after a number was said with it.
            if (sized && saidUnits().contains(words.at(i)) && i > 0 && size.match(words.at(i - 1)).hasMatch()) {
                // Reached for "2 ltr", where the unit stands alone right after the number. It
                // joins the spoken size but not the shorter name. In "Parle G 100g" the "g" comes
                // before the number, so it stays in the name: "parle g one hundred gram", or
                // "parle g" for short.
                whole << saidUnits().value(words.at(i));
                continue;
            }
            whole << word;
            kept << word;
            continue;
        }
        const QString inWords = numberInWords(number.captured(1));
        const QString unit = number.captured(2);
        // One unreadable number drops all sayings of the name, since a partly converted one would
        // not be what people say. "7up" ends here because "up" is no unit; the written name is
        // still listened for.
        if (inWords.isEmpty() || (!unit.isEmpty() && !saidUnits().contains(unit)))
            return {};
        sized = true;
        whole << inWords;
        if (!unit.isEmpty())
            whole << saidUnits().value(unit);
    }
    if (!sized)
        return {};
    return {whole.join(QLatin1Char(' ')), kept.join(QLatin1Char(' '))};
}

QStringList commandPhrases()
{
    QStringList phrases;
    // Reads the same table as VoiceInvoiceService::detectCommand(), so a phrase added there is
    // both listened for and understood.
    for (const auto &[command, said] : VoiceWords::commandPhrases())
        phrases += said;
    return phrases;
}

template <typename T>
QVariantMap grammarOf(const QList<T> &named, bool quantities, bool shortNames)
{
    QStringList phrases;
    QVariantMap sayings;
    for (const T &one : named)
        if (const QString name = QString(one.name).replace(QLatin1Char('&'), QStringLiteral(" and ")).simplified();
            !name.isEmpty())
            phrases.append(name);
    if (shortNames) {
        // Full names take precedence over derived sayings. With both "Basmati Rice" and "Basmati
        // Rice 1kg" in the list, "basmati rice" is not added as a short form, because it is
        // already an item's name.
        QSet<QString> taken;
        for (const QString &phrase : phrases)
            taken.insert(spoken(phrase));
        for (const T &one : named) {
            const Said said = sayingsOf(one.name);
            // The whole name said is that item; the name without its size is a part of a name,
            // written as said, so that every item it may be is offered.
            if (!said.whole.isEmpty() && !taken.contains(said.whole))
                sayings.insert(said.whole, one.name.simplified());
            // Several sizes of one product share this key and write the same value, so "Basmati
            // Rice 1kg" and "Basmati Rice 5kg" leave a single entry.
            if (!said.shorter.isEmpty() && !taken.contains(said.shorter))
                sayings.insert(said.shorter, said.shorter);
        }
    }
    phrases += commandPhrases();
    QVariantMap grammar{{QStringLiteral("phrases"), phrases}};
    if (!sayings.isEmpty())
        grammar.insert(QStringLiteral("sayings"), sayings);
    if (!quantities)
        return grammar;
    QVariantMap numbers;
    for (auto it = VoiceWords::numbers().cbegin(); it != VoiceWords::numbers().cend(); ++it)
        numbers.insert(it.key(), it.value());
    QVariantMap units;
    for (const QString &unit : VoiceWords::units())
        units.insert(unit, unit);
    // Said more often than the written forms.
    units.insert(QStringLiteral("kilo"), QStringLiteral("kg"));
    // Neither "kilo" nor "kilos" is in VoiceWords::units(); both are written back as "kg".
    units.insert(QStringLiteral("kilos"), QStringLiteral("kg"));
    grammar.insert(QStringLiteral("numbers"), numbers);
    grammar.insert(QStringLiteral("units"), units);
    return grammar;
}

}

namespace VoiceGrammar {

QVariantMap customerStep(const QList<Customer> &customers)
{
    // Customer names get no size sayings, so digits in them are left as written.
    return grammarOf(customers, false, false);
}

QVariantMap itemStep(const QList<Item> &items)
{
    return grammarOf(items, false, true);
}

QVariantMap quantityStep(const QList<Item> &items)
{
    // Item names stay in the grammar here because VoiceDecision::decide() tries words that are no
    // quantity as an item.
    return grammarOf(items, true, true);
}

}
