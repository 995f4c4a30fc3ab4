#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QSocketNotifier;
struct pg_conn;

// A libpq connection of a listener's own, watched by the event loop (never blocking it). It is
// opened on a worker thread, and when it drops it is opened again in the background, with a
// growing pause. `purpose` says in log lines what it is for ("listening for ...").
class WatchedConnection : public QObject {
    Q_OBJECT
public:
    // Opens a connection ready to be watched (non-blocking), or answers null and says why.
    // Runs on a worker thread.
    using Opener = std::function<pg_conn *(QString *error)>;

    WatchedConnection(QString purpose, Opener opener, QObject *parent = nullptr);
    ~WatchedConnection() override;

    // Opens it, waiting up to `waitMs` for it (at start-up, so that the server hears what is
    // committed once it serves); what takes longer, or fails, goes on in the background.
    // Answers whether it is open.
    bool open(int waitMs);
    bool isOpen() const { return m_conn != nullptr; }
    bool isOpening() const { return m_opening; }
    pg_conn *connection() const { return m_conn; }
    // Closes it after a failure and opens it again after a pause.
    void drop(const QString &why);
    // While held, what arrives waits in the socket (and so with the sender), not in memory.
    void holdReading(bool held);

Q_SIGNALS:
    // A new connection is in place; `again` after one was lost or late, when what it carries
    // may have been missed meanwhile.
    void opened(bool again);
    // The connection has something to read (or may have: libpq can hold it already).
    void readable();

private:
    struct Outcome {
        pg_conn *conn = nullptr;
        QString error;
    };
    void begin(int waitMs, bool again);
    void settle(const Outcome &outcome, bool again);
    void scheduleRetry();

    QString m_purpose;
    Opener m_opener;
    pg_conn *m_conn = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_retry;
    int m_retryDelayMs;
    bool m_opening = false;
    bool m_held = false;
};
