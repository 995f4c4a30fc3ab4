/*
 * Forwards the text and number helpers of the order screens to the shared sales document and
 * number code, so orders follow the same rules; readPrice differs from read by asking for the
 * Money kind.
 */
#include "OrderTexts.h"

#include "screens/salesdocs/SalesDocLineCards.h"
#include "screens/salesdocs/SalesDocParts.h"
#include "utils/NumberText.h"
#include "utils/TypedNumber.h"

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
    return SalesDocLineCards::price(value);
}

std::optional<double> OrderTexts::read(const QString &typed)
{
    return TypedNumber::parse(typed);
}

std::optional<double> OrderTexts::readPrice(const QString &typed)
{
    return TypedNumber::parse(typed, TypedNumber::Kind::Money);
}
