#include "OrderTexts.h"

#include "screens/salesdocs/SalesDocParts.h"
#include "utils/NumberText.h"
#include "utils/TypedMoney.h"

#include <cmath>

QString OrderTexts::dateTime(const QString &text)
{
    return SalesDocParts::dateTime(text);
}

QString OrderTexts::quantity(double value)
{
    return NumberText::quantity(value);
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
