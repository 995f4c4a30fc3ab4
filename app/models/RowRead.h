#pragma once

#include "utils/AppException.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <cmath>
#include <limits>
#include <optional>

// The one vocabulary the records and their callers read backend rows with. Missing and null
// read alike. The strict readers take one JSON kind only and fail with TypeError naming the key
// otherwise, so a changed backend answer is noticed instead of turning into a wrong value; the
// lenient ones take what they can.
namespace RowRead {

// ---- texts ------------------------------------------------------------------------------------
// The value's text form: a text as it is, any other scalar as it reads (7 reads "7", 2.5 "2.5",
// true "true"), a list or map as compact JSON; none for missing or null.
std::optional<QString> optionalText(const QJsonValue &value);
std::optional<QString> optionalText(const QJsonObject &row, const QString &key);
// optionalText, else `fallback`.
QString text(const QJsonValue &value, const QString &fallback = {});
QString text(const QJsonObject &row, const QString &key, const QString &fallback = {});
// Missing or null: `fallback`; a text as it is; anything else fails.
QString strictText(const QJsonObject &row, const QString &key, const QString &fallback = {});
// Missing or null: none; a text as it is; anything else fails.
std::optional<QString> strictOptionalText(const QJsonObject &row, const QString &key);
// A list: each element as text, in order; anything else: empty.
QStringList textList(const QJsonValue &value);

// ---- numbers ----------------------------------------------------------------------------------
// Missing or null: `fallback`; a JSON number; anything else (a text too) fails.
double number(const QJsonObject &row, const QString &key, double fallback = 0);
// A JSON number, or a text that holds a finite number; anything else (missing and null too) is 0.
double numberOrZero(const QJsonValue &value);
// Missing or null: `fallback`; a number cut toward zero; anything else fails.
qint64 truncated(const QJsonObject &row, const QString &key, qint64 fallback);
// Missing or null: none; a number cut toward zero that `Whole` holds; anything else fails.
template <typename Whole = qint64>
std::optional<Whole> optionalTruncated(const QJsonObject &row, const QString &key);
// Missing or null: none; a number that is whole (12, 1e3); a fraction or anything else fails.
std::optional<qint64> optionalInteger(const QJsonObject &row, const QString &key);
// Missing or null: none; a number that Qt holds as an integer (a whole number that fits; not 12.5
// or 1e30); anything else fails.
std::optional<qint64> strictInteger(const QJsonObject &row, const QString &key);

// ---- flags ------------------------------------------------------------------------------------
// A boolean as it is; a number is true exactly when it equals 1; anything else (texts included)
// gives `fallback`.
bool flag(const QJsonValue &value, bool fallback);
// True only for the boolean true.
bool isTrue(const QJsonObject &row, const QString &key);

[[noreturn]] void refuse(const QString &key, const char *expected);

template <typename Whole>
std::optional<Whole> optionalTruncated(const QJsonObject &row, const QString &key)
{
    const QJsonValue value = row.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    const double number = value.toDouble();
    // The bounds are powers of two, so both compare exactly as doubles.
    if (!value.isDouble() || !(number > -double(std::numeric_limits<Whole>::max()) - 1.0) ||
        !(number < double(std::numeric_limits<Whole>::max()) + 1.0))
        refuse(key, "a number");
    return Whole(std::trunc(number));
}

} // namespace RowRead
