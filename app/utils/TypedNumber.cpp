#include "TypedNumber.h"

#include "TypedMoney.h"

#include <QLocale>
#include <QStringList>

// Commas group the whole part in threes ("1,250,000") or the Indian way ("12,50,000"): the last
// group has three digits, those before it two or three, the first one to three. "12,50" is a
// European 12.50 or a slip, never 1250; the field holds it as unfinished so that the save stops.
static bool groupedAsAPersonGroups(const QString &typed)
{
    const QString whole = typed.section(QLatin1Char('.'), 0, 0);
    const QStringList groups = whole.split(QLatin1Char(','));
    if (groups.size() == 1)
        return true;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const qsizetype size = groups.at(i).size();
        const bool fits = i == 0 ? size >= 1 && size <= 3 : i == groups.size() - 1 ? size == 3 : size == 2 || size == 3;
        if (!fits)
            return false;
    }
    return true;
}

TypedNumber::State TypedNumber::check(const QString &text, Kind kind)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return State::Empty;
    int digits = 0;
    bool point = false;
    QChar previous;
    for (const QChar c : typed) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++digits;
        } else if (c == QLatin1Char('.')) {
            if (kind == Kind::Whole || point || previous == QLatin1Char(','))
                return State::Invalid;
            point = true;
        } else if (c == QLatin1Char(',')) {
            // Only between digits of the whole part.
            if (point || previous.isNull() || previous == QLatin1Char(','))
                return State::Invalid;
        } else {
            return State::Invalid;
        }
        previous = c;
    }
    if (digits == 0 || previous == QLatin1Char(',') || !groupedAsAPersonGroups(typed))
        return digits > maxDigits ? State::TooLarge : State::Partial;
    QString plain = typed;
    plain.remove(QLatin1Char(','));
    // Digits past what a double keeps exactly are refused too: no such figure is below the limit.
    if (digits > maxDigits || QLocale::c().toDouble(plain) >= limit)
        return State::TooLarge;
    return State::Complete;
}

std::optional<double> TypedNumber::parse(const QString &text, Kind kind)
{
    if (check(text, kind) != State::Complete)
        return std::nullopt;
    if (kind == Kind::Money)
        return TypedMoney::read(text);
    QString digits = text.trimmed();
    digits.remove(QLatin1Char(','));
    bool ok = false;
    const double value = QLocale::c().toDouble(digits, &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

std::optional<double> TypedNumber::parseOr(const QString &text, double emptyValue, Kind kind)
{
    if (check(text, kind) == State::Empty)
        return emptyValue;
    return parse(text, kind);
}

QString TypedNumber::refusal(const QString &text, const QString &label, Kind kind)
{
    switch (check(text, kind)) {
    case State::Empty:
    case State::Complete:
        return {};
    case State::TooLarge:
        return tooLarge(label);
    case State::Partial:
    case State::Invalid:
        break;
    }
    return problem(label, kind);
}

QString TypedNumber::tooLarge(const QString &label)
{
    return QStringLiteral("%1 is too large: it must be less than 10 lakh crore (1,00,00,00,00,00,000).").arg(label);
}

QString TypedNumber::problem(const QString &label, Kind kind)
{
    return kind == Kind::Whole ? QStringLiteral("%1 must be a whole number, like 14.").arg(label)
                               : QStringLiteral("%1 must be a number, like 1250 or 1,250.50.").arg(label);
}
