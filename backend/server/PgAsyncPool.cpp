#include "PgAsyncPool.h"

#include <QDebug>
#include <QThread>
#include <algorithm>

// ---- PgConnectionAllowance ------------------------------------------------------------------

namespace {

// A connection on its way to another pool. Should that pool go before it arrives, the event
// carrying it is dropped with it: the connection is closed and counted back.
struct Parcel {
    Parcel(PgConnectionAllowance *allowance, std::unique_ptr<PgAsyncConnection> connection)
        : allowance(allowance), connection(std::move(connection)) {}
    Parcel(const Parcel &) = delete;
    Parcel &operator=(const Parcel &) = delete;

    PgConnectionAllowance *allowance;   // outlives the pools' contexts, which the parcels travel to
    std::unique_ptr<PgAsyncConnection> connection;
    ~Parcel()
    {
        if (!connection)
            return;
        connection.reset();
        allowance->giveBack();
    }
};

} // namespace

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
    for (const Wanting &wanting : m_wanting)
        post(wanting.retry);
    m_wanting.clear();
    m_wantingCount = 0;
}

void PgConnectionAllowance::want(QObject *context, std::function<void()> retry, Receive receive)
{
    Callback callback{context, std::move(retry)};
    QMutexLocker lock(&m_mutex);
    // One given back between the pool's try and this call has called back nobody.
    if (m_left > 0)
        return post(callback);
    m_wanting.push_back({std::move(callback), std::move(receive)});
    m_wantingCount = int(m_wanting.size());
    // Only the holders with idle ones are woken: one that idles one later sees the want itself.
    for (const Holder &holder : m_holders)
        if (*holder.idle > 0)
            post(holder.reclaim);
}

bool PgConnectionAllowance::handOver(std::unique_ptr<PgAsyncConnection> &connection)
{
    QMutexLocker lock(&m_mutex);
    if (m_wanting.empty())
        return false;
    Wanting taker = std::move(m_wanting.front());
    m_wanting.pop_front();
    m_wantingCount = int(m_wanting.size());
    // Its socket's notifiers go with it and are enabled again over there.
    connection->moveToThread(taker.retry.context->thread());
    auto parcel = std::make_shared<Parcel>(this, std::move(connection));
    QMetaObject::invokeMethod(taker.retry.context, [parcel = std::move(parcel), receive = std::move(taker.receive)] {
        receive(std::move(parcel->connection));
    }, Qt::QueuedConnection);
    return true;
}

void PgConnectionAllowance::addHolder(QObject *context, const std::atomic<int> *idle, std::function<void()> reclaim)
{
    QMutexLocker lock(&m_mutex);
    m_holders.push_back({{context, std::move(reclaim)}, idle});
}

void PgConnectionAllowance::forget(QObject *context)
{
    QMutexLocker lock(&m_mutex);
    std::erase_if(m_wanting, [context](const Wanting &wanting) { return wanting.retry.context == context; });
    m_wantingCount = int(m_wanting.size());
    std::erase_if(m_holders, [context](const Holder &holder) { return holder.reclaim.context == context; });
}

void PgConnectionAllowance::post(const Callback &callback)
{
    QMetaObject::invokeMethod(callback.context, callback.call, Qt::QueuedConnection);
}

// ---- PgAsyncPool ----------------------------------------------------------------------------

