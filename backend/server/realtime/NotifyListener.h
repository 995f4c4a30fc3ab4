#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class WatchedConnection;
struct pg_conn;

// LISTENs on one NOTIFY channel, on a libpq connection of its own watched by the event loop
// (never blocking it). When the connection drops it is opened again in the background, with a
// growing pause, and reopened() says that notifications may have been missed meanwhile.
class NotifyListener : public QObject {
    Q_OBJECT
public:
    // `purpose` says in log lines what is listened for ("table changes"); the connection's
    // application name is `name` and the process id, so an operator (or a test) can tell each
    // server's listeners apart.
    NotifyListener(QByteArray conninfo, QByteArray channel, const QString &purpose, const QByteArray &name,
                   QObject *parent = nullptr);
    ~NotifyListener() override;

    // Opens the connection now (at start-up, so the server listens before it serves); when that
    // fails it keeps trying in the background. Answers whether it listens.
    bool start();
    bool isListening() const;

Q_SIGNALS:
    // Each notification's payload, in the order the database sent them.
    void notified(const QByteArray &payload);
    // After the notifications that arrived together were all handed on.
    void drained();
    void reopened();

private:
    static pg_conn *open(const QByteArray &conninfo, const QByteArray &channel, const QByteArray &name, QString *error);
    void read();

    WatchedConnection *m_line;
};
