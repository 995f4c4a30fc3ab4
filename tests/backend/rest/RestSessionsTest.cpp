// The REST interface's database sessions: opened and made ready before the server says it is,
// and kept. Many clients at once, more than there are connections, neither close a healthy
// session nor open another: the server of these cases has 4 workers and a pool of 4, so each
// worker owns one connection and two more go wherever they are wanted.
#include "BackendProcess.h"
#include "RawHttp.h"
#include "TestBackend.h"

#include <QUuid>
#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSessions = 4 + 2;

class RestSessions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        m_admin = TestBackend::admin();
        m_admin->execScript("CREATE FUNCTION " + m_pause + "() RETURNS int LANGUAGE sql AS 'SELECT 1 FROM pg_sleep(0.002)'");
        // The server's sessions carry a name of their own, so that the cases can tell them from
        // those of the suite's server and of other tests.
        m_server.emplace(QList<QPair<QString, QString>>{
            {"ZENTU_DB_URL", QString::fromUtf8(TestBackend::databaseUrl() + " application_name=" + m_name)},
            {"ZENTU_HTTP_WORKERS", "4"},
            {"ZENTU_DB_POOL_SIZE", "4"}});
        ASSERT_TRUE(m_server->start()) << m_server->output().toStdString();
    }

    void TearDown() override
    {
        if (!m_admin)
            return;
        m_server.reset();
        m_admin->execScript("DROP FUNCTION " + m_pause + "()");
    }

    // The server's sessions that meet `condition`, each as its process and the moment it began:
    // a session closed and opened again is another entry.
    std::set<std::string> sessions(const QByteArray &condition)
    {
        const PgResult rows = m_admin->exec(
            "SELECT pid || ' ' || backend_start FROM pg_stat_activity WHERE application_name = $1 AND " + condition,
            {m_name});
        std::set<std::string> found;
        for (int row = 0; row < rows.rows(); ++row)
            found.insert(rows.value(row, 0).toStdString());
        return found;
    }

    // `clients` clients at once, each on a connection of its own, each calling the pause
    // `calls` times; answers how many calls were not answered 200.
    int burst(int clients, int calls)
    {
        std::atomic<int> failed{0};
        std::vector<std::thread> threads;
        const QByteArray request = RawHttp::request("POST", "/rest/v1/rpc/" + m_pause, "{}");
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&] {
                RawHttp http(m_server->url());
                for (int i = 0; i < calls; ++i)
                    if (!http.send(request) || http.read(30000).status != 200)
                        ++failed;
            });
        for (std::thread &thread : threads)
            thread.join();
        return failed;
    }

    QByteArray m_name = "rest_sessions_" + QUuid::createUuid().toString(QUuid::Id128).left(10).toUtf8();
    QByteArray m_pause = "pool_pause_" + QUuid::createUuid().toString(QUuid::Id128).left(10).toUtf8();
    std::unique_ptr<PgConnection> m_admin;
    std::optional<BackendProcess> m_server;
};

} // namespace

// Once the server says it is ready, every connection of its pool is open and has made the
// document functions' plans, and nothing that making them wrote is left.
TEST_F(RestSessions, AreOpenAndWarmBeforeTheServerIsReady)
{
    EXPECT_EQ(sessions("query = 'SELECT zentu_rest.warm_session()' AND state = 'idle'").size(), size_t(kSessions));
    const QString said = m_server->output();
    EXPECT_FALSE(said.contains("setting up a database session failed")) << said.toStdString();
    EXPECT_EQ(m_admin->exec("SELECT count(*) FROM auth.users WHERE email LIKE 'warm.%@invalid'").value(0, 0), "0");
    EXPECT_EQ(m_admin->exec("SELECT count(*) FROM businesses WHERE name = 'Warm-up'").value(0, 0), "0");
}

// Clients beyond the pool, in bursts: the connections move between the workers as they are
// wanted, so the same sessions serve every call from the first to the last.
TEST_F(RestSessions, AreKeptUnderMoreClientsThanConnections)
{
    // The pool's sessions: those that made their plans at the start or served a call.
    const QByteArray pool = "(query = 'SELECT zentu_rest.warm_session()' OR strpos(query, '" + m_pause + "') > 0)";
    ASSERT_EQ(burst(24, 10), 0);
    const std::set<std::string> before = sessions(pool);
    ASSERT_EQ(before.size(), size_t(kSessions));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(burst(24, 20), 0);
        EXPECT_EQ(sessions(pool), before) << "a session was closed or another opened";
    }
}
