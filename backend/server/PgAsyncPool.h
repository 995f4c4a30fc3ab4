#pragma once

#include "PgConnection.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

// Database connections that the pools of several threads may hold beyond their own, while any
// are left. A pool that finds none left says it wants one, and the pools holding idle ones are
// asked to hand them over: a connection moves to the wanting pool's thread as it is, session and
// prepared statements and all, rather than being closed here and opened again there. Safe to
// share between threads.
class PgConnectionAllowance {
public:
    using Receive = std::function<void(std::unique_ptr<PgAsyncConnection>)>;

    explicit PgConnectionAllowance(int connections) : m_left(qMax(0, connections)) {}

    // One more may be opened against the allowance.
    bool take();
    // One opened against the allowance was closed; the pools that wanted one may open one.
    void giveBack();
    int left() const { return m_left; }
    bool isWanted() const { return m_wantingCount > 0; }

    // On `context`'s thread, `receive` gets a connection another pool handed over, or `retry`
    // runs once one may be opened (at once if one already may). Meanwhile `reclaim` of every
    // holder with idle ones runs on its thread, to hand one over.
    void want(QObject *context, std::function<void()> retry, Receive receive);
    // `idle` counts the holder's idle connections opened against the allowance; it is raised
    // before the holder looks whether one is wanted, so that a want is never missed.
    void addHolder(QObject *context, const std::atomic<int> *idle, std::function<void()> reclaim);
    // Hands an idle connection opened against the allowance to the pool that has wanted one
    // longest, moving it to that pool's thread. Called on the connection's thread. False, and the
    // connection left where it is, when no pool wants one.
    bool handOver(std::unique_ptr<PgAsyncConnection> &connection);
    // Drops the callbacks of `context`, before it goes: a callback is posted under the lock, so
    // none reaches it afterwards from another thread.
    void forget(QObject *context);

private:
    struct Callback {
        QObject *context;   // kept until forget(): callbacks are posted under the lock
        std::function<void()> call;
    };
    struct Wanting {
        Callback retry;
        Receive receive;
    };
    struct Holder {
        Callback reclaim;
        const std::atomic<int> *idle;
    };
    static void post(const Callback &callback);   // with m_mutex held

    std::atomic<int> m_left;
    std::atomic<int> m_wantingCount{0};
    mutable QMutex m_mutex;
    std::deque<Wanting> m_wanting;
    std::vector<Holder> m_holders;
};

// The PgAsyncConnections of one thread and a queue of the batches waiting for one. `reserved`
// connections are always the pool's. While they are all busy, a batch gets a further
// connection from `shared`, rather than waiting behind another client's long statement. Such
// a connection goes to another pool as soon as that one wants it and it is idle here, and is
// closed once it has been idle for `idleMs` (kKeepIdle: never). Without one left, batches wait
// for whichever comes first. A connection is only ever closed by the pool when it broke, when it
// stayed idle as above, or when the pool goes.
class PgAsyncPool {
public:
    static constexpr int kKeepIdle = -1;

    PgAsyncPool(QByteArray conninfo, int reserved, std::shared_ptr<PgConnectionAllowance> shared = {},
                int idleMs = 10'000);
    ~PgAsyncPool();

    // Names a batch given to run(), for cancel().
    using BatchId = quint64;

    // Statements each new connection runs before it serves its first batch, so that its session
    // has made the plans the batches will use. What they answer is not a batch's: a failure is
    // logged and the connection serves all the same.
    void setSessionSetup(std::vector<PgStatement> statements) { m_setup = std::move(statements); }
    // Opens the reserved connections, and `shared` more from the allowance while any are left,
    // and sets each up; `ready` runs once all are ready or could not be opened.
    void openAhead(int shared, std::function<void()> ready);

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
    // A new connection: one of the reserved or (`mayBorrow`) a shared one; nullptr when none may
    // be opened. Throws PgError when one could not be opened.
    PgAsyncConnection *open(bool mayBorrow = true);
    PgAsyncConnection *takeIdle();
    // Opens connections for the waiting batches while there are any to open.
    void serveWaiting();
    // Runs the session setup on a new connection, then gives it its first batch.
    void setUp(PgAsyncConnection *connection, std::function<void()> then = {});
    void wantShared();
    void receive(std::unique_ptr<PgAsyncConnection> connection);
    void reclaimIdle();
    bool handOver(PgAsyncConnection *connection);
    void start(PgAsyncConnection *connection, Job job);
    void release(PgAsyncConnection *connection);
    void discard(PgAsyncConnection *connection);
    void removeIdle(PgAsyncConnection *connection);
    void closeLongIdle();
    bool isBorrowed(PgAsyncConnection *connection) const { return m_borrowedIdleSince.contains(connection); }

    QByteArray m_conninfo;
    int m_reserved;
    std::shared_ptr<PgConnectionAllowance> m_shared;
    int m_idleMs;
    std::vector<PgStatement> m_setup;
    QObject m_context;   // lives on the pool's thread: where the allowance calls back
    bool m_wanting = false;
    std::vector<std::unique_ptr<PgAsyncConnection>> m_connections;
    std::vector<PgAsyncConnection *> m_idle;
    std::atomic<int> m_idleBorrowed{0};   // of m_idle, the shared ones
    int m_settingUp = 0;   // new connections running the setup, each to take a waiting batch
    // The shared ones, each with when its idle spell began (invalid: busy).
    QHash<PgAsyncConnection *, QElapsedTimer> m_borrowedIdleSince;
    QTimer m_idleSweep;
    std::deque<Job> m_waiting;
    QHash<BatchId, PgAsyncConnection *> m_running;
    QSet<BatchId> m_abandoned;          // running, never to be answered; cancelled after the grace
    BatchId m_lastBatch = 0;
    int m_cancelGraceMs = 200;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
