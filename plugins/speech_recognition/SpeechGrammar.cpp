/*
 * Turns the app's map of phrases, sayings, numbers and units into a grammar the recogniser can
 * load, and turns the words it heard back into the app's writing. fromMap() reduces the texts to
 * plain lower case words, and the other methods rely on that form when they compare or split on
 * single spaces. toJsgf() writes the rules used for listening. Afterwards accepts() decides
 * whether the words belong to the step, and written() gives them their final form, so a change to
 * the quantity rules usually needs a matching change in these two.
 */
#include "SpeechGrammar.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// Joins the words with the JSGF "or" sign. Nothing is escaped, so the words must already be free
// of characters that JSGF gives a meaning to, as texts from wordsOf() are.
QString alternatives(const QStringList &options)
{
    QStringList quoted;
    for (const QString &option : options)
        quoted.append(option);
    return quoted.join(QStringLiteral(" | "));
}

}

// Anything outside a-z, 0-9 and white space becomes a space, and runs of spaces shrink to one:
// "Parle-G" gives "parle g" and "3.5" gives "3 5". Text with no such letters or digits gives an
// empty string, which callers have to skip.
QString SpeechGrammar::wordsOf(const QString &text)
{
    static const QRegularExpression outside(QStringLiteral("[^a-z0-9\\s]"));
    return text.toLower().replace(outside, QStringLiteral(" ")).simplified();
}

// Entries that come out empty are dropped, and a phrase given twice is kept once, at its first
// place.
SpeechGrammar SpeechGrammar::fromMap(const QVariantMap &map)
{
    SpeechGrammar grammar;
    for (const QVariant &phrase : map.value(QStringLiteral("phrases")).toList())
        if (const QString words = wordsOf(phrase.toString()); !words.isEmpty() && !grammar.phrases.contains(words))
            grammar.phrases.append(words);
    const QVariantMap sayings = map.value(QStringLiteral("sayings")).toMap();
    for (auto it = sayings.cbegin(); it != sayings.cend(); ++it) {
        const QString words = wordsOf(it.key());
        // A saying with nothing to write back is left out altogether, so it adds no phrase either.
        if (words.isEmpty() || it.value().toString().trimmed().isEmpty())
            continue;
        grammar.sayings.insert(words, it.value().toString().trimmed());
        // A saying has to be among the phrases too, since toJsgf() and accepts() look only there.
        if (!grammar.phrases.contains(words))
            grammar.phrases.append(words);
    }
    // Number and unit words must be single words, because accepts() and written() look them up one
    // by one after splitting on spaces.
    const QVariantMap numbers = map.value(QStringLiteral("numbers")).toMap();
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
        if (const QString word = wordsOf(it.key()); !word.isEmpty() && !word.contains(QLatin1Char(' ')))
            grammar.numberWords.insert(word, it.value().toInt());
    const QVariantMap units = map.value(QStringLiteral("units")).toMap();
    for (auto it = units.cbegin(); it != units.cend(); ++it)
        if (const QString word = wordsOf(it.key()); !word.isEmpty() && !word.contains(QLatin1Char(' ')))
            grammar.unitWords.insert(word, it.value().toString());
    return grammar;
}

QSet<QString> SpeechGrammar::vocabulary() const
{
    QSet<QString> words;
    for (const QString &phrase : phrases)
        for (const QString &word : phrase.split(QLatin1Char(' ')))
            words.insert(word);
    for (auto it = numberWords.cbegin(); it != numberWords.cend(); ++it)
        words.insert(it.key());
    for (auto it = unitWords.cbegin(); it != unitWords.cend(); ++it)
        words.insert(it.key());
    // These words stand literally in quantityRules() rather than in the maps, so they are added by
    // hand whenever there is a quantity branch. A new literal there belongs here and in accepts()
    // as well.
    if (!numberWords.isEmpty())
        words += {QStringLiteral("point"), QStringLiteral("half"), QStringLiteral("and"), QStringLiteral("a")};
    return words;
}

// A branch is named in the public rule only together with its own rule, so no reference is left
// without a definition. Both branches carry the same weight.
QString SpeechGrammar::toJsgf() const
{
    QStringList branches;
    QString rules;
    if (!phrases.isEmpty()) {
        branches.append(QStringLiteral("/1/ <phrase>"));
        rules += QStringLiteral("<phrase> = %1;\n").arg(alternatives(phrases));
    }
    if (!numberWords.isEmpty()) {
        branches.append(QStringLiteral("/1/ <quantity>"));
        rules += quantityRules();
    }
    return QStringLiteral("#JSGF V1.0;\ngrammar capture;\npublic <utterance> = %1;\n").arg(branches.join(QStringLiteral(" | ")))
           + rules;
}

