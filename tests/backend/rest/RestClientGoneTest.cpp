// A client that hangs up before its answer costs the server nothing more: its statement is
// cancelled, or never sent while it waits for a connection, and the connection serves the other
// clients at once. The server here has one worker and one database connection, so a statement
// left running for nobody would hold up every other request.
#include "BackendProcess.h"
#include "RawHttp.h"
#include "TestBackend.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

bool waitUntil(const std::function<bool()> &holds, int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!holds()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Row 1 of held_<s> is locked by the test while the cases run; linger_<s>() runs ten minutes.
class RestClientGone : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        m_admin = TestBackend::admin();
        m_admin->execScript(named(R"SQL(
CREATE TABLE held_S (id int PRIMARY KEY, v text NOT NULL);
ALTER TABLE held_S ENABLE ROW LEVEL SECURITY;
CREATE POLICY held_all ON held_S USING (true) WITH CHECK (true);
INSERT INTO held_S VALUES (1, 'kept'), (2, 'free');
CREATE FUNCTION linger_S() RETURNS int LANGUAGE sql AS 'SELECT 1 FROM pg_sleep(600)';
)SQL"));
        m_server.emplace(QList<QPair<QString, QString>>{{"ZENTU_HTTP_WORKERS", "1"},
                                                         {"ZENTU_DB_POOL_SIZE", "1"},
                                                         {"ZENTU_REST_STATEMENT_TIMEOUT_MS", "600000"}});
        ASSERT_TRUE(m_server->start()) << m_server->output().toStdString();
        m_holder = TestBackend::admin();
        m_holder->exec("BEGIN");
        m_holder->exec("SELECT v FROM " + named("held_S") + " WHERE id = 1 FOR UPDATE");
    }

    void TearDown() override
    {
        if (!m_admin)
            return;
        m_holder.reset();
        m_server.reset();
        // What the server left running when a case failed.
        m_admin->exec("SELECT pg_cancel_backend(pid) FROM pg_stat_activity WHERE pid <> pg_backend_pid() "
                      "AND state = 'active' AND strpos(query, $1) > 0",
                      {m_suffix});
        waitUntil([&] { return running() == 0; });
        m_admin->execScript("DROP FUNCTION " + named("linger_S") + "(); DROP TABLE " + named("held_S"));
    }

    QByteArray named(const QByteArray &text) const { return QByteArray(text).replace("_S", "_" + m_suffix); }
    // The statements of this test's objects that are running (or waiting on a lock).
    int running()
    {
        return m_admin->exec("SELECT count(*) FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND state = 'active' "
                             "AND strpos(query, $1) > 0",
                             {m_suffix})
            .value(0, 0)
            .toInt();
    }
    RawReply ask(const QByteArray &request)
    {
        RawHttp http(m_server->url());
        http.send(request);
        return http.read();
    }

    QByteArray m_suffix = QUuid::createUuid().toString(QUuid::Id128).left(10).toUtf8();
    std::unique_ptr<PgConnection> m_admin;
    std::unique_ptr<PgConnection> m_holder;
    std::optional<BackendProcess> m_server;
};

} // namespace

TEST_F(RestClientGone, ItsStatementIsCancelledAndTheConnectionServesOthers)
{
    const struct {
        const char *what;
        QByteArray request;
    } cases[] = {
        {"an update waiting on a row lock", RawHttp::request("PATCH", named("/rest/v1/held_S?id=eq.1"), R"({"v":"lost"})")},
        {"a call that runs long", RawHttp::request("POST", named("/rest/v1/rpc/linger_S"), "{}")},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.what);
        std::optional<RawHttp> hangsUp(std::in_place, m_server->url());
        ASSERT_TRUE(hangsUp->send(item.request));
        ASSERT_TRUE(waitUntil([&] { return running() == 1; })) << "the statement did not start";
        // Behind it, for the one connection: a request whose client hangs up first.
        std::optional<RawHttp> queued(std::in_place, m_server->url());
        ASSERT_TRUE(queued->send(RawHttp::request("PATCH", named("/rest/v1/held_S?id=eq.1"), R"({"v":"queued"})")));
        queued.reset();
        hangsUp.reset();

        EXPECT_TRUE(waitUntil([&] { return running() == 0; })) << "the statement ran on for nobody";
        const RawReply other = ask(RawHttp::request("GET", named("/rest/v1/held_S?id=eq.2&select=id,v")));
        EXPECT_EQ(other.status, 200) << "the connection was not given back";
        EXPECT_EQ(other.body, R"([{"id":2,"v":"free"}])");
    }

    // Neither the cancelled update nor the one dropped unsent changed the row.
    m_holder.reset();
    const RawReply row = ask(RawHttp::request("GET", named("/rest/v1/held_S?id=eq.1&select=v")));
    EXPECT_EQ(row.status, 200);
    EXPECT_EQ(row.body, R"([{"v":"kept"}])");
}
