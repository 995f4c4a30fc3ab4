#include "PgAsyncPool.h"

#include <QTimer>
#include <algorithm>

// ---- PgConnectionAllowance ------------------------------------------------------------------

bool PgConnectionAllowance::take()
{
    int left = m_left.load();
    while (left > 0)
        if (m_left.compare_exchange_weak(left, left - 1))
            return true;
    return false;
}

void PgConnectionAllowance::giveBack()
{
    ++m_left;
    QMutexLocker lock(&m_mutex);
    for (const Callback &callback : m_wanting)
        post(callback);
    m_wanting.clear();
}

bool PgConnectionAllowance::isWanted() const
{
    QMutexLocker lock(&m_mutex);
    return !m_wanting.empty();
}

void PgConnectionAllowance::want(QObject *context, std::function<void()> retry)
{
    Callback callback{context, std::move(retry)};
    QMutexLocker lock(&m_mutex);
    // One given back between the pool's try and this call has called back nobody.
    if (m_left > 0)
        return post(callback);
    m_wanting.push_back(std::move(callback));
    for (const Callback &holder : m_holders)
        post(holder);
}

void PgConnectionAllowance::addHolder(QObject *context, std::function<void()> reclaim)
{
    QMutexLocker lock(&m_mutex);
    m_holders.push_back({context, std::move(reclaim)});
}

void PgConnectionAllowance::forget(QObject *context)
{
    QMutexLocker lock(&m_mutex);
    const auto ofContext = [context](const Callback &callback) { return callback.context == context; };
    std::erase_if(m_wanting, ofContext);
    std::erase_if(m_holders, ofContext);
}

void PgConnectionAllowance::post(const Callback &callback)
{
    QMetaObject::invokeMethod(callback.context, callback.call, Qt::QueuedConnection);
}

// ---- PgAsyncPool ----------------------------------------------------------------------------

PgAsyncPool::PgAsyncPool(QByteArray conninfo, int reserved, std::shared_ptr<PgConnectionAllowance> shared, int idleMs)
    : m_conninfo(std::move(conninfo)), m_reserved(qMax(1, reserved)), m_shared(std::move(shared)), m_idleMs(idleMs)
{
    if (m_shared)
        m_shared->addHolder(&m_context, [this, alive = m_alive] {
            if (*alive)
                reclaimIdle();
        });
}

PgAsyncPool::~PgAsyncPool()
{
    *m_alive = false;
    if (!m_shared)
        return;
    m_shared->forget(&m_context);
    // Closed before they are given back, so the sessions never outnumber the allowance.
    const qsizetype borrowed = m_borrowedIdleMark.size();
    m_connections.clear();
    for (qsizetype i = 0; i < borrowed; ++i)
        m_shared->giveBack();
}

PgAsyncPool::BatchId PgAsyncPool::run(std::vector<PgStatement> statements, PgAsyncConnection::Done done)
{
    const BatchId id = ++m_lastBatch;
    Job job{id, std::move(statements), std::move(done)};
    if (PgAsyncConnection *connection = takeIdle()) {
        start(connection, std::move(job));
    } else {
        m_waiting.push_back(std::move(job));
        serveWaiting();
    }
    return id;
}

void PgAsyncPool::cancel(BatchId batch)
{
    const auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(), [batch](const Job &job) { return job.id == batch; });
    if (waiting != m_waiting.end()) {
        m_waiting.erase(waiting);
        return;
    }
    if (!m_running.contains(batch) || m_abandoned.contains(batch))
        return;
    m_abandoned.insert(batch);
    // A cancel costs the database a connection of its own, and holds the batch's connection until
    // it arrives: a batch that ends within the grace is left to end. A connection carries one
    // batch at a time, so the statement the cancel stops is this batch's own, never another's.
    QTimer::singleShot(m_cancelGraceMs, &m_context, [this, alive = m_alive, batch] {
        if (!*alive || !m_abandoned.contains(batch))
            return;
        if (PgAsyncConnection *connection = m_running.value(batch))
            connection->cancel();
    });
}

