// The asynchronous connection the REST interface runs its requests on: one batch of
// statements is one round trip and one transaction (all its effects or none), and a pool
// queues batches beyond its connections, replaces a connection that was lost and cancels the
// batches nobody awaits any more.
#include "PgAsyncPool.h"
#include "TestBackend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThread>
#include <QUuid>
#include <atomic>
#include <gtest/gtest.h>

namespace {

QCoreApplication &app()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "pg-pipeline-test";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    return *QCoreApplication::instance();
}

// Runs the event loop until `done` holds; false when the time runs out first.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    app();
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

struct Outcome {
    PgAsyncPool::BatchId batch = 0;
    bool arrived = false;
    std::vector<PgResult> results;
    std::optional<PgError> error;
};

std::shared_ptr<Outcome> runOn(PgAsyncPool &pool, std::vector<PgStatement> statements)
{
    auto outcome = std::make_shared<Outcome>();
    outcome->batch = pool.run(std::move(statements), [outcome](std::vector<PgResult> results, std::optional<PgError> error) {
        outcome->arrived = true;
        outcome->results = std::move(results);
        outcome->error = std::move(error);
    });
    return outcome;
}

} // namespace

TEST(PgPipeline, ABatchIsOneTransaction)
{
    ZENTU_REQUIRE_BACKEND();
    app();
    const QByteArray table = "pipeline_" + QUuid::createUuid().toString(QUuid::Id128).left(10).toUtf8();
    TestBackend::admin()->execScript("CREATE TABLE " + table + " (v text)");
    PgAsyncPool pool(TestBackend::databaseUrl(), 1);

    // A setting made local to the transaction is seen by the batch's next statement only.
    auto first = runOn(pool, {{"SELECT set_config('zentu.probe', $1, true)", {QByteArray("in-batch")}},
                              {"SELECT current_setting('zentu.probe', true)", {}}});
    ASSERT_TRUE(waitUntil([&] { return first->arrived; }));
    ASSERT_FALSE(first->error.has_value()) << first->error->message.toStdString();
    ASSERT_EQ(first->results.size(), 2u);
    EXPECT_EQ(first->results[1].value(0, 0), "in-batch");
    auto after = runOn(pool, {{"SELECT coalesce(current_setting('zentu.probe', true), '')", {}}});
    ASSERT_TRUE(waitUntil([&] { return after->arrived; }));
    EXPECT_EQ(after->results.at(0).value(0, 0), "");

    // A failing statement undoes the batch's earlier ones and stops the later ones.
    auto failing = runOn(pool, {{"INSERT INTO " + table + " VALUES ($1)", {QByteArray("undone")}},
                                {"SELECT 1 / 0", {}},
                                {"INSERT INTO " + table + " VALUES ('never')", {}}});
    ASSERT_TRUE(waitUntil([&] { return failing->arrived; }));
    ASSERT_TRUE(failing->error.has_value());
    EXPECT_EQ(failing->error->sqlState, "22012");
    auto kept = runOn(pool, {{"INSERT INTO " + table + " VALUES ('kept')", {}}, {"SELECT count(*) FROM " + table, {}}});
    ASSERT_TRUE(waitUntil([&] { return kept->arrived; }));
    ASSERT_FALSE(kept->error.has_value());
    EXPECT_EQ(kept->results.at(1).value(0, 0), "1");
    TestBackend::admin()->execScript("DROP TABLE " + table);
}

TEST(PgPipeline, APoolQueuesBeyondItsConnectionsAndReplacesALostOne)
{
    ZENTU_REQUIRE_BACKEND();
    app();
    PgAsyncPool pool(TestBackend::databaseUrl(), 2);
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (int i = 0; i < 20; ++i)
        outcomes.push_back(runOn(pool, {{"SELECT $1::int * 2, pg_backend_pid()", {QByteArray::number(i)}}}));
    ASSERT_TRUE(waitUntil([&] { return std::all_of(outcomes.begin(), outcomes.end(), [](auto &o) { return o->arrived; }); }));
    QSet<QByteArray> backends;
    for (int i = 0; i < 20; ++i) {
        ASSERT_FALSE(outcomes[i]->error.has_value());
        EXPECT_EQ(outcomes[i]->results.at(0).value(0, 0), QByteArray::number(i * 2));
        backends.insert(outcomes[i]->results.at(0).value(0, 1));
    }
    EXPECT_LE(backends.size(), 2);

    // Both connections are ended by the server: the next batches fail at most once each, then
    // new connections serve.
    for (const QByteArray &pid : backends)
        TestBackend::admin()->exec("SELECT pg_terminate_backend($1::int)", {pid});
    int failures = 0;
    bool served = false;
    for (int attempt = 0; attempt < 4 && !served; ++attempt) {
        auto outcome = runOn(pool, {{"SELECT 42", {}}});
        ASSERT_TRUE(waitUntil([&] { return outcome->arrived; }));
        if (outcome->error)
            ++failures;
        else
            served = outcome->results.at(0).value(0, 0) == "42";
    }
    EXPECT_TRUE(served);
    EXPECT_LE(failures, 2);
}

