#include "OrderTexts.h"

#include "screens/salesdocs/SalesDocParts.h"
#include "utils/TypedMoney.h"

#include <cmath>

QString OrderTexts::dateTime(const QString &text)
{
    return SalesDocParts::dateTime(text);
}

QString OrderTexts::quantity(double value)
{
    if (value == std::round(value) && std::abs(value) < 1e15)
        return QString::number(value, 'f', 0);
    QString text = QString::number(value, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString OrderTexts::price(double value)
{
    if (value == std::round(value) && std::abs(value) < 1e15)
        return QString::number(value, 'f', 0);
    return QString::number(value, 'f', 2);
}

std::optional<double> OrderTexts::read(const QString &typed)
{
    QString text = typed.trimmed();
    text.remove(QLatin1Char(','));
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> OrderTexts::readPrice(const QString &typed)
{
    return TypedMoney::read(typed);
}
