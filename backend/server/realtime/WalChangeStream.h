#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

class WatchedConnection;
struct pg_conn;

// Reads the committed row changes of the published tables from the database's write-ahead log,
// through a logical replication slot of its own and the database's built-in "pgoutput" decoder.
// The writing transactions do nothing for it: the log already holds every row they wrote, and
// the decoding runs apart from them, after their commit. The slot is temporary (it goes with
// the connection), so a server that stops leaves nothing behind that would keep log files.
//
// Each row change is handed on as it was logged, its column values as the database's text, in
// commit order. When the connection drops it is opened again in the background with a growing
// pause; changes committed meanwhile are not seen.
class WalChangeStream : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kPublication = "supabase_realtime";

    // Only the changes of tables `followed` answers yes for are read and handed on.
    using Followed = std::function<bool(const QString &schema, const QString &table)>;
    WalChangeStream(QByteArray conninfo, Followed followed, QObject *parent = nullptr);
    ~WalChangeStream() override;

    // Opens the stream now (at start-up, so that the server hears every change committed after
    // it serves), waiting a while for the database to make its slot; what fails or takes longer
    // goes on in the background. Answers whether it streams.
    bool start();
    // Hands on nothing more until resumed: the rest stays with the database, which keeps the log
    // for it. Called while changes are being handed on, it stops after the current one. Either
    // may be called again in the state it leads to.
    void pause();
    void resume();

Q_SIGNALS:
    // {"relid", "schema", "table", "type" (INSERT, UPDATE or DELETE), "commit_timestamp",
    //  "record" and "old_record": {column: text or null}}; a record the change has not is absent.
    void rowChanged(const QJsonObject &change);
    // After the changes that arrived together were all handed on.
    void drained();

private:
    struct Relation {
        QString schema;
        QString table;
        QStringList columns;
    };

    static pg_conn *open(const QByteArray &conninfo, QString *error);
    void fail(const QString &why);
    void read();
    // One message of the replication protocol; false when it could not be read.
    bool handle(const char *data, int size);
    bool decode(const char *data, int size);
    void sendStatus();

    Followed m_followed;
    WatchedConnection *m_line;
    QTimer m_status;

    QHash<quint32, Relation> m_relations;
    QString m_commitTimestamp;
    quint32 m_transactionId = 0;
    bool m_inTransaction = false;
    bool m_paused = false;
    quint64 m_received = 0;   // where the log has been read to, reported back to the database
};
