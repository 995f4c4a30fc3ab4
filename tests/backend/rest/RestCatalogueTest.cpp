// Tables, columns, keys and functions made or changed while the server runs are served at
// once, without a restart (fixtures and later migrations do this).
#include "RestFixture.h"

#include <QUuid>
#include <gtest/gtest.h>

// Each step changes the schema over a separate admin connection and then asks over HTTP with no
// wait or retry, so a catalogue that refreshed late would fail here.
TEST(RestCatalogue, SeesObjectsMadeAndChangedWhileRunning)
{
    ZENTU_REQUIRE_BACKEND();
    // Id128 has only hex digits, without braces or dashes, so its first ten can go into an
    // unquoted SQL name.
    const QString s = QUuid::createUuid().toString(QUuid::Id128).left(10);
    const QString table = "late_" + s, child = "late_child_" + s, function = "late_fn_" + s;
    auto db = TestBackend::admin();
    // Takes the text by value because it edits it. Every capital "_S" becomes the suffix, so
    // late_child_S turns into late_child_ and the ten digits; the SQL can't use "_S" for anything
    // else.
    auto ddl = [&](QString sql) {
        sql.replace("_S", "_" + s);
        db->execScript(sql.toUtf8());
    };
    auto body = [](const TestReply &reply) { return reply.body; };

    // Asked for before it exists, then made: the next request sees it.
    EXPECT_EQ(TestHttp().get(restPath(table)).status, 404);
    // With row level security on and no policy, the client without a token would read no rows.
    ddl("CREATE TABLE late_S (id int PRIMARY KEY, v text); ALTER TABLE late_S ENABLE ROW LEVEL SECURITY;"
        "CREATE POLICY r ON late_S FOR SELECT USING (true); INSERT INTO late_S VALUES (1, 'one');");
    EXPECT_EQ(body(TestHttp().get(restPath(table, {{"select", "v"}}))), R"([{"v":"one"}])");

    ddl("ALTER TABLE late_S ADD COLUMN w int DEFAULT 5");
    EXPECT_EQ(body(TestHttp().get(restPath(table, {{"select", "w"}}))), R"([{"w":5}])");

    ddl("ALTER TABLE late_S RENAME COLUMN v TO v2");
    EXPECT_EQ(body(TestHttp().get(restPath(table, {{"select", "v2"}}))), R"([{"v2":"one"}])");
    // The old name must stop working too, not just the new one start.
    EXPECT_EQ(TestHttp().get(restPath(table, {{"select", "v"}})).status, 400);

    ddl("CREATE TABLE late_child_S (id int PRIMARY KEY, late_id int); ALTER TABLE late_child_S ENABLE ROW LEVEL SECURITY;"
        "CREATE POLICY r ON late_child_S FOR SELECT USING (true); INSERT INTO late_child_S VALUES (7, 1);");
    // The column late_id alone doesn't relate the tables; the embed works only once the foreign
    // key exists.
    EXPECT_EQ(TestHttp().get(restPath(table, {{"select", "id," + child + "(id)"}})).status, 400);
    ddl("ALTER TABLE late_child_S ADD FOREIGN KEY (late_id) REFERENCES late_S(id)");
    // The key is on the child's side, so one parent can have many children and they come as an
    // array.
    EXPECT_EQ(body(TestHttp().get(restPath(table, {{"select", "id," + child + "(id)"}}))),
              QStringLiteral(R"([{"id":1,"%1":[{"id":7}]}])").arg(child).toUtf8());

    const QString call = "/rest/v1/rpc/" + function;
    EXPECT_EQ(TestHttp().post(call, R"({"x":2})").status, 404);
    ddl("CREATE FUNCTION late_fn_S(x int) RETURNS int LANGUAGE sql AS 'SELECT x * 2'");
    EXPECT_EQ(body(TestHttp().post(call, R"({"x":2})")), "4");
    // Same signature, new body: 2 * 3 is 6, where the old body would still give 4.
    ddl("CREATE OR REPLACE FUNCTION late_fn_S(x int) RETURNS int LANGUAGE sql AS 'SELECT x * 3'");
    EXPECT_EQ(body(TestHttp().post(call, R"({"x":2})")), "6");
    // Redefined with another kind of result: answered in the new shape at once.
    ddl("DROP FUNCTION late_fn_S(int); CREATE FUNCTION late_fn_S(x int) RETURNS SETOF int LANGUAGE sql AS 'SELECT generate_series(1, x)'");
    // PostgreSQL doesn't let CREATE OR REPLACE change a return type, hence the drop. The set is
    // answered as an array.
    EXPECT_EQ(QJsonDocument::fromJson(body(TestHttp().post(call, R"({"x":2})"))).array(), QJsonArray({1, 2}));
    // Without the drop this would be an overload beside the old function. The answer 7 shows y was
    // passed on, as its default would give 3.
    ddl("DROP FUNCTION late_fn_S(int); CREATE FUNCTION late_fn_S(x int, y int DEFAULT 1) RETURNS int LANGUAGE sql AS 'SELECT x + y'");
    EXPECT_EQ(body(TestHttp().post(call, R"({"x":2,"y":5})")), "7");

    // The child goes first, because its foreign key would block dropping the table it refers to.
    ddl("DROP TABLE late_child_S; DROP TABLE late_S");
    const TestReply gone = TestHttp().get(restPath(table));
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(jsonObject(gone).value("code").toString(), "PGRST205");
}