PgAsyncConnection *PgAsyncPool::takeIdle()
{
    // The pool's own first, so that the shared ones fall idle and go back.
    if (!m_borrowedIdleMark.isEmpty())
        std::stable_partition(m_idle.begin(), m_idle.end(), [this](PgAsyncConnection *connection) { return isBorrowed(connection); });
    while (!m_idle.empty()) {
        PgAsyncConnection *connection = m_idle.back();
        m_idle.pop_back();
        // One the database ended while it waited here is replaced, not tried.
        if (connection->isBroken()) {
            discard(connection);
            continue;
        }
        if (isBorrowed(connection))
            m_borrowedIdleMark[connection] = 0;
        return connection;
    }
    return nullptr;
}

PgAsyncConnection *PgAsyncPool::open()
{
    const bool own = int(m_connections.size()) - int(m_borrowedIdleMark.size()) < m_reserved;
    if (!own && !(m_shared && m_shared->take()))
        return nullptr;
    try {
        m_connections.push_back(std::make_unique<PgAsyncConnection>(m_conninfo));
    } catch (const PgError &) {
        if (!own)
            m_shared->giveBack();
        throw;
    }
    if (!own)
        m_borrowedIdleMark.insert(m_connections.back().get(), 0);
    return m_connections.back().get();
}

void PgAsyncPool::serveWaiting()
{
    // One that cannot be opened answers its batch with why, so no batch is left waiting for a
    // connection that will never come.
    while (!m_waiting.empty()) {
        PgAsyncConnection *connection = nullptr;
        try {
            connection = open();
        } catch (const PgError &error) {
            Job job = std::move(m_waiting.front());
            m_waiting.pop_front();
            job.done({}, error);
            continue;
        }
        if (!connection)
            return wantShared();
        Job job = std::move(m_waiting.front());
        m_waiting.pop_front();
        start(connection, std::move(job));
    }
}

void PgAsyncPool::wantShared()
{
    if (!m_shared || m_wanting)
        return;
    m_wanting = true;
    m_shared->want(&m_context, [this, alive = m_alive] {
        if (!*alive)
            return;
        m_wanting = false;
        serveWaiting();
    });
}

// One idle shared connection goes back, while another pool still wants one.
void PgAsyncPool::reclaimIdle()
{
    if (!m_shared->isWanted())
        return;
    for (PgAsyncConnection *connection : m_idle)
        if (isBorrowed(connection))
            return discard(connection);
}

void PgAsyncPool::start(PgAsyncConnection *connection, Job job)
{
    m_running.insert(job.id, connection);
    connection->run(job.statements, [this, alive = m_alive, connection, id = job.id, done = std::move(job.done)](
                                        std::vector<PgResult> results, std::optional<PgError> error) {
        // A cancelled batch is nobody's to answer.
        if (!*alive) {
            done(std::move(results), std::move(error));
            return;
        }
        m_running.remove(id);
        if (!m_abandoned.remove(id))
            done(std::move(results), std::move(error));
        if (*alive)
            release(connection);
    });
}

void PgAsyncPool::discard(PgAsyncConnection *connection)
{
    m_idle.erase(std::remove(m_idle.begin(), m_idle.end(), connection), m_idle.end());
    const bool borrowed = m_borrowedIdleMark.remove(connection);
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->get() == connection) {
            it->release()->deleteLater(); // it may still be inside its own callback
            m_connections.erase(it);
            break;
        }
    }
    if (borrowed)
        m_shared->giveBack();
}

void PgAsyncPool::release(PgAsyncConnection *connection)
{
    if (connection->isBroken()) {
        discard(connection);
        serveWaiting();
        return;
    }
    if (!m_waiting.empty()) {
        Job job = std::move(m_waiting.front());
        m_waiting.pop_front();
        start(connection, std::move(job));
        return;
    }
    if (isBorrowed(connection) && m_shared->isWanted())
        return discard(connection);
    m_idle.push_back(connection);
    if (isBorrowed(connection)) {
        const quint64 mark = ++m_idleMarks;
        m_borrowedIdleMark[connection] = mark;
        // The connection is the timer's context: it goes with the connection.
        QTimer::singleShot(m_idleMs, Qt::CoarseTimer, connection, [this, alive = m_alive, connection, mark] {
            if (*alive)
                closeIfStillIdle(connection, mark);
        });
    }
}

void PgAsyncPool::closeIfStillIdle(PgAsyncConnection *connection, quint64 idleMark)
{
    if (m_borrowedIdleMark.value(connection, 0) == idleMark)
        discard(connection);
}
