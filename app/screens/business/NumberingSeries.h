#pragma once

#include <QDate>
#include <QString>
#include <optional>

// The rules that turn what the owner typed into a document series' stored values, and the
// "next number" previews shown while typing. Pure functions of their inputs.
namespace NumberingSeries {

// The whole number in `text` (trimmed, optional sign), or none.
std::optional<qint64> readNumber(const QString &text);
// Unreadable or below 1 gives 1.
qint64 startNumber(const QString &text);
// Unreadable or below 0 gives 0; 1 .. start - 2 gives start - 1 (the number before the first).
qint64 currentNumber(const QString &text, qint64 start);
// The trimmed prefix, or `fallback` when that is empty.
QString prefix(const QString &text, const QString &fallback);
// The trimmed year, or the default financial year of `today` when that is empty.
QString financialYear(const QString &text, const QDate &today);
// "26-27" from April 2026 to March 2027.
QString defaultFinancialYear(const QDate &today);
// The larger of current + 1 and start, padded with zeros to four digits.
QString nextNumberText(qint64 start, qint64 current);
// "<prefix>/<year>/<next>" with the series' defaults filled in.
QString invoicePreview(const QString &prefixText, const QString &fallbackPrefix, const QString &yearText,
                       const QString &startText, const QString &currentText, const QDate &today);
// "<prefix>-<next>", default prefix "QT".
QString quotationPreview(const QString &prefixText, const QString &startText, const QString &currentText);
// The details tax billing needs: name, address, state and GST / Tax ID, none blank.
bool hasMinimumTaxDetails(const QString &name, const QString &address, const QString &state, const QString &gst);

} // namespace NumberingSeries
