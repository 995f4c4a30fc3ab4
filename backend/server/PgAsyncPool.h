#pragma once

#include "PgConnection.h"

#include <QHash>
#include <QSet>
#include <QMutex>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

// Database connections that the pools of several threads may open beyond their own, while any
// are left. A pool that finds none left says it wants one: it is called back on its own thread
// when one comes back, and the pools holding idle ones are asked to give them back. Safe to
// share between threads.
class PgConnectionAllowance {
public:
    explicit PgConnectionAllowance(int connections) : m_left(qMax(0, connections)) {}

    bool take();
    // Returns one and calls back the pools that wanted one.
    void giveBack();
    int left() const { return m_left; }
    bool isWanted() const;

    // `retry` runs on `context`'s thread once a connection may be left (at once if one already
    // is); `reclaim` of every holder runs on its thread, to close an idle one while still wanted.
    void want(QObject *context, std::function<void()> retry);
    void addHolder(QObject *context, std::function<void()> reclaim);
    // Drops the callbacks of `context`, before it goes: a callback is posted under the lock, so
    // none reaches it afterwards from another thread.
    void forget(QObject *context);

private:
    struct Callback {
        QObject *context;   // kept until forget(): callbacks are posted under the lock
        std::function<void()> call;
    };
    static void post(const Callback &callback);   // with m_mutex held

    std::atomic<int> m_left;
    mutable QMutex m_mutex;
    std::vector<Callback> m_wanting;
    std::vector<Callback> m_holders;
};

// The PgAsyncConnections of one thread, opened as demand asks, and a queue of the batches
// waiting for one. `reserved` connections are always the pool's to open. While they are all
// busy, a batch gets a further connection from `shared`, rather than waiting behind another
// client's long statement. Such a connection goes back once it has been idle for `idleMs`, or
// at once when another pool wants one. Without one left, batches wait for whichever comes first.
class PgAsyncPool {
public:
    PgAsyncPool(QByteArray conninfo, int reserved, std::shared_ptr<PgConnectionAllowance> shared = {},
                int idleMs = 10'000);
    ~PgAsyncPool();

    // Names a batch given to run(), for cancel().
    using BatchId = quint64;

    BatchId run(std::vector<PgStatement> statements, PgAsyncConnection::Done done);
    // For a batch whose answer nobody awaits any more, which is then never answered: one still
    // waiting for a connection is dropped; a running one is cancelled, and its connection
    // serves again once the batch has ended. A batch already answered is left alone.
    void cancel(BatchId batch);
    // How long an abandoned batch may go on ending by itself before it is cancelled (200 ms).
    void setCancelGrace(int ms) { m_cancelGraceMs = ms; }

private:
    struct Job {
        BatchId id;
        std::vector<PgStatement> statements;
        PgAsyncConnection::Done done;
    };
    // A connection for a batch that found none idle: one of the reserved or a shared one;
    // nullptr when the batch must wait. Throws PgError when one could not be opened.
    PgAsyncConnection *open();
    PgAsyncConnection *takeIdle();
    // Starts the waiting batches on connections newly opened while there are any to open.
    void serveWaiting();
    void wantShared();
    void reclaimIdle();
    void start(PgAsyncConnection *connection, Job job);
    void release(PgAsyncConnection *connection);
    void discard(PgAsyncConnection *connection);
    void closeIfStillIdle(PgAsyncConnection *connection, quint64 idleMark);
    bool isBorrowed(PgAsyncConnection *connection) const { return m_borrowedIdleMark.contains(connection); }

    QByteArray m_conninfo;
    int m_reserved;
    std::shared_ptr<PgConnectionAllowance> m_shared;
    int m_idleMs;
    QObject m_context;   // lives on the pool's thread: where the allowance calls back
    bool m_wanting = false;
    std::vector<std::unique_ptr<PgAsyncConnection>> m_connections;
    std::vector<PgAsyncConnection *> m_idle;
    // The shared ones, each with the mark of its idle spell (0: busy): a timer closes it only if
    // the spell it was set for is still on.
    QHash<PgAsyncConnection *, quint64> m_borrowedIdleMark;
    quint64 m_idleMarks = 0;
    std::deque<Job> m_waiting;
    QHash<BatchId, PgAsyncConnection *> m_running;
    QSet<BatchId> m_abandoned;          // running, never to be answered; cancelled after the grace
    BatchId m_lastBatch = 0;
    int m_cancelGraceMs = 200;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
