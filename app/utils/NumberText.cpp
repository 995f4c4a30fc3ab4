/*
 * Chooses how many decimals a quantity or a tax rate is shown with and leaves the rounding to
 * DecimalText.
 */
#include "NumberText.h"

#include "DecimalText.h"

#include <cmath>

namespace {
bool isWhole(double value) { return value == std::round(value); }

QString whole(double value)
{
    const QString digits = DecimalText::fixedAbs(value, 0);
    return value < 0 && digits != QLatin1String("0") ? QLatin1Char('-') + digits : digits;
}
} // namespace

QString NumberText::quantity(double value)
{
    if (isWhole(value))
        return whole(value);
    QString text = DecimalText::fixedAbs(value, 3);
    // Three decimals are present here, so the cutting stops at the point: "2.500" becomes "2.5".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A value such as -0.0004 has been cut to "0" by now and gets no minus sign.
    return value < 0 && text != QLatin1String("0") ? QLatin1Char('-') + text : text;
}

QString NumberText::taxRate(double value)
{
    if (isWhole(value))
        return whole(value);
    if (isWhole(value * 10))
        return DecimalText::fixed(value, 1);
    // 1.15 * 100 is 114.99999999999999 as a double, so that rate falls through to three decimals.
    if (isWhole(value * 100))
        return DecimalText::fixed(value, 2);
    return DecimalText::fixed(value, 3);
}

QString NumberText::matchCount(qint64 total, bool moreThan)
{
    return moreThan ? QStringLiteral("more than %1").arg(total) : QString::number(total);
}
