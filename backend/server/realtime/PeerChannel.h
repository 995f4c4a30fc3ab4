#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <deque>
#include <memory>

class Database;
class QSocketNotifier;
struct pg_conn;

// The line between the server processes that share one database: messages sent with NOTIFY on
// "zentu_realtime_peers" (through realtime.peer_send, which keeps a large one in a table and
// sends its id) and heard on a libpq connection of its own, watched by the event loop. What one
// process sends reaches the others in the order it was sent; its own messages it passes over.
// When the listening connection drops it is opened again in the background, with a growing
// pause, and reopened() says that messages may have been missed meanwhile.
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
    bool isListening() const { return m_conn != nullptr; }
    // Sends `message` (with "from" added) to the other processes.
    void send(QJsonObject message);

Q_SIGNALS:
    void heard(const QJsonObject &message);
    void reopened();

private:
    struct Pending {
        bool ready = false;
        QJsonObject message;
    };

    static pg_conn *openListening(const QByteArray &conninfo, QString *error);
    void adopt(pg_conn *conn);
    void drop(const QString &why);
    void scheduleReconnect();
    void reconnect();
    void readNotifications();
    void accept(const QByteArray &payload);
    void flush();
    void sendQueued();

    QByteArray m_conninfo;
    Database &m_database;
    QString m_id;
    pg_conn *m_conn = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_retry;
    int m_retryDelayMs = 500;
    bool m_connecting = false;
    std::deque<std::shared_ptr<Pending>> m_heard;
    QList<QByteArray> m_outbox;
    bool m_sending = false;
};