PgAsyncPool::PgAsyncPool(QByteArray conninfo, int reserved, std::shared_ptr<PgConnectionAllowance> shared, int idleMs)
    : m_conninfo(std::move(conninfo)), m_reserved(qMax(1, reserved)), m_shared(std::move(shared)), m_idleMs(idleMs)
{
    m_idleSweep.setSingleShot(true);
    m_idleSweep.setTimerType(Qt::CoarseTimer);
    QObject::connect(&m_idleSweep, &QTimer::timeout, &m_context, [this] { closeLongIdle(); });
    if (m_shared)
        m_shared->addHolder(&m_context, &m_idleBorrowed, [this, alive = m_alive] {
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
    const qsizetype borrowed = m_borrowedIdleSince.size();
    m_connections.clear();
    for (qsizetype i = 0; i < borrowed; ++i)
        m_shared->giveBack();
}

void PgAsyncPool::openAhead(int shared, std::function<void()> ready)
{
    auto pending = std::make_shared<int>(1);
    auto oneReady = [pending, ready = std::move(ready)] {
        if (--*pending == 0 && ready)
            ready();
    };
    const auto openOne = [&](bool mayBorrow) {
        try {
            PgAsyncConnection *connection = open(mayBorrow);
            if (!connection)
                return false;
            ++*pending;
            ++m_settingUp;
            setUp(connection, oneReady);
            return true;
        } catch (const PgError &error) {
            qWarning() << "a database connection could not be opened:" << error.message;
            return false;
        }
    };
    for (int own = int(m_connections.size() - m_borrowedIdleSince.size()); own < m_reserved; ++own)
        if (!openOne(false))
            break;
    for (int i = 0; i < shared && m_shared; ++i)
        if (!openOne(true))
            break;
    oneReady();
}

PgAsyncPool::BatchId PgAsyncPool::run(std::vector<PgStatement> statements, PgAsyncConnection::Done done)
{
    const BatchId id = ++m_lastBatch;
    Job job{id, std::move(statements), std::move(done)};
    if (PgAsyncConnection *connection = m_waiting.empty() ? takeIdle() : nullptr) {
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
    // The pool's own first, so that the shared ones fall idle for the pools that want them.
    if (!m_borrowedIdleSince.isEmpty())
        std::stable_partition(m_idle.begin(), m_idle.end(), [this](PgAsyncConnection *connection) { return isBorrowed(connection); });
    while (!m_idle.empty()) {
        PgAsyncConnection *connection = m_idle.back();
        // One the database ended while it waited here is replaced, not tried.
        if (connection->isBroken()) {
            discard(connection);
            continue;
        }
        removeIdle(connection);
        if (isBorrowed(connection))
            m_borrowedIdleSince[connection].invalidate();
        return connection;
    }
    return nullptr;
}

PgAsyncConnection *PgAsyncPool::open(bool mayBorrow)
{
    const bool own = int(m_connections.size()) - int(m_borrowedIdleSince.size()) < m_reserved;
    if (!own && !(mayBorrow && m_shared && m_shared->take()))
        return nullptr;
    try {
        m_connections.push_back(std::make_unique<PgAsyncConnection>(m_conninfo));
    } catch (const PgError &) {
        if (!own)
            m_shared->giveBack();
        throw;
    }
    if (!own)
        m_borrowedIdleSince.insert(m_connections.back().get(), QElapsedTimer());
    return m_connections.back().get();
}

void PgAsyncPool::serveWaiting()
{
    // One that cannot be opened answers its batch with why, so no batch is left waiting for a
    // connection that will never come. Each connection being set up takes a waiting batch.
    while (qsizetype(m_waiting.size()) > m_settingUp) {
        PgAsyncConnection *connection = nullptr;
        try {
            connection = open();
        } catch (const PgError &error) {
            Job job = std::move(m_waiting.back());
            m_waiting.pop_back();
            job.done({}, error);
            continue;
        }
        if (!connection)
            return wantShared();
        ++m_settingUp;
        setUp(connection);
    }
}

void PgAsyncPool::setUp(PgAsyncConnection *connection, std::function<void()> then)
{
    const auto ready = [this, alive = m_alive, connection, then = std::move(then)] {
        if (!*alive)
            return;
        --m_settingUp;
        release(connection);
        if (then)
            then();
    };
    if (m_setup.empty())
        return ready();
    connection->run(m_setup, [ready](std::vector<PgResult>, std::optional<PgError> error) {
        if (error)
            qWarning() << "setting up a database session failed:" << error->message;
        ready();
    });
}

void PgAsyncPool::wantShared()
{
    if (!m_shared || m_wanting)
        return;
    m_wanting = true;
    m_shared->want(
        &m_context,
        [this, alive = m_alive] {
            if (!*alive)
                return;
            m_wanting = false;
            serveWaiting();
        },
        [this, alive = m_alive, shared = m_shared](std::unique_ptr<PgAsyncConnection> connection) {
            if (*alive)
                return receive(std::move(connection));
            connection.reset();
            shared->giveBack();
        });
}

void PgAsyncPool::receive(std::unique_ptr<PgAsyncConnection> connection)
{
    m_wanting = false;
    PgAsyncConnection *handed = connection.get();
    m_connections.push_back(std::move(connection));
    m_borrowedIdleSince.insert(handed, QElapsedTimer());
    release(handed);
    serveWaiting();
}

// An idle shared connection goes to a pool that wants one.
void PgAsyncPool::reclaimIdle()
{
    while (m_shared->isWanted()) {
        const auto idle = std::find_if(m_idle.begin(), m_idle.end(), [this](PgAsyncConnection *c) { return isBorrowed(c); });
        if (idle == m_idle.end() || !handOver(*idle))
            return;
    }
}

bool PgAsyncPool::handOver(PgAsyncConnection *connection)
{
    const auto owned = std::find_if(m_connections.begin(), m_connections.end(),
                                    [connection](const auto &held) { return held.get() == connection; });
    if (owned == m_connections.end() || connection->isBusy())
        return false;
    if (connection->isBroken()) {
        discard(connection);
        return true;
    }
    std::unique_ptr<PgAsyncConnection> moving = std::move(*owned);
    if (!m_shared->handOver(moving)) {
        *owned = std::move(moving);
        return false;
    }
    m_connections.erase(owned);
    removeIdle(connection);
    m_borrowedIdleSince.remove(connection);
    return true;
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

void PgAsyncPool::removeIdle(PgAsyncConnection *connection)
{
    const auto idle = std::find(m_idle.begin(), m_idle.end(), connection);
    if (idle == m_idle.end())
        return;
    m_idle.erase(idle);
    if (isBorrowed(connection))
        --m_idleBorrowed;
}

void PgAsyncPool::discard(PgAsyncConnection *connection)
{
    removeIdle(connection);
    const bool borrowed = m_borrowedIdleSince.remove(connection);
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
    m_idle.push_back(connection);
    if (!isBorrowed(connection))
        return;
    ++m_idleBorrowed;
    m_borrowedIdleSince[connection].start();
    // Handed over once this callback is over: the connection may still be inside its own.
    if (m_shared->isWanted())
        QMetaObject::invokeMethod(&m_context, [this, alive = m_alive] {
            if (*alive)
                reclaimIdle();
        }, Qt::QueuedConnection);
    if (m_idleMs >= 0 && !m_idleSweep.isActive())
        m_idleSweep.start(m_idleMs);
}

// Closes the shared connections idle for `idleMs`, and looks again when the next one will be.
void PgAsyncPool::closeLongIdle()
{
    qint64 nextDueMs = -1;
    for (PgAsyncConnection *connection : std::vector<PgAsyncConnection *>(m_idle)) {
        const QElapsedTimer since = m_borrowedIdleSince.value(connection);
        if (!isBorrowed(connection) || !since.isValid())
            continue;
        const qint64 left = m_idleMs - since.elapsed();
        if (left <= 0)
            discard(connection);
        else if (nextDueMs < 0 || left < nextDueMs)
            nextDueMs = left;
    }
    if (nextDueMs >= 0)
        m_idleSweep.start(int(nextDueMs));
}
