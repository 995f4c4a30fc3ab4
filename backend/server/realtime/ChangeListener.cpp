#include "ChangeListener.h"

#include "Database.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include <QSocketNotifier>
#include <QtConcurrent>
#include <libpq-fe.h>

namespace {

constexpr int kFirstRetryMs = 500;
constexpr int kLongestRetryMs = 10000;

} // namespace

ChangeListener::ChangeListener(QByteArray conninfo, Database &database, QObject *parent)
    : QObject(parent), m_conninfo(std::move(conninfo)), m_database(database)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &ChangeListener::reconnect);
}

ChangeListener::~ChangeListener()
{
    delete m_notifier;
    if (m_conn)
        PQfinish(m_conn);
}

pg_conn *ChangeListener::openListening(const QByteArray &conninfo, QString *error)
{
    // Named after the process, so an operator (or a test) can tell each server's listener apart.
    const QByteArray name = "zentu realtime listener " + QByteArray::number(QCoreApplication::applicationPid());
    const char *keywords[] = {"dbname", "application_name", nullptr};
    const char *values[] = {conninfo.constData(), name.constData(), nullptr};
    pg_conn *conn = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        *error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        return nullptr;
    }
    PGresult *result = PQexec(conn, QByteArray("LISTEN ").append(kChannel).constData());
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

bool ChangeListener::start()
{
    QString error;
    if (pg_conn *conn = openListening(m_conninfo, &error)) {
        adopt(conn);
        return true;
    }
    qWarning() << "realtime: cannot listen for table changes:" << error;
    scheduleReconnect();
    return false;
}

void ChangeListener::adopt(pg_conn *conn)
{
    m_conn = conn;
    m_retryDelayMs = kFirstRetryMs;
    m_notifier = new QSocketNotifier(PQsocket(conn), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ChangeListener::readNotifications);
    // Notifications may already be waiting in libpq's buffer.
    readNotifications();
}

void ChangeListener::drop(const QString &why)
{
    qWarning() << "realtime: lost the change listener connection:" << why;
    // Called from the notifier's own signal: let the event loop delete it.
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
    PQfinish(m_conn);
    m_conn = nullptr;
    scheduleReconnect();
}

void ChangeListener::scheduleReconnect()
{
    m_retry.start(m_retryDelayMs);
    m_retryDelayMs = qMin(m_retryDelayMs * 2, kLongestRetryMs);
}

void ChangeListener::reconnect()
{
    if (m_conn || m_connecting)
        return;
    // Connecting can take long when the database is away: do it off the event loop.
    m_connecting = true;
    QPointer<ChangeListener> self(this);
    const QByteArray conninfo = m_conninfo;
    QtConcurrent::run([conninfo] {
        QString error;
        pg_conn *conn = openListening(conninfo, &error);
        return std::make_pair(static_cast<void *>(conn), error);
    }).then(continuationContext(), [self](std::pair<void *, QString> outcome) {
        pg_conn *conn = static_cast<pg_conn *>(outcome.first);
        if (!self) {
            if (conn)
                PQfinish(conn);
            return;
        }
        self->m_connecting = false;
        if (conn) {
            qInfo() << "realtime: listening for table changes again";
            self->adopt(conn);
        } else {
            qWarning() << "realtime: cannot listen for table changes:" << outcome.second;
            self->scheduleReconnect();
        }
    });
}

void ChangeListener::readNotifications()
{
    if (!m_conn)
        return;
    if (!PQconsumeInput(m_conn) || PQstatus(m_conn) != CONNECTION_OK) {
        drop(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
        return;
    }
    while (PGnotify *notify = PQnotifies(m_conn)) {
        accept(QByteArray(notify->extra));
        PQfreemem(notify);
    }
    flush();
}

void ChangeListener::accept(const QByteArray &payload)
{
    const QJsonObject change = QJsonDocument::fromJson(payload).object();
    auto pending = std::make_shared<Pending>();
    m_queue.push_back(pending);
    if (!change.contains("change_id")) {
        pending->ready = true;
        pending->change = change;
        return;
    }
    const QByteArray id = QByteArray::number(qint64(change.value("change_id").toDouble()));
    QPointer<ChangeListener> self(this);
    m_database
        .run([id](PgConnection &connection) {
            const PgResult row = connection.exec("SELECT payload::text FROM realtime.changes WHERE id = $1", {id});
            return row.rows() == 1 ? HttpResponse::rawJson(200, row.value(0, 0)) : HttpResponse::empty(404);
        })
        .then(continuationContext(), [self, pending](HttpResponse response) {
            pending->ready = true;
            if (response.status == 200)
                pending->change = QJsonDocument::fromJson(response.body).object();
            else
                qWarning() << "realtime: a stored change could not be read";
            if (self)
                self->flush();
        });
}

void ChangeListener::flush()
{
    while (!m_queue.empty() && m_queue.front()->ready) {
        const QJsonObject change = m_queue.front()->change;
        m_queue.pop_front();
        if (!change.isEmpty())
            emit changed(change);
    }
}
