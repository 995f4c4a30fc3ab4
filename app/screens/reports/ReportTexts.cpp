/*
 * Turns amounts, dates and shares into short strings without keeping any state.
 */
#include "ReportTexts.h"

#include "utils/DateText.h"

#include "utils/CurrencyFormat.h"

#include <cmath>

namespace ReportTexts {

QString compactCurrency(double amount)
{
    // The size without its sign picks the step, largest first, so -250000 becomes "-Rs. 2.50 L".
    const double size = std::abs(amount);
    // Signed and marked as the full money text is.
    const auto scaled = [amount, size](double unit, int decimals, const QString &suffix) {
        return (amount < 0 ? QStringLiteral("-Rs. ") : QStringLiteral("Rs. ")) + QString::number(size / unit, 'f', decimals)
               + suffix;
    };
    if (size >= 10'000'000)
        return scaled(10'000'000, 2, QStringLiteral(" Cr"));
    if (size >= 100'000)
        return scaled(100'000, 2, QStringLiteral(" L"));
    if (size >= 1'000)
        return scaled(1'000, 1, QStringLiteral("k"));
    return CurrencyFormat::format(amount);
}

QString shortDate(const QDate &date)
{
    return DateText::day(date);
}

QString percentOf(double part, double whole, int decimals)
{
    // 25 of 200 with one decimal gives "12.5"; the caller adds any percent sign.
    return QString::number(whole > 0 ? part / whole * 100 : 0.0, 'f', decimals);
}

} // namespace ReportTexts
