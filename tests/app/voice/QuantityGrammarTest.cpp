// The recogniser's quantity grammar and the app's reading of quantities agree: every phrase the
// grammar lets the recogniser hear is written back as a figure that reads as the phrase itself
// does.
#include "SpeechGrammar.h"
#include "services/voice/SpokenQuantity.h"
#include "services/voice/VoiceGrammar.h"

#include <QHash>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <functional>

namespace {

// Every phrase a rule of a JSGF grammar (of words, <rules>, [optional] and (grouped) parts,
// alternatives and weights) can produce.
class PhraseMaker
{
public:
    explicit PhraseMaker(const QString &jsgf)
    {
        static const QRegularExpression rule(QStringLiteral("^(?:public )?<(\\w+)> = (.*);$"));
        for (const QString &line : jsgf.split(QLatin1Char('\n')))
            if (const QRegularExpressionMatch found = rule.match(line); found.hasMatch())
                m_bodies.insert(found.captured(1), found.captured(2));
    }

    QList<QStringList> phrases(const QString &ruleName)
    {
        if (const auto done = m_made.constFind(ruleName); done != m_made.cend())
            return *done;
        const QString body = m_bodies.value(ruleName);
        EXPECT_FALSE(body.isEmpty()) << "no rule " << ruleName.toStdString();
        QStringList tokens = tokenise(body);
        qsizetype at = 0;
        const QList<QStringList> made = alternatives(tokens, at);
        m_made.insert(ruleName, made);
        return made;
    }

private:
    static QStringList tokenise(const QString &body)
    {
        static const QRegularExpression token(QStringLiteral("<\\w+>|/[0-9.]+/|[\\[\\]()|]|[^\\s\\[\\]()|<>]+"));
        QStringList tokens;
        for (auto it = token.globalMatch(body); it.hasNext();)
            if (const QString t = it.next().captured(); !t.startsWith(QLatin1Char('/')))
                tokens.append(t);
        return tokens;
    }

    QList<QStringList> alternatives(const QStringList &tokens, qsizetype &at)
    {
        QList<QStringList> all = sequence(tokens, at);
        while (at < tokens.size() && tokens.at(at) == QLatin1String("|")) {
            ++at;
            all += sequence(tokens, at);
        }
        return all;
    }

    QList<QStringList> sequence(const QStringList &tokens, qsizetype &at)
    {
        QList<QStringList> made{{}};
        while (at < tokens.size() && tokens.at(at) != QLatin1String("|") && tokens.at(at) != QLatin1String("]")
               && tokens.at(at) != QLatin1String(")")) {
            const QString token = tokens.at(at++);
            QList<QStringList> part;
            if (token == QLatin1String("[") || token == QLatin1String("(")) {
                part = alternatives(tokens, at);
                ++at;   // the closing bracket
                if (token == QLatin1String("["))
                    part.prepend({});
            } else if (token.startsWith(QLatin1Char('<'))) {
                part = phrases(token.mid(1, token.size() - 2));
            } else {
                part = {{token}};
            }
            QList<QStringList> longer;
            for (const QStringList &head : made)
                for (const QStringList &tail : part)
                    longer.append(head + tail);
            made = longer;
            EXPECT_LT(made.size(), 5'000'000) << "the grammar grew past what a test can walk";
        }
        return made;
    }

    QHash<QString, QString> m_bodies;
    QHash<QString, QList<QStringList>> m_made;
};

// A quantity above zero read from `text`, or none (zero counts as none: capture refuses it).
std::optional<double> positive(const QString &text)
{
    const std::optional<double> read = SpokenQuantity::read(text);
    return read && *read > 0 ? read : std::nullopt;
}

void expectAgreement(const SpeechGrammar &grammar, const QList<QStringList> &phrases)
{
    int disagreements = 0;
    for (const QStringList &words : phrases) {
        const QString said = words.join(QLatin1Char(' '));
        ASSERT_TRUE(grammar.accepts(said)) << said.toStdString();
        const QString written = grammar.written(said);
        const std::optional<double> fromWords = positive(said), fromWritten = positive(written);
        const bool agree = fromWords.has_value() == fromWritten.has_value()
                           && (!fromWords || std::abs(*fromWords - *fromWritten) < 1e-9);
        if (!agree && ++disagreements <= 10)
            ADD_FAILURE() << '"' << said.toStdString() << "\" is written \"" << written.toStdString() << "\", read "
                          << (fromWritten ? *fromWritten : -1) << ", but the words read " << (fromWords ? *fromWords : -1);
    }
}

// The app's quantity step, or one with only the given number and unit words.
SpeechGrammar quantityGrammar(const QVariantMap &numbers = {}, const QVariantMap &units = {})
{
    QVariantMap map = VoiceGrammar::quantityStep({});
    if (!numbers.isEmpty())
        map.insert(QStringLiteral("numbers"), numbers);
    if (!units.isEmpty())
        map.insert(QStringLiteral("units"), units);
    return SpeechGrammar::fromMap(map);
}

} // namespace

// One word of each kind (a one, a teen, a tens word, hundred, thousand, dozen, zero) and a unit
// walk every shape the grammar has.
TEST(QuantityGrammar, EveryShapeIsWrittenAsItReads)
{
    const QVariantMap kinds{{"two", 2}, {"twelve", 12}, {"fifty", 50}, {"hundred", 100},
                            {"thousand", 1000}, {"dozen", 12}, {"zero", 0}};
    const SpeechGrammar grammar = quantityGrammar(kinds, {{"kilo", "kg"}});
    PhraseMaker maker(grammar.toJsgf());
    const QList<QStringList> phrases = maker.phrases(QStringLiteral("quantity"));
    ASSERT_FALSE(phrases.isEmpty());
    expectAgreement(grammar, phrases);
}

// Every number word of the app's table, English and Hindi, in every place a number goes below a
// thousand; and the forms shops say.
TEST(QuantityGrammar, EveryNumberWordIsWrittenAsItReads)
{
    const SpeechGrammar grammar = quantityGrammar();
    PhraseMaker maker(grammar.toJsgf());
    expectAgreement(grammar, maker.phrases(QStringLiteral("group")));

    const struct {
        const char *said;
        double quantity;
        const char *written;
    } shops[] = {
        {"one fifty", 150, "150"},           {"two fifty gram", 250, "250 gram"}, {"do pachas", 250, "250"},
        {"one twenty five", 125, "125"},     {"half kilo", 0.5, "half kg"},       {"dozen", 12, "12"},
        {"two dozen", 24, "24"},             {"teen packet", 3, "3 packet"},      {"twenty five", 25, "25"},
        {"five hundred gram", 500, "500 gram"},
    };
    for (const auto &c : shops) {
        ASSERT_TRUE(grammar.accepts(c.said)) << c.said;
        EXPECT_EQ(grammar.written(c.said).toStdString(), c.written) << c.said;
        EXPECT_EQ(positive(grammar.written(c.said)), c.quantity) << c.said;
        EXPECT_EQ(positive(c.said), c.quantity) << c.said;
    }
}
