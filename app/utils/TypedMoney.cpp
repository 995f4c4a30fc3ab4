/*
 * Reads a typed amount by working on its digits as text, so what was typed decides the rounding
 * and not the nearest double.
 */
#include "TypedMoney.h"

#include <QRegularExpression>

std::optional<double> TypedMoney::read(const QString &text)
{
    QString typed = text.trimmed();
    typed.remove(QLatin1Char(','));
    static const QRegularExpression form(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d{1,5}))?$"));
    const QRegularExpressionMatch match = form.match(typed);
    if (!match.hasMatch() || (match.capturedLength(2) == 0 && match.capturedLength(3) == 0))
        return std::nullopt;

    // Every digit, and where the point falls once the amount is counted in paise.
    QString digits = match.captured(2) + match.captured(3);
    // The 2 shifts from rupees to paise: "33.335" gives digits 33335 and point 4, so 3333 is kept
    // and the next 5 makes it 3334.
    qsizetype point = match.capturedLength(2) + match.captured(4).toInt() + 2;
    qsizetype leadingZeros = 0;
    while (leadingZeros < digits.size() && digits.at(leadingZeros) == QLatin1Char('0'))
        ++leadingZeros;
    digits.remove(0, leadingZeros);
    point -= leadingZeros;
    if (digits.isEmpty())
        return 0.0;
    // Checked before the loop, so a large exponent can neither overflow the qint64 nor keep the
    // loop running.
    if (point > maxDigits)
        return std::nullopt;

    qint64 paise = 0;
    for (qsizetype i = 0; i < point; ++i)
        paise = paise * 10 + (i < digits.size() ? digits.at(i).digitValue() : 0);
    // At point 0 the first digit still rounds: "0.005" is 1 paisa. A negative point, as in
    // "0.0005", is below a tenth of a paisa and stays zero.
    if (point >= 0 && point < digits.size() && digits.at(point) >= QLatin1Char('5'))
        ++paise;
    if (paise == 0)
        return 0.0;
    // Rounding up can carry into a sixteenth digit.
    if (QString::number(paise).size() > maxDigits)
        return std::nullopt;
    // paise / 100 is the double nearest to the two-decimal amount, as reading its text gives.
    const double amount = double(paise) / 100.0;
    return match.captured(1) == QLatin1String("-") ? -amount : amount;
}
