#include "DecimalText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

QString DecimalText::fixedAbs(double value, int decimals)
{
    if (!std::isfinite(value))
        return QString::number(std::fabs(value));
    // Every finite double has a finite decimal expansion, so the digit after the last kept place
    // decides the rounding without error once the expansion is printed whole. A double is an odd
    // integer times 2^e; for e < 0 its expansion has exactly -e places (at most 1074).
    int exponent = 0;
    const double mantissa = std::frexp(std::fabs(value), &exponent);
    auto integer = quint64(std::ldexp(mantissa, 53));
    int power = exponent - 53;
    while (integer != 0 && (integer & 1) == 0) {
        integer >>= 1;
        ++power;
    }
    const int places = std::max(decimals + 1, integer != 0 && power < 0 ? -power : 0);
    std::vector<char> buffer(1500);
    std::snprintf(buffer.data(), buffer.size(), "%.*f", places, std::fabs(value));
    QByteArray exact(buffer.data());
    const qsizetype point = exact.indexOf('.');
    QByteArray digits = exact.left(point) + exact.mid(point + 1, decimals);
    const bool roundUp = exact.at(point + 1 + decimals) >= '5';
    if (roundUp) {
        qsizetype i = digits.size() - 1;
        while (i >= 0 && digits[i] == '9')
            digits[i--] = '0';
        if (i >= 0)
            digits[i] = char(digits[i] + 1);
        else
            digits.prepend('1');
    }
    const qsizetype integerDigits = digits.size() - decimals;
    QString text = QString::fromLatin1(digits.left(integerDigits));
    if (decimals > 0)
        text += QLatin1Char('.') + QString::fromLatin1(digits.mid(integerDigits));
    return text;
}

QString DecimalText::fixed(double value, int decimals)
{
    const QString digits = fixedAbs(value, decimals);
    return value < 0 ? QLatin1Char('-') + digits : digits;
}
