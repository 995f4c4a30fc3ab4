#include "RowRead.h"

#include "utils/AppException.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace RowRead {

std::optional<QString> optionalText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return std::nullopt;
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Shortest text that reads back as the same number: 7 -> "7", 2.5 -> "2.5".
        return value.toVariant().toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return std::nullopt;
}

QString text(const QJsonValue &value, const QString &fallback)
{
    return optionalText(value).value_or(fallback);
}

QStringList textList(const QJsonValue &value)
{
    QStringList result;
    if (!value.isArray())
        return result;
    for (const QJsonValue &element : value.toArray())
        result.append(text(element));
    return result;
}

qint64 wholeNumber(const QJsonObject &map, const QString &key, qint64 fallback)
{
    const QJsonValue value = map.value(key);
    if (value.isNull() || value.isUndefined())
        return fallback;
    if (!value.isDouble())
        throw TypeError(QStringLiteral("\"%1\" must be a number").arg(key));
    return qint64(std::trunc(value.toDouble()));
}

std::optional<qint64> optionalInteger(const QJsonObject &map, const QString &key)
{
    const QJsonValue value = map.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isDouble() || value.toDouble() != std::trunc(value.toDouble()))
        throw TypeError(QStringLiteral("\"%1\" must be an integer").arg(key));
    return qint64(value.toDouble());
}

} // namespace RowRead

bool _parseBool(const QJsonValue &value, bool fallback)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() == 1.0;
    return fallback;
}