// Sorts the number words into classes by value, then builds rules from small to large: <small>
// below a hundred, <group> with hundreds, <whole> with thousands, <amount> with decimals, halves
// and dozens, and <quantity> with a unit. Optional parts are added only when the app gave words
// for them.
QString SpeechGrammar::quantityRules() const
{
    // Numbers as they are said: ones after tens, "hundred" after a one, "thousand" closing a
    // group, "dozen" after a count. A grammar that took any run of number words let the
    // recogniser hear "twenty" as "twenty eight".
    QStringList ones, teens, tens, other, hundreds, thousands, dozens, zeros;
    for (auto it = numberWords.cbegin(); it != numberWords.cend(); ++it) {
        const QString &word = it.key();
        const int value = it.value();
        // A word that is also a unit is left to the <unit> rule, so it does not appear in two
        // places of one quantity.
        if (unitWords.contains(word))
            continue;
        if (word == QLatin1String("dozen") || word == QLatin1String("darjan"))
            dozens.append(word);
        else if (value == 0)
            zeros.append(word);
        else if (value < 10)
            ones.append(word);
        else if (value < 20)
            teens.append(word);
        else if (value < 100 && value % 10 == 0)
            tens.append(word);
        else if (value < 100)
            other.append(word);
        else if (value == 100)
            hundreds.append(word);
        else if (value == 1000)
            thousands.append(word);
        else
            other.append(word);
    }
    QString rules;
    // Writes a rule only when it has words, and tells the caller whether it may refer to it. The
    // words are sorted because QHash keeps no fixed order, and the same grammar should give the
    // same text.
    const auto rule = [&rules](const QString &name, QStringList words) {
        if (words.isEmpty())
            return false;
        words.sort();
        rules += QStringLiteral("<%1> = %2;\n").arg(name, alternatives(words));
        return true;
    };
    const bool hasOnes = rule(QStringLiteral("one"), ones);
    QStringList small;
    if (hasOnes)
        small.append(QStringLiteral("<one>"));
    if (rule(QStringLiteral("teen"), teens + other))
        small.append(QStringLiteral("<teen>"));
    // A one may follow a tens word, as in "twenty five", but not a teen.
    if (rule(QStringLiteral("ty"), tens))
        small.append(hasOnes ? QStringLiteral("<ty> [<one>]") : QStringLiteral("<ty>"));
    if (small.isEmpty())
        small.append(QStringLiteral("<zero>"));
    // Zero gets a rule of its own instead of joining the ones, so "twenty zero" is not offered. It
    // is used after "point" and as a whole amount.
    const bool hasZero = rule(QStringLiteral("zero"), zeros);
    rules += QStringLiteral("<small> = %1;\n").arg(small.join(QStringLiteral(" | ")));
    QString below = QStringLiteral("<small>");
    const bool hasHundred = rule(QStringLiteral("hundred"), hundreds);
    // The count before "hundred" may be left out, so "hundred and fifty" is heard as well as "two
    // hundred fifty".
    if (hasHundred)
        below = QStringLiteral("<small> | %1 <hundred> [[and] <small>]").arg(hasOnes ? QStringLiteral("[<one>]") : QString());
    // Hundreds as shops say them: "one fifty" is 150, "two twenty five" 225.
    if (hasOnes && rules.contains(QStringLiteral("<ty> =")))
        below += QStringLiteral(" | <one> <ty> [<one>]");
    rules += QStringLiteral("<group> = %1;\n").arg(below);
    QString whole = QStringLiteral("<group>");
    // Covers "two thousand", "two thousand and fifty" and a bare "thousand", each with at most one
    // group after it.
    if (rule(QStringLiteral("thousand"), thousands))
        whole = QStringLiteral("<group> [<thousand> [[and] <group>]] | <thousand> [[and] <group>]");
    const bool hasDozen = rule(QStringLiteral("dozen"), dozens);
    rules += QStringLiteral("<whole> = %1;\n").arg(whole);
    QString digit = hasOnes ? QStringLiteral("<one>") : QString();
    if (hasZero)
        digit = digit.isEmpty() ? QStringLiteral("<zero>") : QStringLiteral("<one> | <zero>");
    QStringList amount;
    QString counted = QStringLiteral("<whole>");
    if (hasDozen)
        counted += QStringLiteral(" [<dozen>]");
    // At most two digits follow "point", each said as a single digit: "three point two five".
    if (!digit.isEmpty()) {
        rules += QStringLiteral("<digit> = %1;\n").arg(digit);
        counted += QStringLiteral(" [point <digit> [<digit>]]");
    }
    amount.append(counted + QStringLiteral(" [[and] a half]"));
    amount.append(hasDozen ? QStringLiteral("[a] half [<dozen>]") : QStringLiteral("[a] half"));
    if (hasDozen)
        amount.append(QStringLiteral("[a] <dozen>"));
    if (hasZero)
        amount.append(QStringLiteral("<zero>"));
    rules += QStringLiteral("<amount> = %1;\n").arg(amount.join(QStringLiteral(" | ")));
    // The unit is optional even when units are given, so both "two" and "two kilo" fit.
    if (unitWords.isEmpty()) {
        rules += QStringLiteral("<quantity> = <amount>;\n");
    } else {
        QStringList units = unitWords.keys();
        units.sort();
        rules += QStringLiteral("<unit> = %1;\n").arg(alternatives(units));
        rules += QStringLiteral("<quantity> = <amount> [<unit>];\n");
    }
    return rules;
}

