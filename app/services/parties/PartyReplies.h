#pragma once

#include "models/PartyPage.h"
#include "utils/AppException.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Reading the backend's answers for the party service.
namespace PartyReplies {

// The rows of a table read, each through T::fromMap.
template <typename T>
QList<T> records(const QJsonValue &rows)
{
    QList<T> out;
    for (const QJsonValue &row : rows.toArray())
        out << T::fromMap(row.toObject());
    return out;
}

// A paged search's reply: an object whose "data" (when a list) holds the rows, of which the
// archived are dropped, and whose "total_count" is a number or missing.
template <typename T>
PartyPage<T> page(const QJsonValue &reply)
{
    if (!reply.isObject())
        throw TypeError(QStringLiteral("The party search answered no object"));
    const QJsonObject object = reply.toObject();
    const QJsonValue total = object.value(QStringLiteral("total_count"));
    qint64 reported = 0;
    if (total.isDouble())
        reported = qint64(total.toDouble());
    else if (!total.isNull() && !total.isUndefined())
        throw TypeError(QStringLiteral("\"total_count\" must be a number"));
    PartyPage<T> result;
    if (object.value(QStringLiteral("data")).isArray())
        for (const T &record : records<T>(object.value(QStringLiteral("data"))))
            if (!record.isArchived)
                result.data << record;
    result.totalCount = qMax(reported, qint64(result.data.size()));
    result.moreThanTotal = object.value(QStringLiteral("more_than_total")).toBool();
    return result;
}

// The records whose name, phone, e-mail or GST number contains the trimmed query, any case.
template <typename T>
QList<T> matching(const QList<T> &records, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return records;
    QList<T> kept;
    for (const T &r : records)
        for (const QString &field : {r.name, r.phone, r.email, r.gstNumber})
            if (field.toLower().contains(needle)) {
                kept << r;
                break;
            }
    return kept;
}

// A summary object's three numbers under the given names (absent or null: 0). Fails on any
// other value or on a reply that is not an object.
QMap<QString, double> summary(const QJsonValue &reply, const QList<QPair<QString, QString>> &keys);
// The same three sums over document rows.
QMap<QString, double> sums(const QJsonValue &rows, const QList<QPair<QString, QString>> &keys);

} // namespace PartyReplies
