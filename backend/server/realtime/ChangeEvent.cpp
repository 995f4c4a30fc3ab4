/*
 * Keeps the parts of one change and builds from them the message body for each combination of
 * visible rows and columns. data() looks for a body already made, first by scanning a few and then
 * through a hash, and only otherwise filters the rows with shown() and serialises them. One mutex
 * covers the lookup and the making.
 */
#include "ChangeEvent.h"

#include <QJsonDocument>

#include <algorithm>

ChangeEvent::ChangeEvent(const QJsonObject &change)
    : m_raw(change), m_schema(change.value("schema").toString()), m_table(change.value("table").toString()),
      m_type(change.value("type").toString()), m_commitTimestamp(change.value("commit_timestamp").toString()),
      m_columns(change.value("columns").toArray()), m_record(change.value("record").toObject()),
      m_oldRecord(change.value("old_record").toObject())
{
    for (const QJsonValue &key : change.value("primary_keys").toArray())
        m_primaryKeys << key.toString();
}

// A visible row keeps the listed columns, a hidden one only those of them that are primary keys.
// With key id and columns id and name, a hidden row becomes {id}. A column the row lacks is left
// out rather than sent as null.
QJsonObject ChangeEvent::shown(const QJsonObject &row, bool visible, const QStringList &columns) const
{
    QJsonObject result;
    for (const QString &column : columns)
        if ((visible || m_primaryKeys.contains(column)) && row.contains(column))
            result.insert(column, row.value(column));
    return result;
}

const QByteArray &ChangeEvent::data(bool recordVisible, bool oldRecordVisible, const QStringList &columns) const
{
    // Held while the body is made as well, so two threads asking for the same new shape do not
    // both build it.
    const QMutexLocker lock(&m_shapesMutex);
    for (size_t i = 0; i < std::min(m_shapes.size(), kShapesScanned); ++i) {
        const Shape &shape = m_shapes[i];
        if (shape.recordVisible == recordVisible && shape.oldRecordVisible == oldRecordVisible && shape.columns == columns)
            return shape.data;
    }
    QString key;
    if (m_shapes.size() >= kShapesScanned) {
        // The two flags become a number from 0 to 3: record visible, old record hidden, columns id
        // and name give "2|id|name".
        key = QString::number(int(recordVisible) * 2 + int(oldRecordVisible)) + '|' + columns.join('|');
        const auto later = m_laterShapes.constFind(key);
        if (later != m_laterShapes.cend())
            return m_shapes[*later].data;
        // The index the new shape will have once it is appended below; the lock keeps others from
        // appending in between.
        m_laterShapes.insert(key, m_shapes.size());
    }
    QJsonArray shownColumns;
    for (const QJsonValue &column : m_columns)
        if (columns.contains(column.toObject().value("name").toString()))
            shownColumns.append(column);
    const QJsonObject record = shown(m_record, recordVisible, columns);
    const QJsonObject oldRecord = shown(m_oldRecord, oldRecordVisible, columns);
    // The hosted backend's clients read type, record and old_record; clients that take the
    // change as handed on to callbacks read eventType, new and old. Both are sent.
    QJsonObject data{{"schema", m_schema},
                     {"table", m_table},
                     {"commit_timestamp", m_commitTimestamp},
                     {"type", m_type},
                     {"eventType", m_type},
                     {"columns", shownColumns},
                     {"errors", QJsonValue::Null},
                     {"new", m_type == QLatin1String("DELETE") ? QJsonObject() : record},
                     {"old", m_type == QLatin1String("INSERT") ? QJsonObject() : oldRecord}};
    // A DELETE has no record key at all, while its "new" is an empty object; an INSERT treats
    // old_record and "old" the same way.
    if (m_type != QLatin1String("DELETE"))
        data.insert("record", record);
    if (m_type != QLatin1String("INSERT"))
        data.insert("old_record", oldRecord);
    m_shapes.push_back({recordVisible, oldRecordVisible, columns, QJsonDocument(data).toJson(QJsonDocument::Compact)});
    return m_shapes.back().data;
}
