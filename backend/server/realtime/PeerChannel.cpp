#include "PeerChannel.h"

#include "Database.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include <QSocketNotifier>
#include <QUuid>
#include <QtConcurrent>
#include <libpq-fe.h>

namespace {

constexpr int kFirstRetryMs = 500;
constexpr int kLongestRetryMs = 10000;

} // namespace

PeerChannel::PeerChannel(QByteArray conninfo, Database &database, QObject *parent)
    : QObject(parent), m_conninfo(std::move(conninfo)), m_database(database),
      m_id(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &PeerChannel::reconnect);
}

PeerChannel::~PeerChannel()
{
    delete m_notifier;
    if (m_conn)
        PQfinish(m_conn);
}

pg_conn *PeerChannel::openListening(const QByteArray &conninfo, QString *error)
{
    const QByteArray name = "zentu realtime peers " + QByteArray::number(QCoreApplication::applicationPid());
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

bool PeerChannel::start()
{
    QString error;
    if (pg_conn *conn = openListening(m_conninfo, &error)) {
        adopt(conn);
        return true;
    }
    qWarning() << "realtime: cannot listen to the other server processes:" << error;
    scheduleReconnect();
    return false;
}

void PeerChannel::adopt(pg_conn *conn)
{
    m_conn = conn;
    m_retryDelayMs = kFirstRetryMs;
    m_notifier = new QSocketNotifier(PQsocket(conn), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PeerChannel::readNotifications);
    readNotifications();
}

void PeerChannel::drop(const QString &why)
{
    qWarning() << "realtime: lost the connection to the other server processes:" << why;
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
    PQfinish(m_conn);
    m_conn = nullptr;
    scheduleReconnect();
}

void PeerChannel::scheduleReconnect()
{
    m_retry.start(m_retryDelayMs);
    m_retryDelayMs = qMin(m_retryDelayMs * 2, kLongestRetryMs);
}

void PeerChannel::reconnect()
{
    if (m_conn || m_connecting)
        return;
    // Connecting can take long when the database is away: do it off the event loop.
    m_connecting = true;
    QPointer<PeerChannel> self(this);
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
        if (!conn) {
            qWarning() << "realtime: cannot listen to the other server processes:" << outcome.second;
            self->scheduleReconnect();
            return;
        }
        qInfo() << "realtime: listening to the other server processes again";
        self->adopt(conn);
        emit self->reopened();
    });
}

void PeerChannel::readNotifications()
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

void PeerChannel::accept(const QByteArray &payload)
{
    const QJsonObject message = QJsonDocument::fromJson(payload).object();
    if (message.value(QLatin1String("from")).toString() == m_id)
        return;
    auto pending = std::make_shared<Pending>();
    m_heard.push_back(pending);
    if (!message.contains(QLatin1String("message_id"))) {
        pending->ready = true;
        pending->message = message;
        return;
    }
    const QByteArray id = QByteArray::number(qint64(message.value(QLatin1String("message_id")).toDouble()));
    QPointer<PeerChannel> self(this);
    m_database
        .run([id](PgConnection &connection) {
            const PgResult row = connection.exec("SELECT realtime.peer_message($1)", {id});
            return row.rows() == 1 && !row.isNull(0, 0) ? HttpResponse::rawJson(200, row.value(0, 0))
                                                        : HttpResponse::empty(404);
        })
        .then(continuationContext(), [self, pending](HttpResponse response) {
            pending->ready = true;
            if (response.status == 200)
                pending->message = QJsonDocument::fromJson(response.body).object();
            else
                qWarning() << "realtime: a stored message of another server process could not be read";
            if (self)
                self->flush();
        });
}

void PeerChannel::flush()
{
    while (!m_heard.empty() && m_heard.front()->ready) {
        const QJsonObject message = m_heard.front()->message;
        m_heard.pop_front();
        if (!message.isEmpty())
            emit heard(message);
    }
}

void PeerChannel::send(QJsonObject message)
{
    message.insert(QLatin1String("from"), m_id);
    m_outbox.append(QJsonDocument(message).toJson(QJsonDocument::Compact));
    if (!m_sending)
        sendQueued();
}

void PeerChannel::sendQueued()
{
    // One batch at a time, on one connection: the others hear them in the order they were sent.
    if (m_outbox.isEmpty()) {
        m_sending = false;
        return;
    }
    m_sending = true;
    const QList<QByteArray> batch = std::exchange(m_outbox, {});
    const QByteArray from = m_id.toUtf8();
    QPointer<PeerChannel> self(this);
    m_database
        .run([from, batch](PgConnection &connection) {
            for (const QByteArray &body : batch)
                connection.exec("SELECT realtime.peer_send($1, $2)", {from, body});
            return HttpResponse::empty(204);
        })
        .then(continuationContext(), [self](HttpResponse response) {
            if (response.status != 204)
                qWarning() << "realtime: a message to the other server processes was not sent:"
                           << response.body.left(300);
            if (self)
                self->sendQueued();
        });
}
