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

// Hears the table changes that the realtime trigger sends with NOTIFY, on a libpq connection of
// its own watched by the event loop (never blocking it), and hands them on in commit order.
// A change too large for a notification arrives as an id and is read from realtime.changes.
// When the connection drops it is opened again in the background, with a growing pause.
class ChangeListener : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kChannel = "zentu_realtime";

    ChangeListener(QByteArray conninfo, Database &database, QObject *parent = nullptr);
    ~ChangeListener() override;

    // Opens the connection now (at start-up, so the server listens before it serves); when that
    // fails it keeps trying in the background. Answers whether it listens.
    bool start();
    bool isListening() const { return m_conn != nullptr; }

Q_SIGNALS:
    void changed(const QJsonObject &change);

private:
    struct Pending {
        bool ready = false;
        QJsonObject change;
    };

    static pg_conn *openListening(const QByteArray &conninfo, QString *error);
    void adopt(pg_conn *conn);
    void drop(const QString &why);
    void scheduleReconnect();
    void reconnect();
    void readNotifications();
    void accept(const QByteArray &payload);
    void flush();

    QByteArray m_conninfo;
    Database &m_database;
    pg_conn *m_conn = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_retry;
    int m_retryDelayMs = 500;
    bool m_connecting = false;
    std::deque<std::shared_ptr<Pending>> m_queue;
};
