#include "OrderTexts.h"

#include "screens/salesdocs/SalesDocParts.h"
#include "utils/NumberText.h"
#include "utils/TypedNumber.h"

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
    return TypedNumber::parse(typed);
}

std::optional<double> OrderTexts::readPrice(const QString &typed)
{
    return TypedNumber::parse(typed, TypedNumber::Kind::Money);
}
