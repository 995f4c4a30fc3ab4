#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The lenient readers of the party records: texts from any scalar, whole-number ids only from
// whole numbers, flags only from a real boolean. A value of the wrong kind fails with TypeError.
namespace RowReading {

// Absent or null: the empty text; a text unchanged; a number as its digits; anything else as JSON.
QString text(const QJsonObject &row, const QString &key);
// Absent or null: none; a whole number; anything else fails.
std::optional<qint64> wholeNumber(const QJsonObject &row, const QString &key);
// Absent or null: none; a number truncated toward zero; anything else (a text too) fails.
std::optional<int> truncatedNumber(const QJsonObject &row, const QString &key);
// True only for the boolean true.
bool isTrue(const QJsonObject &row, const QString &key);

} // namespace RowReading
