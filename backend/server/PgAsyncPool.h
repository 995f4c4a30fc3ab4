#pragma once

#include "PgConnection.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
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
    // is); `reclaim` of every holder runs on its thread, to close an idle one.
    void want(QObject *context, std::function<void()> retry);
    void addHolder(QObject *context, std::function<void()> reclaim);

private:
    struct Callback {
        QPointer<QObject> context;
        std::function<void()> call;
    };
    static void post(const Callback &callback);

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

    void run(std::vector<PgStatement> statements, PgAsyncConnection::Done done);

private:
    struct Job {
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
    void closeIfStillIdle(PgAsyncConnection *connection);
    bool isBorrowed(PgAsyncConnection *connection) const { return m_borrowedIdleSince.contains(connection); }

    QByteArray m_conninfo;
    int m_reserved;
    std::shared_ptr<PgConnectionAllowance> m_shared;
    int m_idleMs;
    QObject m_context;   // lives on the pool's thread: where the allowance calls back
    bool m_wanting = false;
    std::vector<std::unique_ptr<PgAsyncConnection>> m_connections;
    std::vector<PgAsyncConnection *> m_idle;
    QHash<PgAsyncConnection *, qint64> m_borrowedIdleSince;   // the shared ones, and since when idle (0: busy)
    std::deque<Job> m_waiting;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
