#pragma once

#include "JsonReply.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

// Each row of `rows` read by Record::fromMap; a row that is no object fails with ReplyTypeError.
template <typename Record>
QList<Record> recordsOf(const QJsonArray &rows)
{
    QList<Record> records;
    for (const QJsonValue &row : rows)
        records.append(Record::fromMap(JsonReply::to<QJsonObject>(row)));
    return records;
}

// The same for a reply that must be a list.
template <typename Record>
QList<Record> recordsOf(const QJsonValue &reply)
{
    return recordsOf<Record>(JsonReply::to<QJsonArray>(reply));
}
