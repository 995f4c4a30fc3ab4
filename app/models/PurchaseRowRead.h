#pragma once

#include "models/RowRead.h"
#include "utils/AppException.h"

#include <QJsonObject>
#include <QString>

// The readers of the purchase and expense records: a number is a JSON number (0 when missing
// or null), a text any scalar's text form (the default when missing or null), an id an integer
// or none. Any other kind fails with TypeError naming the key.
namespace PurchaseRowRead {

inline double number(const QJsonObject &row, const QString &key, double fallback = 0)
{
    const QJsonValue value = row.value(key);
    if (value.isNull() || value.isUndefined())
        return fallback;
    if (!value.isDouble())
        throw TypeError(QStringLiteral("\"%1\" must be a number").arg(key));
    return value.toDouble();
}

inline QString text(const QJsonObject &row, const QString &key, const QString &fallback = {})
{
    return RowRead::text(row.value(key), fallback);
}

} // namespace PurchaseRowRead