// Batches waiting for a pool's one connection when the database ends it, at a time when no new
// connection can be opened (here: its role may no longer log in), are each answered with why;
// once connections can be opened again, the pool serves.
TEST(PgPipeline, BatchesWaitingForALostConnectionAreAnsweredWhenNoneCanBeOpened)
{
    ZENTU_REQUIRE_BACKEND();
    app();
    const QByteArray role = "pipeline_role_" + QUuid::createUuid().toString(QUuid::Id128).left(10).toUtf8();
    const QByteArray lockKey = QByteArray::number(QRandomGenerator::global()->bounded(1 << 30));
    auto admin = TestBackend::admin();
    admin->execScript("CREATE ROLE " + role + " LOGIN");
    {
        PgAsyncPool pool(TestBackend::databaseUrl() + " user=" + role, 1);
        // The first batch holds the connection, waiting for a lock the test holds; two more queue.
        admin->exec("SELECT pg_advisory_lock($1::bigint)", {lockKey});
        const auto holding = runOn(pool, {{"SELECT pg_advisory_lock($1::bigint)", {lockKey}}});
        const auto second = runOn(pool, {{"SELECT 2", {}}});
        const auto third = runOn(pool, {{"SELECT 3", {}}});
        QByteArray pid;
        ASSERT_TRUE(waitUntil([&] {
            pid = admin->exec("SELECT coalesce(max(pid)::text, '') FROM pg_stat_activity WHERE usename = $1 AND wait_event_type = 'Lock'",
                              {role}).value(0, 0);
            return !pid.isEmpty();
        }));
        admin->exec("ALTER ROLE " + role + " NOLOGIN");
        admin->exec("SELECT pg_terminate_backend($1::int)", {pid});

        ASSERT_TRUE(waitUntil([&] { return holding->arrived && second->arrived && third->arrived; }))
            << "a batch was left waiting";
        EXPECT_TRUE(holding->error.has_value());
        EXPECT_TRUE(second->error.has_value());
        EXPECT_TRUE(third->error.has_value());

        admin->exec("ALTER ROLE " + role + " LOGIN");
        const auto after = runOn(pool, {{"SELECT 4", {}}});
        ASSERT_TRUE(waitUntil([&] { return after->arrived; }));
        ASSERT_FALSE(after->error.has_value()) << after->error->message.toStdString();
        EXPECT_EQ(after->results.at(0).value(0, 0), "4");
    }
    admin->exec("SELECT pg_advisory_unlock($1::bigint)", {lockKey});
    waitUntil([&] {
        return admin->exec("SELECT count(*) FROM pg_stat_activity WHERE usename = $1", {role}).value(0, 0) == "0";
    });
    admin->execScript("DROP ROLE " + role);
}

