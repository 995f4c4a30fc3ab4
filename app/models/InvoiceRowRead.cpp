#include "InvoiceRowRead.h"

#include "models/RowRead.h"
#include "utils/AppException.h"

#include <QJsonValue>
#include <QVariant>

namespace InvoiceRowRead {

namespace {
bool isMissing(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}
} // namespace

QString text(const QJsonObject &row, const QString &key, const QString &fallback)
{
    return RowRead::text(row.value(key), fallback);
}

QString strictText(const QJsonObject &row, const QString &key, const QString &fallback)
{
    const QJsonValue value = row.value(key);
    if (isMissing(value))
        return fallback;
    if (!value.isString())
        throw TypeError(QStringLiteral("\"%1\" must be a text").arg(key));
    return value.toString();
}

std::optional<QString> optionalText(const QJsonObject &row, const QString &key)
{
    return RowRead::optionalText(row.value(key));
}

double amount(const QJsonObject &row, const QString &key)
{
    const QJsonValue value = row.value(key);
    if (isMissing(value))
        return 0;
    if (!value.isDouble())
        throw TypeError(QStringLiteral("\"%1\" must be a number").arg(key));
    return value.toDouble();
}

std::optional<qint64> id(const QJsonObject &row, const QString &key)
{
    const QJsonValue value = row.value(key);
    if (isMissing(value))
        return std::nullopt;
    // Qt keeps a JSON number that is written and fits as a whole number as an integer; every
    // other number (12.5, 1e30) is a double and no id.
    if (!value.isDouble() || value.toVariant().typeId() != QMetaType::LongLong)
        throw TypeError(QStringLiteral("\"%1\" must be an integer").arg(key));
    return value.toInteger();
}

} // namespace InvoiceRowRead
