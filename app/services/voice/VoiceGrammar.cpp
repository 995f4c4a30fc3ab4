#include "services/voice/VoiceGrammar.h"

#include "services/voice/VoiceWords.h"

namespace {

// Names as they are said: "A & B Traders" is "a and b traders".
QString spoken(const QString &name)
{
    return QString(name).replace(QLatin1Char('&'), QStringLiteral(" and ")).simplified();
}

QStringList commandPhrases()
{
    QStringList phrases;
    for (const auto &[command, said] : VoiceWords::commandPhrases())
        phrases += said;
    return phrases;
}

template <typename T>
QVariantMap grammarOf(const QList<T> &named, bool quantities)
{
    QStringList phrases;
    for (const T &one : named)
        if (const QString name = spoken(one.name); !name.isEmpty())
            phrases.append(name);
    phrases += commandPhrases();
    QVariantMap grammar{{QStringLiteral("phrases"), phrases}};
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
    units.insert(QStringLiteral("kilos"), QStringLiteral("kg"));
    grammar.insert(QStringLiteral("numbers"), numbers);
    grammar.insert(QStringLiteral("units"), units);
    return grammar;
}

}

namespace VoiceGrammar {

QVariantMap customerStep(const QList<Customer> &customers)
{
    return grammarOf(customers, false);
}

QVariantMap itemStep(const QList<Item> &items)
{
    return grammarOf(items, false);
}

QVariantMap quantityStep(const QList<Item> &items)
{
    return grammarOf(items, true);
}

}