// Pools of connections logged in as a role of their own, whose sessions the test counts, and a
// lock the test holds so that batches can be kept running for as long as it needs.
class SharedPools : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        app();
        m_admin = TestBackend::admin();
        m_admin->execScript("CREATE ROLE " + m_role + " LOGIN");
        for (const QByteArray &key : {m_lockKey, m_otherKey})
            m_admin->exec("SELECT pg_advisory_lock($1::bigint)", {key});
    }
    void TearDown() override
    {
        if (!m_admin)
            return;
        openGates();
        waitUntil([&] { return sessions("true") == 0; });
        m_admin->execScript("DROP ROLE " + m_role);
    }

    QByteArray conninfo() const { return TestBackend::databaseUrl() + " user=" + m_role; }
    // A batch that runs until the gate opens; there are two gates.
    PgStatement gated(bool other = false) const
    {
        return {"SELECT pg_advisory_xact_lock_shared($1::bigint)", {other ? m_otherKey : m_lockKey}};
    }
    void openGate(bool other = false) { m_admin->exec("SELECT pg_advisory_unlock($1::bigint)", {other ? m_otherKey : m_lockKey}); }
    void openGates() { m_admin->exec("SELECT pg_advisory_unlock_all()"); }
    int sessions(const char *condition)
    {
        return m_admin->exec("SELECT count(*) FROM pg_stat_activity WHERE usename = $1 AND " + QByteArray(condition), {m_role})
            .value(0, 0)
            .toInt();
    }
    bool waitingAtTheGate(int count)
    {
        return waitUntil([&] { return sessions("wait_event_type = 'Lock'") == count; });
    }
    // A setting of the session, not of the transaction: a batch that made it and was not
    // rolled back leaves it behind on the connection.
    static PgStatement mark(const char *value) { return {"SELECT set_config('zentu.probe', $1, false)", {QByteArray(value)}}; }
    static PgStatement readMark() { return {"SELECT coalesce(current_setting('zentu.probe', true), '')", {}}; }

    std::unique_ptr<PgConnection> m_admin;
    QByteArray m_role = "pipeline_role_" + QUuid::createUuid().toString(QUuid::Id128).left(10).toUtf8();
    QByteArray m_lockKey = QByteArray::number(QRandomGenerator::global()->bounded(1 << 30));
    QByteArray m_otherKey = QByteArray::number((1 << 30) + QRandomGenerator::global()->bounded(1 << 30));
};

// Two pools sharing an allowance, as the REST interface's workers do. While a pool's own
// connection waits on a long statement, its next batches get shared connections instead of
// waiting behind it; the other pool keeps its own however much is borrowed; past the allowance
// batches wait for the pool's own; shared connections go back once idle.
TEST_F(SharedPools, APoolBorrowsWhileItsOwnAreBusyAndGivesBackWhenIdle)
{
    auto allowance = std::make_shared<PgConnectionAllowance>(2);
    PgAsyncPool busy(conninfo(), 1, allowance, 200);
    PgAsyncPool other(conninfo(), 1, allowance, 200);

    const auto first = runOn(busy, {gated()});
    ASSERT_TRUE(waitingAtTheGate(1));
    const auto quick = runOn(busy, {{"SELECT 'quick'", {}}});
    ASSERT_TRUE(waitUntil([&] { return quick->arrived; })) << "the batch waited behind the long one";
    ASSERT_FALSE(quick->error.has_value());
    EXPECT_EQ(allowance->left(), 1);

    const auto second = runOn(busy, {gated()});
    const auto third = runOn(busy, {gated()});
    ASSERT_TRUE(waitingAtTheGate(3));
    EXPECT_EQ(allowance->left(), 0);
    const auto queued = runOn(busy, {{"SELECT 'queued'", {}}});
    const auto elsewhere = runOn(other, {{"SELECT 'elsewhere'", {}}});
    ASSERT_TRUE(waitUntil([&] { return elsewhere->arrived; })) << "the other pool lost its own connection";
    EXPECT_FALSE(elsewhere->error.has_value());
    EXPECT_FALSE(queued->arrived) << "a connection beyond the allowance was opened";
    EXPECT_EQ(sessions("true"), 4);

    openGate();
    ASSERT_TRUE(waitUntil([&] { return first->arrived && second->arrived && third->arrived && queued->arrived; }));
    for (const auto &outcome : {first, second, third, queued})
        EXPECT_FALSE(outcome->error.has_value()) << outcome->error->message.toStdString();
    EXPECT_EQ(queued->results.at(0).value(0, 0), "queued");
    EXPECT_TRUE(waitUntil([&] { return allowance->left() == 2 && sessions("true") == 2; }))
        << allowance->left() << " left, " << sessions("true") << " sessions";
}

