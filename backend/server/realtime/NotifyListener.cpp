#include "NotifyListener.h"

#include "Database.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QSocketNotifier>
#include <QtConcurrent>
#include <libpq-fe.h>

namespace {

constexpr int kFirstRetryMs = 500;
constexpr int kLongestRetryMs = 10000;

} // namespace

NotifyListener::NotifyListener(QByteArray conninfo, QByteArray channel, QString purpose, const QByteArray &name,
                               QObject *parent)
    : QObject(parent), m_conninfo(std::move(conninfo)), m_channel(std::move(channel)), m_purpose(std::move(purpose)),
      m_applicationName(name + ' ' + QByteArray::number(QCoreApplication::applicationPid())),
      m_retryDelayMs(kFirstRetryMs)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &NotifyListener::reconnect);
}

NotifyListener::~NotifyListener()
{
    delete m_notifier;
    if (m_conn)
        PQfinish(m_conn);
}

pg_conn *NotifyListener::open(const QByteArray &conninfo, const QByteArray &channel, const QByteArray &name,
                              QString *error)
{
    const char *keywords[] = {"dbname", "application_name", nullptr};
    const char *values[] = {conninfo.constData(), name.constData(), nullptr};
    pg_conn *conn = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        *error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        return nullptr;
    }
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
    QString error;
    if (pg_conn *conn = open(m_conninfo, m_channel, m_applicationName, &error)) {
        adopt(conn);
        return true;
    }
    qWarning().noquote() << "realtime: cannot listen for" << m_purpose + QLatin1Char(':') << error;
    scheduleReconnect();
    return false;
}

void NotifyListener::adopt(pg_conn *conn)
{
    m_conn = conn;
    m_retryDelayMs = kFirstRetryMs;
    m_notifier = new QSocketNotifier(PQsocket(conn), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &NotifyListener::read);
    // Notifications may already be waiting in libpq's buffer.
    read();
}

void NotifyListener::drop(const QString &why)
{
    qWarning().noquote() << "realtime: lost the connection listening for" << m_purpose + QLatin1Char(':') << why;
    // Called from the notifier's own signal: let the event loop delete it.
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
    PQfinish(m_conn);
    m_conn = nullptr;
    scheduleReconnect();
}

void NotifyListener::scheduleReconnect()
{
    m_retry.start(m_retryDelayMs);
    m_retryDelayMs = qMin(m_retryDelayMs * 2, kLongestRetryMs);
}

void NotifyListener::reconnect()
{
    if (m_conn || m_connecting)
        return;
    // Connecting can take long when the database is away: do it off the event loop.
    m_connecting = true;
    QPointer<NotifyListener> self(this);
    QtConcurrent::run([conninfo = m_conninfo, channel = m_channel, name = m_applicationName] {
        QString error;
        pg_conn *conn = open(conninfo, channel, name, &error);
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
            qWarning().noquote() << "realtime: cannot listen for" << self->m_purpose + QLatin1Char(':') << outcome.second;
            self->scheduleReconnect();
            return;
        }
        qInfo().noquote() << "realtime: listening for" << self->m_purpose << "again";
        self->adopt(conn);
        emit self->reopened();
    });
}

void NotifyListener::read()
{
    if (!m_conn)
        return;
    if (!PQconsumeInput(m_conn) || PQstatus(m_conn) != CONNECTION_OK) {
        drop(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
        return;
    }
    QPointer<NotifyListener> self(this);
    while (PGnotify *notify = PQnotifies(m_conn)) {
        const QByteArray payload(notify->extra);
        PQfreemem(notify);
        emit notified(payload);
        if (!self || !m_conn)
            return;
    }
    emit drained();
}
