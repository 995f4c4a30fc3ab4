#pragma once

#include "HttpTypes.h"

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QObject>

class Database;
class NotifyListener;
class StoredInOrder;

// The line between the server processes that share one database: messages sent with NOTIFY on
// "zentu_realtime_peers" (through realtime.peer_send, which keeps a large one in a table and
// sends its id) and heard by a NotifyListener. What one process sends reaches the others in the
// order it was sent; its own messages it passes over. reopened() says that messages may have been missed while the listening connection was away.
class PeerChannel : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kChannel = "zentu_realtime_peers";

    PeerChannel(QByteArray conninfo, Database &database, QObject *parent = nullptr);
    ~PeerChannel() override;

    // This process among its peers (new at each start).
    const QString &id() const { return m_id; }
    // Opens the listening connection now; when that fails it keeps trying in the background.
    bool start();
    bool isListening() const;
    // Sends `message` (with "from" added) to the other processes.
    void send(QJsonObject message);
    // Sends what waits to be sent and then `message`, and returns once they went: for the last
    // word of a process about to end.
    void sendNow(QJsonObject message);
    // Sends what waits to be sent and returns once it went.
    void flushNow();

Q_SIGNALS:
    void heard(const QJsonObject &message);
    void reopened();

private:
    void accept(const QByteArray &payload);
    void sendQueued();

    Database &m_database;
    QString m_id;
    NotifyListener *m_listener;
    StoredInOrder *m_arrivals;
    QList<QByteArray> m_outbox;
    bool m_sending = false;
    QFuture<HttpResponse> m_batch;   // the batch being sent, while m_sending
};