// A shared connection another pool holds idle goes back as soon as a pool wants one, not when
// its idle time is up; and one given back reaches a pool that had to wait for it.
TEST_F(SharedPools, AWantedConnectionIsNotKeptIdleElsewhere)
{
    auto allowance = std::make_shared<PgConnectionAllowance>(1);
    PgAsyncPool holder(conninfo(), 1, allowance, 3'600'000);
    PgAsyncPool wanting(conninfo(), 1, allowance, 3'600'000);

    const auto holderOwn = runOn(holder, {gated(true)});
    ASSERT_TRUE(waitingAtTheGate(1));
    const auto borrowed = runOn(holder, {{"SELECT 'borrowed'", {}}});
    ASSERT_TRUE(waitUntil([&] { return borrowed->arrived; }));
    ASSERT_EQ(allowance->left(), 0);

    const auto wantingOwn = runOn(wanting, {gated()});
    ASSERT_TRUE(waitingAtTheGate(2));
    const auto reclaimed = runOn(wanting, {{"SELECT 'reclaimed'", {}}});
    ASSERT_TRUE(waitUntil([&] { return reclaimed->arrived; })) << "the idle connection stayed with the other pool";
    EXPECT_FALSE(reclaimed->error.has_value());

    // Now the wanting pool holds the shared one, busy, and the holder's own stays busy: the
    // holder's next batch runs once the shared one is done, not when its own is.
    const auto held = runOn(wanting, {gated()});
    ASSERT_TRUE(waitingAtTheGate(3));
    const auto waits = runOn(holder, {{"SELECT 'waited'", {}}});
    EXPECT_EQ(sessions("true"), 3);
    openGate();
    ASSERT_TRUE(waitUntil([&] { return waits->arrived; })) << "the connection given back did not reach the pool that waited";
    EXPECT_FALSE(holderOwn->arrived);
    EXPECT_FALSE(waits->error.has_value());
}

// A pool on a thread of its own, as each REST worker's is. Batches are given to it from the
// test's thread; their outcomes are read there once arrived.
class PoolThread {
public:
    struct Outcome {
        std::atomic<bool> arrived{false};
        std::vector<PgResult> results;   // read once arrived
        std::optional<PgError> error;
    };

    PoolThread(const QByteArray &conninfo, std::shared_ptr<PgConnectionAllowance> shared)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        onThread([&] { m_pool = std::make_unique<PgAsyncPool>(conninfo, 1, shared, PgAsyncPool::kKeepIdle); });
    }
    ~PoolThread()
    {
        onThread([&] { m_pool.reset(); });
        m_thread.quit();
        m_thread.wait();
    }

    std::shared_ptr<Outcome> run(std::vector<PgStatement> statements)
    {
        auto outcome = std::make_shared<Outcome>();
        QMetaObject::invokeMethod(&m_context, [this, outcome, statements = std::move(statements)] {
            m_pool->run(statements, [outcome](std::vector<PgResult> results, std::optional<PgError> error) {
                outcome->results = std::move(results);
                outcome->error = std::move(error);
                outcome->arrived = true;
            });
        }, Qt::QueuedConnection);
        return outcome;
    }

private:
    void onThread(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    QObject m_context;
    std::unique_ptr<PgAsyncPool> m_pool;
};

// A shared connection another pool wants moves to that pool's thread as it is: the same
// session, with what it was set to, serves there, and back again; none is closed or opened.
TEST_F(SharedPools, AWantedConnectionMovesToTheOtherThreadWithItsSession)
{
    auto allowance = std::make_shared<PgConnectionAllowance>(1);
    PoolThread first(conninfo(), allowance);
    PoolThread second(conninfo(), allowance);
    const PgStatement backend{"SELECT pg_backend_pid()::text", {}};
    const auto answered = [](const std::shared_ptr<PoolThread::Outcome> &outcome) {
        return waitUntil([&] { return outcome->arrived.load(); });
    };

    const auto firstOwn = first.run({gated(true)});
    ASSERT_TRUE(waitingAtTheGate(1));
    const auto borrowed = first.run({mark("moved"), backend});
    ASSERT_TRUE(answered(borrowed));
    ASSERT_FALSE(borrowed->error.has_value()) << borrowed->error->message.toStdString();
    const QByteArray shared = borrowed->results.at(1).value(0, 0);

    const auto secondOwn = second.run({gated()});
    ASSERT_TRUE(waitingAtTheGate(2));
    const auto there = second.run({readMark(), backend});
    ASSERT_TRUE(answered(there)) << "the idle connection stayed with the other pool";
    ASSERT_FALSE(there->error.has_value()) << there->error->message.toStdString();
    EXPECT_EQ(there->results.at(1).value(0, 0), shared) << "another session was opened";
    EXPECT_EQ(there->results.at(0).value(0, 0), "moved");

    const auto back = first.run({backend});
    ASSERT_TRUE(answered(back));
    ASSERT_FALSE(back->error.has_value()) << back->error->message.toStdString();
    EXPECT_EQ(back->results.at(0).value(0, 0), shared);
    EXPECT_EQ(sessions("true"), 3);

    openGates();
    EXPECT_TRUE(answered(firstOwn) && answered(secondOwn));
}

