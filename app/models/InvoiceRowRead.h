#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The strict readers of the invoice records: ids only from JSON integers, amounts only from JSON
// numbers. A value of the wrong kind fails the whole read with TypeError naming the key, so a
// changed backend answer is noticed instead of turning into a wrong amount.
namespace InvoiceRowRead {

// Absent or null: `fallback`; any other value in its text form (7 reads "7").
QString text(const QJsonObject &row, const QString &key, const QString &fallback = {});
// Absent or null: `fallback`; a text as it is; anything else fails.
QString strictText(const QJsonObject &row, const QString &key, const QString &fallback = {});
// Absent or null: none; else the value's text form ("" stays "").
std::optional<QString> optionalText(const QJsonObject &row, const QString &key);
// Absent or null: 0; a JSON number (integer or real); anything else fails.
double amount(const QJsonObject &row, const QString &key);
// Absent or null: none; a JSON integer; a real, a text or anything else fails.
std::optional<qint64> id(const QJsonObject &row, const QString &key);

} // namespace InvoiceRowRead
