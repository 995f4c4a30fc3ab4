#include "DecimalText.h"

#include <cmath>
#include <cstdio>
#include <vector>

QString DecimalText::fixedAbs(double value, int decimals)
{
    if (!std::isfinite(value))
        return QString::number(std::fabs(value));
    // Every finite double has a finite decimal expansion; 1100 places print it exactly, so the
    // digit after the last kept place decides the rounding without error.
    std::vector<char> buffer(1500);
    std::snprintf(buffer.data(), buffer.size(), "%.1100f", std::fabs(value));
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
