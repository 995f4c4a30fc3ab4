#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <utility>

class QSocketNotifier;
struct pg_conn;

// Reads the committed row changes of the published tables from the database's write-ahead log,
// through a logical replication slot of its own and the database's built-in "pgoutput" decoder.
// The writing transactions do nothing for it: the log already holds every row they wrote, and
// the decoding runs apart from them, after their commit. The slot is temporary (it goes with
// the connection), so a server that stops leaves nothing behind that would keep log files.
//
// Each row change is handed on as it was logged, its column values as the database's text, in
// commit order. When the connection drops it is opened again in the background with a growing
// pause, and reopened() says that changes committed meanwhile were missed.
class WalChangeStream : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kPublication = "supabase_realtime";

    // Only the changes of tables `followed` answers yes for are read and handed on.
    using Followed = std::function<bool(const QString &schema, const QString &table)>;
    WalChangeStream(QByteArray conninfo, Followed followed, QObject *parent = nullptr);
    ~WalChangeStream() override;

    // Opens the stream now (at start-up, so that the server hears every change committed after
    // it serves); when that fails it keeps trying in the background. Answers whether it streams.
    bool start();
    bool isStreaming() const { return m_conn != nullptr; }

Q_SIGNALS:
    // {"relid", "schema", "table", "type" (INSERT, UPDATE or DELETE), "commit_timestamp",
    //  "record" and "old_record": {column: text or null}}; a record the change has not is absent.
    void rowChanged(const QJsonObject &change);
    // After the changes that arrived together were all handed on.
    void drained();
    void reopened();

private:
    struct Relation {
        QString schema;
        QString table;
        QStringList columns;
    };

    static pg_conn *open(const QByteArray &conninfo, const QByteArray &slot, QString *error);
    // open() on a worker thread: the connection (a pg_conn, or null) and what failed.
    static QFuture<std::pair<void *, QString>> opened(const QByteArray &conninfo);
    // Streams on what opened() answered, or tries again later; answers whether it streams.
    bool take(const std::pair<void *, QString> &outcome);
    void adopt(pg_conn *conn);
    void drop(const QString &why);
    void scheduleReconnect();
    void reconnect();
    void read();
    // One message of the replication protocol; false when it could not be read.
    bool handle(const char *data, int size);
    bool decode(const char *data, int size);
    void sendStatus();

    QByteArray m_conninfo;
    Followed m_followed;
    pg_conn *m_conn = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_retry;
    QTimer m_status;
    int m_retryDelayMs = 0;
    bool m_connecting = false;

    QHash<quint32, Relation> m_relations;
    QString m_commitTimestamp;
    bool m_inTransaction = false;
    quint64 m_received = 0;   // where the log has been read to, reported back to the database
};
