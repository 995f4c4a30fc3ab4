/*
 * Keeps a LISTEN session open and turns its notifications into signals. WatchedConnection owns the
 * line: it calls open() for a connection and reports when there is something to read. read() then
 * takes in what has arrived, emits notified() for each payload and closes the round with
 * drained(), which lets receivers work on a whole group at once.
 */
#include "NotifyListener.h"

#include "WatchedConnection.h"

#include <QCoreApplication>
#include <QPointer>
#include <libpq-fe.h>

namespace {

// How long a start waits for its connection before the server serves without it.
constexpr int kStartWaitMs = 30000;

} // namespace

NotifyListener::NotifyListener(QByteArray conninfo, QByteArray channel, const QString &purpose, const QByteArray &name,
                               QObject *parent)
    : QObject(parent)
{
    const QByteArray applicationName = name + ' ' + QByteArray::number(QCoreApplication::applicationPid());
    m_line = new WatchedConnection(
        QStringLiteral("listening for ") + purpose,
        [conninfo = std::move(conninfo), channel = std::move(channel), applicationName](QString *error) {
            return open(conninfo, channel, applicationName, error);
        },
        this);
    connect(m_line, &WatchedConnection::readable, this, &NotifyListener::read);
    // The first opening is not announced, as nothing can have been missed before it.
    connect(m_line, &WatchedConnection::opened, this, [this](bool again) {
        if (again)
            emit reopened();
    });
}

NotifyListener::~NotifyListener() = default;

pg_conn *NotifyListener::open(const QByteArray &conninfo, const QByteArray &channel, const QByteArray &name,
                              QString *error)
{
    const char *keywords[] = {"dbname", "application_name", nullptr};
    // The last argument of PQconnectdbParams lets dbname hold a whole connection string;
    // application_name comes after it and so overrides one given there.
    const char *values[] = {conninfo.constData(), name.constData(), nullptr};
    pg_conn *conn = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        *error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        // A failed attempt still returns an object that must be freed, and only after its error
        // text has been copied.
        PQfinish(conn);
        return nullptr;
    }
    // LISTEN takes no bound parameters, so the channel becomes part of the statement and must be a
    // valid SQL identifier.
    PGresult *result = PQexec(conn, QByteArray("LISTEN ").append(channel).constData());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    if (!ok) {
        *error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        return nullptr;
    }
    PQsetnonblocking(conn, 1);
    return conn;
}

bool NotifyListener::start()
{
    return m_line->open(kStartWaitMs);
}

bool NotifyListener::isListening() const
{
    return m_line->isOpen();
}

void NotifyListener::read()
{
    pg_conn *conn = m_line->connection();
    if (!conn)
        return;
    // PQnotifies only looks at input already taken in, so this must come first.
    if (!PQconsumeInput(conn) || PQstatus(conn) != CONNECTION_OK) {
        m_line->drop(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
        return;
    }
    QPointer<NotifyListener> self(this);
    while (PGnotify *notify = PQnotifies(conn)) {
        const QByteArray payload(notify->extra);
        // Freed before the signal, as the payload is a copy and a slot may end this object.
        PQfreemem(notify);
        emit notified(payload);
        // A slot may have deleted the listener or dropped the connection, after which `conn` must
        // not be touched.
        if (!self || !m_line->connection())
            return;
    }
    emit drained();
}
