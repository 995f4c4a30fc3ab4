#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <deque>

// One table change as the database read it from its log (realtime.shape_changes), shaped for
// subscribers. Each subscriber sees the columns it may select, and a row it may not see (or that
// is outside its filter) by its primary key alone, so a row that moves between businesses does
// not reveal its contents to the business it left or joined. The serialised "data" of each shape
// is made once and shared by every subscriber that gets that shape.
class ChangeEvent {
public:
    explicit ChangeEvent(const QJsonObject &change);

    const QJsonObject &raw() const { return m_raw; }
    const QString &schema() const { return m_schema; }
    const QString &table() const { return m_table; }
    const QString &type() const { return m_type; }  // "INSERT", "UPDATE" or "DELETE"
    bool isValid() const { return !m_table.isEmpty() && !m_type.isEmpty(); }

    // The "data" of a postgres_changes message with only `columns` of each row, and each row
    // whole or reduced to its key. Safe to ask from several threads at once.
    const QByteArray &data(bool recordVisible, bool oldRecordVisible, const QStringList &columns) const;

private:
    QJsonObject shown(const QJsonObject &row, bool visible, const QStringList &columns) const;

    QJsonObject m_raw;
    QString m_schema, m_table, m_type, m_commitTimestamp;
    QJsonArray m_columns;
    QStringList m_primaryKeys;
    QJsonObject m_record, m_oldRecord;
    // The shapes made so far. Mostly few (a role's columns, whole rows or keys): the first are
    // looked up in turn, the columns of one role being one shared list compared at once; the
    // rest (subscriptions selecting columns of their own) by a key.
    static constexpr size_t kShapesScanned = 8;
    struct Shape {
        bool recordVisible;
        bool oldRecordVisible;
        QStringList columns;
        QByteArray data;
    };
    mutable std::deque<Shape> m_shapes;   // a deque: what data() answered stays where it is
    mutable QHash<QString, size_t> m_laterShapes;   // key -> index in m_shapes, beyond the first
    mutable QMutex m_shapesMutex;
};
