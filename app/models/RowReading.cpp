/*
 * Reads single fields of a JSON row as text, whole number, truncated number or flag, each function
 * looking up its own key and sharing no state. The two number readers keep absence and error
 * apart: no value gives an empty optional, a wrong one throws with the key in the message.
 */
#include "RowReading.h"

#include "utils/AppException.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace RowReading {

QString text(const QJsonObject &row, const QString &key)
{
    const QJsonValue value = row.value(key);
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers print without exponent or fraction, so an id of 12 reads "12". The limit
        // sits just below 2^53, up to which a double holds every whole number exactly.
        if (std::trunc(number) == number && std::abs(number) < 9.0e15)
            return QString::number(qint64(number));
        // Seventeen significant digits are enough to read back the same double, at the price of
        // long texts: 2.5 stays "2.5", but 0.1 becomes "0.10000000000000001".
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // Null and absent values end here.
    default:
        return {};
    }
}

std::optional<qint64> wholeNumber(const QJsonObject &row, const QString &key)
{
    const QJsonValue value = row.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (value.isDouble() && std::trunc(value.toDouble()) == value.toDouble() && std::abs(value.toDouble()) < 9.3e18)
        return qint64(value.toDouble());
    throw TypeError(QStringLiteral("\"%1\" must be a whole number").arg(key));
}

std::optional<int> truncatedNumber(const QJsonObject &row, const QString &key)
{
    const QJsonValue value = row.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    // The limit is below the largest int, 2147483647, so the cast cannot overflow; 3.7 gives 3 and
    // -3.7 gives -3.
    if (value.isDouble() && std::isfinite(value.toDouble()) && std::abs(value.toDouble()) < 2.1e9)
        return int(std::trunc(value.toDouble()));
    throw TypeError(QStringLiteral("\"%1\" must be a number").arg(key));
}

bool isTrue(const QJsonObject &row, const QString &key)
{
    const QJsonValue value = row.value(key);
    return value.isBool() && value.toBool();
}

} // namespace RowReading
