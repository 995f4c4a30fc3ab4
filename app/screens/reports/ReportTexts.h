#pragma once

#include <QDate>
#include <QString>

// The short texts of the reports: money in lakh and crore steps, and dates day first.
namespace ReportTexts {

// "Rs. 1.50 Cr" from ten million, "Rs. 2.50 L" from a hundred thousand, "Rs. 1.5k" from a
// thousand, below that the full money text (CurrencyFormat); a negative amount starts with "-"
// as that text does.
QString compactCurrency(double amount);
// "05/03/2026".
QString shortDate(const QDate &date);
// `part` of `whole` as a percentage with `decimals` decimals ("12.5"); 0 when the whole is not
// above 0.
QString percentOf(double part, double whole, int decimals);

} // namespace ReportTexts
