#include "WalChangeStream.h"

#include "PgOutputReader.h"
#include "WatchedConnection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>
#include <QDebug>
#include <QPointer>
#include <QRandomGenerator>
#include <libpq-fe.h>

namespace {

// The database gives up on a stream that has said nothing for wal_sender_timeout (60 s).
constexpr int kStatusEveryMs = 10000;
constexpr int kStartWaitMs = 5000;

// Microseconds since 2000-01-01 UTC, the replication protocol's clock.
qint64 protocolNow()
{
    static const qint64 epoch = QDateTime(QDate(2000, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    return (QDateTime::currentMSecsSinceEpoch() - epoch) * 1000;
}

// As subscribers are sent it: "2026-12-16T10:20:30.123456Z".
QString timestampText(qint64 micros)
{
    static const QDateTime epoch(QDate(2000, 1, 1), QTime(0, 0), QTimeZone::utc());
    const qint64 seconds = micros / 1000000, fraction = micros % 1000000;
    return epoch.addSecs(seconds).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('.') +
           QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0')) + QLatin1Char('Z');
}

} // namespace

WalChangeStream::WalChangeStream(QByteArray conninfo, Followed followed, QObject *parent)
    : QObject(parent), m_followed(std::move(followed))
{
    m_line = new WatchedConnection(
        QStringLiteral("reading the table changes from the database's log"),
        [conninfo = std::move(conninfo)](QString *error) { return open(conninfo, error); }, this);
    connect(m_line, &WatchedConnection::readable, this, &WalChangeStream::read);
    connect(m_line, &WatchedConnection::opened, this, [this] {
        // A new slot, a new session: its relations are sent afresh.
        m_relations.clear();
        m_inTransaction = false;
        m_received = 0;
        m_status.start(kStatusEveryMs);
    });
    connect(&m_status, &QTimer::timeout, this, &WalChangeStream::sendStatus);
}

WalChangeStream::~WalChangeStream() = default;

pg_conn *WalChangeStream::open(const QByteArray &conninfo, QString *error)
{
    const QByteArray name = "zentu realtime changes " + QByteArray::number(QCoreApplication::applicationPid());
    // A name of its own each time: the slot of a connection that was cut lives on in the database
    // until it notices.
    const QByteArray slot = "zentu_changes_" + QByteArray::number(QCoreApplication::applicationPid()) + '_' +
                            QByteArray::number(QRandomGenerator::global()->generate(), 16);
    // Values go out as the database's text and are read back by the server's sessions: ISO dates
    // read alike whatever a session's date order, and floats keep every digit.
    const char *keywords[] = {"dbname", "replication", "application_name", "options", nullptr};
    const char *values[] = {conninfo.constData(), "database", name.constData(),
                            "-c datestyle=ISO -c intervalstyle=postgres -c extra_float_digits=3", nullptr};
    pg_conn *conn = PQconnectdbParams(keywords, values, 1);
    const auto fail = [&](PGresult *result) -> pg_conn * {
        *error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        if (result)
            PQclear(result);
        PQfinish(conn);
        return nullptr;
    };
    if (PQstatus(conn) != CONNECTION_OK)
        return fail(nullptr);
    // The slot starts where the log is now; making it waits for the transactions running then.
    const QByteArray create = "CREATE_REPLICATION_SLOT " + slot + " TEMPORARY LOGICAL pgoutput (SNAPSHOT 'nothing')";
    PGresult *result = PQexec(conn, create.constData());
    if (PQresultStatus(result) != PGRES_TUPLES_OK)
        return fail(result);
    PQclear(result);
    const QByteArray startStreaming = "START_REPLICATION SLOT " + slot +
                                      " LOGICAL 0/0 (proto_version '1', publication_names '" + kPublication + "')";
    result = PQexec(conn, startStreaming.constData());
    if (PQresultStatus(result) != PGRES_COPY_BOTH)
        return fail(result);
    PQclear(result);
    PQsetnonblocking(conn, 1);
    return conn;
}

bool WalChangeStream::start()
{
    // Making the slot waits for the transactions running then: a while, so that the server hears
    // every change committed once it serves, but not for as long as a forgotten transaction.
    if (m_line->open(kStartWaitMs))
        return true;
    if (m_line->isOpening())
        qWarning().noquote() << "realtime: the table changes are read once the transactions open since before the"
                                " server started have ended; until then none are sent";
    return false;
}

void WalChangeStream::fail(const QString &why)
{
    m_status.stop();
    m_line->drop(why);
}

void WalChangeStream::pause()
{
    if (m_paused)
        return;
    m_paused = true;
    m_line->holdReading(true);
}

void WalChangeStream::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    m_line->holdReading(false);
    // What libpq holds already would never wake the socket's notifier.
    QTimer::singleShot(0, this, &WalChangeStream::read);
}

void WalChangeStream::read()
{
    pg_conn *conn = m_line->connection();
    if (!conn || m_paused)
        return;
    if (!PQconsumeInput(conn)) {
        fail(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
        return;
    }
    QPointer<WalChangeStream> self(this);
    for (;;) {
        char *buffer = nullptr;
        const int size = PQgetCopyData(conn, &buffer, 1);
        if (size == 0)
            break;
        if (size < 0) {
            QString why = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
            if (size == -1) {
                PGresult *result = PQgetResult(conn);
                why = QStringLiteral("the database ended it: ") + QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
                PQclear(result);
            }
            fail(why);
            return;
        }
        const bool handled = handle(buffer, size);
        PQfreemem(buffer);
        if (!self || m_line->connection() != conn)
            return;
        if (!handled) {
            fail(QStringLiteral("a message of the stream could not be read"));
            return;
        }
        if (m_paused)
            return;
    }
    emit drained();
}

bool WalChangeStream::handle(const char *data, int size)
{
    PgOutputReader reader(data, size);
    switch (reader.u8()) {
    case 'w': {   // log data: where it starts, where the log ends, when it was sent, then a message
        reader.i64();
        reader.i64();
        reader.i64();
        constexpr int header = 1 + 3 * 8;
        return reader.ok() && decode(data + header, size - header);
    }
    case 'k': {   // keepalive: where the log ends, when it was sent, whether an answer is due
        const quint64 walEnd = quint64(reader.i64());
        reader.i64();
        const bool answer = reader.u8() != 0;
        if (!reader.ok())
            return false;
        if (!m_inTransaction)
            m_received = qMax(m_received, walEnd);
        if (answer)
            sendStatus();
        return true;
    }
    default:
        return true;
    }
}

bool WalChangeStream::decode(const char *data, int size)
{
    PgOutputReader reader(data, size);
    const quint8 kind = reader.u8();
    switch (kind) {
    case 'B':   // begin: final position, commit time, transaction id
        reader.i64();
        m_commitTimestamp = timestampText(reader.i64());
        m_transactionId = quint32(reader.i32());
        m_inTransaction = true;
        break;
    case 'C':   // commit: flags, commit position, end position, commit time
        reader.u8();
        reader.i64();
        m_received = qMax(m_received, quint64(reader.i64()));
        reader.i64();
        m_inTransaction = false;
        break;
    case 'R': {   // a relation's name and columns, sent before its first row and after DDL
        const quint32 id = quint32(reader.i32());
        Relation relation;
        relation.schema = reader.cstring();
        relation.table = reader.cstring();
        reader.u8();
        const int count = reader.i16();
        for (int i = 0; i < count && reader.ok(); ++i) {
            reader.u8();
            relation.columns << reader.cstring();
            reader.i32();
            reader.i32();
        }
        if (reader.ok())
            m_relations.insert(id, relation);
        break;
    }
    case 'I':
    case 'U':
    case 'D': {
        const quint32 id = quint32(reader.i32());
        const auto relation = m_relations.constFind(id);
        if (!reader.ok() || relation == m_relations.cend())
            return false;
        if (!m_followed(relation->schema, relation->table))
            break;
        QJsonObject change{{"relid", qint64(id)},
                           {"schema", relation->schema},
                           {"table", relation->table},
                           {"type", kind == 'I' ? "INSERT" : kind == 'U' ? "UPDATE" : "DELETE"},
                           {"commit_timestamp", m_commitTimestamp},
                           // Shaping waits until the transaction counts as ended.
                           {"xid", qint64(m_transactionId)}};
        QJsonObject old;
        quint8 part = reader.u8();
        if (part == 'K' || part == 'O') {
            old = reader.tuple(relation->columns);
            change.insert("old_record", old);
            if (kind == 'U')
                part = reader.u8();
        }
        if (kind != 'D') {
            if (part != 'N')
                return false;
            change.insert("record", reader.tuple(relation->columns, old));
        }
        if (!reader.ok())
            return false;
        emit rowChanged(change);
        break;
    }
    default:   // origin, type, truncate, message: nothing to hand on
        break;
    }
    return reader.ok();
}

void WalChangeStream::sendStatus()
{
    pg_conn *conn = m_line->connection();
    if (!conn)
        return;
    // Written, flushed and applied: all that was read, so the slot keeps no older log.
    char message[1 + 4 * 8 + 1];
    message[0] = 'r';
    qToBigEndian<quint64>(m_received, message + 1);
    qToBigEndian<quint64>(m_received, message + 9);
    qToBigEndian<quint64>(m_received, message + 17);
    qToBigEndian<qint64>(protocolNow(), message + 25);
    message[33] = 0;
    if (PQputCopyData(conn, message, sizeof message) != 1 || PQflush(conn) < 0)
        qWarning().noquote() << "realtime: could not tell the database how far its log was read:"
                             << QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}