// Batches whose answer nobody awaits any more (their client has gone), on a pool of one
// connection, behind the gates above.
class CancelledBatches : public SharedPools {};

// A running batch stops at once, undone, and is never answered; its connection serves the next
// batch while the gate it waited at is still shut.
TEST_F(CancelledBatches, ARunningBatchStopsAndItsConnectionServesTheNext)
{
    PgAsyncPool pool(conninfo(), 1);
    const auto cancelled = runOn(pool, {mark("cancelled"), gated()});
    ASSERT_TRUE(waitingAtTheGate(1));
    const auto next = runOn(pool, {readMark()});
    pool.cancel(cancelled->batch);

    ASSERT_TRUE(waitUntil([&] { return next->arrived; })) << "the connection stayed with the cancelled batch";
    ASSERT_FALSE(next->error.has_value()) << next->error->message.toStdString();
    EXPECT_EQ(next->results.at(0).value(0, 0), "") << "the cancelled batch's transaction was not rolled back";
    EXPECT_EQ(sessions("wait_event_type = 'Lock'"), 0);
    EXPECT_EQ(sessions("true"), 1);
    EXPECT_FALSE(cancelled->arrived);
}

// A batch still waiting for a connection is dropped: it never reaches the database.
TEST_F(CancelledBatches, AWaitingBatchIsDroppedUnsent)
{
    PgAsyncPool pool(conninfo(), 1);
    const auto holding = runOn(pool, {gated()});
    ASSERT_TRUE(waitingAtTheGate(1));
    const auto dropped = runOn(pool, {mark("dropped")});
    const auto next = runOn(pool, {readMark()});
    pool.cancel(dropped->batch);
    openGate();

    ASSERT_TRUE(waitUntil([&] { return holding->arrived && next->arrived; }));
    ASSERT_FALSE(next->error.has_value()) << next->error->message.toStdString();
    EXPECT_EQ(next->results.at(0).value(0, 0), "") << "the dropped batch ran";
    EXPECT_FALSE(holding->error.has_value());
    EXPECT_FALSE(dropped->arrived);
}

