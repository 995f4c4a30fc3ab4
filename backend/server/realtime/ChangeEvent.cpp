#include "ChangeEvent.h"

#include <QJsonDocument>

ChangeEvent::ChangeEvent(const QJsonObject &change)
    : m_schema(change.value("schema").toString()), m_table(change.value("table").toString()),
      m_type(change.value("type").toString()), m_commitTimestamp(change.value("commit_timestamp").toString()),
      m_columns(change.value("columns").toArray()), m_primaryKeys(change.value("primary_keys").toArray()),
      m_record(change.value("record").toObject()), m_oldRecord(change.value("old_record").toObject())
{
}

QJsonObject ChangeEvent::keyOnly(const QJsonObject &row) const
{
    QJsonObject key;
    for (const QJsonValue &column : m_primaryKeys)
        key.insert(column.toString(), row.value(column.toString()));
    return key;
}

const QByteArray &ChangeEvent::data(bool recordVisible, bool oldRecordVisible) const
{
    std::optional<QByteArray> &cached = m_data[(recordVisible ? 2 : 0) + (oldRecordVisible ? 1 : 0)];
    if (cached)
        return *cached;
    const QJsonObject record = recordVisible ? m_record : keyOnly(m_record);
    const QJsonObject oldRecord = oldRecordVisible ? m_oldRecord : keyOnly(m_oldRecord);
    // The hosted backend's clients read type, record and old_record; clients that take the
    // change as handed on to callbacks read eventType, new and old. Both are sent.
    QJsonObject data{{"schema", m_schema},
                     {"table", m_table},
                     {"commit_timestamp", m_commitTimestamp},
                     {"type", m_type},
                     {"eventType", m_type},
                     {"columns", m_columns},
                     {"errors", QJsonValue::Null},
                     {"new", m_type == QLatin1String("DELETE") ? QJsonObject() : record},
                     {"old", m_type == QLatin1String("INSERT") ? QJsonObject() : oldRecord}};
    if (m_type != QLatin1String("DELETE"))
        data.insert("record", record);
    if (m_type != QLatin1String("INSERT"))
        data.insert("old_record", oldRecord);
    cached = QJsonDocument(data).toJson(QJsonDocument::Compact);
    return *cached;
}
