#pragma once

#include "Database.h"

#include <QByteArray>
#include <QList>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class NotifyListener;
class StoredInOrder;
class WalChangeStream;

// Hears what the database has for the realtime service and hands it on in order:
//  - the row changes of the published tables, read from the database's log (WalChangeStream)
//    and shaped as subscribers see them by the database (realtime.shape_changes: the columns,
//    the key and each row as its own JSON), one batch at a time so that commit order holds;
//    the changes of a table nobody follows (`followed`) are passed over;
//  - the broadcasts the database sends (realtime.send) with NOTIFY; one too large for a
//    notification arrives as an id and is read from realtime.changes.
class ChangeListener : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kChannel = "zentu_realtime";
    // Row changes shaped in one call at most.
    static constexpr int kShapedAtOnce = 500;
    // Row changes waiting to be shaped at most: with this many the log is read no further (the
    // database keeps it) until they are down to one call's worth fewer. A large import is thus
    // sent whole, however far it puts the server behind.
    static constexpr qsizetype kMaxUnshaped = 10000;

    ChangeListener(QByteArray conninfo, Database &database,
                   std::function<bool(const QString &schema, const QString &table)> followed, QObject *parent = nullptr);
    ~ChangeListener() override;

    // Opens both now (at start-up, so the server hears what is committed once it serves); what
    // fails keeps trying in the background. Answers whether both are open.
    bool start();
    // A channel follows `schema`.`table` now: the session that shapes its changes gets ready for
    // them (its first shaping of a table took 25 ms, later ones 1), once per table.
    void readyShaping(const QString &schema, const QString &table);
    // Shaped changes are handed on only while `hasRoomFor(count)` says those waiting beyond the
    // listener can take them; shapeNext() is called when they may have room again.
    void setRoom(std::function<bool(qsizetype count)> hasRoomFor) { m_hasRoomFor = std::move(hasRoomFor); }
    void shapeNext();

Q_SIGNALS:
    // A row change of a published table, as subscribers see it.
    void changed(const QJsonObject &change);
    // A broadcast the database sent: {topic, event, payload, private}.
    void broadcastSent(const QJsonObject &broadcast);

private:
    void shape(const QByteArray &raw, qsizetype count, bool again);

    Database m_shaping;   // one connection of its own: REST calls never hold the changes up
    WalChangeStream *m_stream;
    NotifyListener *m_listener;
    StoredInOrder *m_arrivals;
    QList<QJsonObject> m_unshaped;
    bool m_busy = false;
    std::function<bool(qsizetype count)> m_hasRoomFor;
    QSet<QString> m_readied;
};