// A cancel that lands as its batch ends, or after, never stops the batch the connection runs
// next. The cancels land at varying moments of short batches, sent without the usual grace.
TEST_F(CancelledBatches, ACancelNeverReachesTheNextBatch)
{
    PgAsyncPool pool(conninfo(), 1);
    pool.setCancelGrace(0);
    for (int round = 0; round < 60; ++round) {
        const auto cancelled = runOn(pool, {{"SELECT pg_sleep($1::float8 / 1000)", {QByteArray::number(round % 4)}}});
        const QDeadlineTimer moment(round % 5);
        while (!moment.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        pool.cancel(cancelled->batch);
        const auto next = runOn(pool, {{"SELECT 'next' FROM pg_sleep(0.005)", {}}});
        ASSERT_TRUE(waitUntil([&] { return next->arrived; }));
        ASSERT_FALSE(next->error.has_value()) << "round " << round << ": " << next->error->message.toStdString();
        EXPECT_EQ(next->results.at(0).value(0, 0), "next");
    }
}

TEST(PgPipeline, PreparedStatementsStayCorrectWhenEvictedOrTheirObjectsRedefined)
{
    ZENTU_REQUIRE_BACKEND();
    app();
    const QByteArray function = "pipeline_fn_" + QUuid::createUuid().toString(QUuid::Id128).left(10).toUtf8();
    auto admin = TestBackend::admin();
    admin->execScript("CREATE FUNCTION " + function + "(x int) RETURNS int LANGUAGE sql AS 'SELECT x + 1'");
    PgAsyncPool pool(TestBackend::databaseUrl(), 1);
    auto call = [&] {
        auto outcome = runOn(pool, {{"SELECT " + function + "($1::int)", {QByteArray("1")}}});
        EXPECT_TRUE(waitUntil([&] { return outcome->arrived; }));
        return outcome->error ? "error " + outcome->error->sqlState : outcome->results.at(0).value(0, 0);
    };
    EXPECT_EQ(call(), "2");
    admin->execScript("CREATE OR REPLACE FUNCTION " + function + "(x int) RETURNS int LANGUAGE sql AS 'SELECT x + 10'");
    EXPECT_EQ(call(), "11");

    // More distinct texts than the connection keeps: each still answers its own value.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < PgAsyncConnection::kPreparedLimit + 10; ++i) {
            auto outcome = runOn(pool, {{"SELECT " + QByteArray::number(i) + " + $1::int", {QByteArray("0")}}});
            ASSERT_TRUE(waitUntil([&] { return outcome->arrived; }));
            ASSERT_FALSE(outcome->error.has_value()) << outcome->error->message.toStdString();
            ASSERT_EQ(outcome->results.at(0).value(0, 0), QByteArray::number(i));
        }
    }
    EXPECT_EQ(call(), "11");

    // One batch that repeats a new text, and one with more new texts than the connection keeps:
    // every statement answers, each text is prepared once, and the session keeps no more than
    // the limit once the next batch has made room.
    auto runBatch = [&](int count, bool sameText) {
        std::vector<PgStatement> batch;
        for (int i = 0; i < count; ++i)
            batch.push_back({"SELECT " + QByteArray::number(sameText ? 7000 : 7000 + i) + " + $1::int", {QByteArray::number(sameText ? i : 0)}});
        auto outcome = runOn(pool, std::move(batch));
        EXPECT_TRUE(waitUntil([&] { return outcome->arrived; }));
        EXPECT_FALSE(outcome->error.has_value()) << (outcome->error ? outcome->error->message.toStdString() : "");
        if (outcome->error || int(outcome->results.size()) != count)
            return false;
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(outcome->results.at(i).value(0, 0), QByteArray::number(7000 + i));
        return true;
    };
    auto preparedInSession = [&](const QByteArray &what) {
        auto outcome = runOn(pool, {{"SELECT " + what + " FROM pg_prepared_statements WHERE $1::int = 0", {QByteArray("0")}}});
        EXPECT_TRUE(waitUntil([&] { return outcome->arrived; }));
        return outcome->error ? -1 : outcome->results.at(0).value(0, 0).toInt();
    };
    ASSERT_TRUE(runBatch(3, true));
    EXPECT_EQ(preparedInSession("count(*) - count(DISTINCT statement)"), 0);
    ASSERT_TRUE(runBatch(PgAsyncConnection::kPreparedLimit + 20, false));
    EXPECT_LE(preparedInSession("count(*)"), PgAsyncConnection::kPreparedLimit);
    EXPECT_EQ(preparedInSession("count(*) - count(DISTINCT statement)"), 0);
    EXPECT_EQ(call(), "11");
    admin->execScript("DROP FUNCTION " + function + "(int)");
}

// The blocking connection's one-trip statements (the app interface's calls): one transaction,
// settings local to it, and after a failure the connection is idle and usable again.
TEST(PgPipeline, OneTripOnTheBlockingConnectionIsOneTransaction)
{
    ZENTU_REQUIRE_BACKEND();
    const QByteArray table = "one_trip_" + QUuid::createUuid().toString(QUuid::Id128).left(10).toUtf8();
    TestBackend::admin()->execScript("CREATE TABLE " + table + " (v text)");
    PgConnection connection(TestBackend::databaseUrl());

    const std::vector<PgResult> results = connection.execInOneTrip(
        {{"SELECT set_config('zentu.probe', $1, true)", {QByteArray("in-trip")}},
         {"INSERT INTO " + table + " VALUES (current_setting('zentu.probe')) RETURNING v", {}}});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].value(0, 0), "in-trip");
    EXPECT_EQ(connection.exec("SELECT coalesce(current_setting('zentu.probe', true), '')").value(0, 0), "");
    EXPECT_TRUE(connection.isHealthy());

    try {
        connection.execInOneTrip({{"INSERT INTO " + table + " VALUES ($1)", {QByteArray("undone")}},
                                  {"SELECT 1 / 0", {}},
                                  {"INSERT INTO " + table + " VALUES ('never')", {}}});
        ADD_FAILURE() << "a division by zero went through";
    } catch (const PgError &error) {
        EXPECT_EQ(error.sqlState, "22012");
    }
    EXPECT_TRUE(connection.isHealthy());
    EXPECT_EQ(connection.exec("SELECT string_agg(v, ',' ORDER BY v) FROM " + table).value(0, 0), "in-trip");
    TestBackend::admin()->execScript("DROP TABLE " + table);
}
