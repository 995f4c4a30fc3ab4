#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <array>
#include <optional>

// One table change as the trigger sent it, shaped for subscribers. A row outside a
// subscriber's filter is shown by its primary key alone, so a row that moves between
// businesses does not reveal its contents to the business it left or joined. The serialised
// "data" of each of the few shapes is made once and shared by every subscriber.
class ChangeEvent {
public:
    explicit ChangeEvent(const QJsonObject &change);

    const QString &schema() const { return m_schema; }
    const QString &table() const { return m_table; }
    const QString &type() const { return m_type; }  // "INSERT", "UPDATE" or "DELETE"
    const QJsonObject &record() const { return m_record; }        // empty for a delete
    const QJsonObject &oldRecord() const { return m_oldRecord; }  // empty for an insert
    bool isValid() const { return !m_table.isEmpty() && !m_type.isEmpty(); }

    // The "data" of a postgres_changes message, with each row whole or reduced to its key.
    const QByteArray &data(bool recordVisible, bool oldRecordVisible) const;

private:
    QJsonObject keyOnly(const QJsonObject &row) const;

    QString m_schema, m_table, m_type, m_commitTimestamp;
    QJsonArray m_columns;
    QJsonArray m_primaryKeys;
    QJsonObject m_record, m_oldRecord;
    mutable std::array<std::optional<QByteArray>, 4> m_data;
};
