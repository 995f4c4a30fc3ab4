/*
 * Keeps one libpq connection going through opening, watching and reopening. begin() runs the
 * opener on a worker thread, settle() takes what it brought and hangs a socket notifier on it, and
 * drop() closes both and arms the retry timer, which leads back to begin(). m_conn and m_opening
 * decide whether an attempt may start, so there is at most one connection or one attempt at a
 * time.
 */
#include "WatchedConnection.h"

#include "Database.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QtConcurrent>
#include <libpq-fe.h>

namespace {

constexpr int kFirstRetryMs = 500;
constexpr int kLongestRetryMs = 10000;

} // namespace

WatchedConnection::WatchedConnection(QString purpose, Opener opener, QObject *parent)
    : QObject(parent), m_purpose(std::move(purpose)), m_opener(std::move(opener)), m_retryDelayMs(kFirstRetryMs)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { begin(0, true); });
}

WatchedConnection::~WatchedConnection()
{
    // The notifier goes first, while its socket is still open; PQfinish() closes the descriptor it
    // watches.
    delete m_notifier;
    if (m_conn)
        PQfinish(m_conn);
}

bool WatchedConnection::open(int waitMs)
{
    begin(waitMs, false);
    return isOpen();
}

void WatchedConnection::begin(int waitMs, bool again)
{
    if (m_conn || m_opening)
        return;
    m_opening = true;
    // The lambda holds its own copy of the opener and no pointer to this object, which may be
    // destroyed while the worker still runs.
    QFuture<Outcome> opening = QtConcurrent::run([opener = m_opener] {
        Outcome outcome;
        outcome.conn = opener(&outcome.error);
        return outcome;
    });
    const QDeadlineTimer deadline(waitMs);
    while (waitMs > 0 && !opening.isFinished() && !deadline.hasExpired())
        QThread::msleep(2);
    if (opening.isFinished()) {
        settle(opening.result(), again);
        return;
    }
    QPointer<WatchedConnection> self(this);
    // Late, or in the background: what it carries may have been missed meanwhile.
    opening.then(continuationContext(), [self](const Outcome &outcome) {
        if (!self) {
            if (outcome.conn)
                PQfinish(outcome.conn);
            return;
        }
        self->settle(outcome, true);
    });
}

void WatchedConnection::settle(const Outcome &outcome, bool again)
{
    m_opening = false;
    if (!outcome.conn) {
        qWarning().noquote() << "realtime: not" << m_purpose + QLatin1Char(':') << outcome.error;
        scheduleRetry();
        return;
    }
    m_conn = outcome.conn;
    if (m_retryDelayMs != kFirstRetryMs)
        qInfo().noquote() << "realtime:" << m_purpose << "again";
    m_retryDelayMs = kFirstRetryMs;
    m_notifier = new QSocketNotifier(PQsocket(m_conn), QSocketNotifier::Read, this);
    m_notifier->setEnabled(!m_held);
    connect(m_notifier, &QSocketNotifier::activated, this, &WatchedConnection::readable);
    // A slot of opened() may drop the connection, hold it or delete this object, so all three are
    // checked before readable() is emitted.
    QPointer<WatchedConnection> self(this);
    emit opened(again);
    if (self && m_conn && !m_held)
        emit readable();
}

void WatchedConnection::holdReading(bool held)
{
    m_held = held;
    if (m_notifier)
        m_notifier->setEnabled(!held);
}

void WatchedConnection::drop(const QString &why)
{
    if (!m_conn)
        return;
    qWarning().noquote() << "realtime: stopped" << m_purpose + QLatin1Char(':') << why;
    // Called from the notifier's own signal: let the event loop delete it.
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
    PQfinish(m_conn);
    m_conn = nullptr;
    scheduleRetry();
}

void WatchedConnection::scheduleRetry()
{
    m_retry.start(m_retryDelayMs);
    // The pauses run 500, 1000, 2000, 4000 and 8000 ms, then stay at 10000; a successful settle()
    // starts them over.
    m_retryDelayMs = qMin(m_retryDelayMs * 2, kLongestRetryMs);
}