// The plus sign asks for at least one phone word. The list must not be empty, or <phone> would
// have no choices.
QString SpeechGrammar::soundsJsgf(const QStringList &phoneWords)
{
    return QStringLiteral("#JSGF V1.0;\ngrammar sounds;\npublic <sounds> = <phone>+;\n<phone> = %1;\n")
        .arg(alternatives(phoneWords));
}

// Checks which words occur, not their order, which the grammar already rules during listening. A
// quantity needs a number word or "half": "two kilo" passes, while "kilo" or "point" alone does
// not.
bool SpeechGrammar::accepts(const QString &heard) const
{
    if (heard.isEmpty())
        return false;
    if (phrases.contains(heard))
        return true;
    if (numberWords.isEmpty())
        return false;
    static const QSet<QString> joiners{QStringLiteral("point"), QStringLiteral("half"), QStringLiteral("and"),
                                       QStringLiteral("a")};
    bool number = false;
    for (const QString &word : heard.split(QLatin1Char(' '))) {
        if (numberWords.contains(word) || word == QLatin1String("half"))
            number = true;
        else if (!unitWords.contains(word) && !joiners.contains(word))
            return false;
    }
    return number;
}

// Sayings are looked up before phrases, because each saying is also a phrase and would otherwise
// come back as heard. What remains is read as a quantity, so the text should have passed accepts()
// first; words that are neither numbers, units nor "point" are skipped.
QString SpeechGrammar::written(const QString &heard) const
{
    if (const auto said = sayings.constFind(heard); said != sayings.cend())
        return *said;
    if (phrases.contains(heard) || numberWords.isEmpty())
        return heard;
    // Halves are left in words, where they read unambiguously ("half dozen", "two and a half").
    if (QStringList words = heard.split(QLatin1Char(' ')); words.contains(QLatin1String("half"))) {
        // Only units change here: "two and a half kilo" becomes "two and a half kg" when "kilo" is
        // written "kg".
        for (QString &word : words)
            word = unitWords.value(word, word);
        return words.join(QLatin1Char(' '));
    }
    // Whole groups: units add, "dozen" and "hundred" multiply, "thousand" closes a group.
    double closed = 0, group = 0;
    QString decimals;
    bool inDecimals = false;
    QString unit;
    // The one said just before, which a tens word after it makes hundreds of ("one fifty").
    bool afterOne = false;
    for (const QString &word : heard.split(QLatin1Char(' '))) {
        // The mark lasts for one word only, so any word in between, such as "hundred", stops a
        // tens word from multiplying.
        const bool wasAfterOne = afterOne;
        afterOne = false;
        if (word == QLatin1String("point")) {
            inDecimals = true;
        } else if (const auto value = numberWords.constFind(word); value != numberWords.cend()) {
            // Digits after "point" are collected as text, which keeps a leading zero: "three point
            // zero five" gives "3.05". The multiplying words take an empty group as 1, so
            // "hundred" alone is 100.
            if (inDecimals && *value <= 9)
                decimals += QString::number(*value);
            else if (word == QLatin1String("dozen"))
                group = (group > 0 ? group : 1) * 12;
            else if (*value == 100)
                group = (group > 0 ? group : 1) * 100;
            else if (*value == 1000)
                closed += (group > 0 ? group : 1) * 1000, group = 0;
            else if (wasAfterOne && *value >= 20 && *value < 100 && *value % 10 == 0)
                group = (group - std::fmod(group, 100)) + std::fmod(group, 100) * 100 + *value;
            else {
                // Only a one that starts a fresh hundred counts. In "two twenty five" the 2 is
                // marked, "twenty" makes the group 220, and the 5 is simply added for 225,
                // unmarked because 20 is already there.
                afterOne = *value >= 1 && *value <= 9 && std::fmod(group, 100) == 0;
                group += *value;
            }
        } else if (unitWords.contains(word)) {
            unit = unitWords.value(word);
        }
    }
    // Fixed notation without decimals, since the default format of QString::number() turns large
    // values into exponents.
    QString number = QString::number(closed + group, 'f', 0);
    if (!decimals.isEmpty())
        number += QLatin1Char('.') + decimals;
    return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
}
