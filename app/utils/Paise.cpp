#include "Paise.h"

#include "DecimalText.h"

#include <QString>
#include <cmath>

std::optional<qint64> Paise::of(double amount)
{
    if (!std::isfinite(amount) || std::abs(amount) >= 9.0e16)
        return std::nullopt;
    // The same digits the money text shows, so what is compared is what is seen.
    QString digits = DecimalText::fixed(amount, 2);
    digits.remove(QLatin1Char('.'));
    bool ok = false;
    const qint64 paise = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return paise;
}

bool Paise::exceeds(double a, double b)
{
    const std::optional<qint64> left = of(a);
    const std::optional<qint64> right = of(b);
    return left && right && *left > *right;
}
