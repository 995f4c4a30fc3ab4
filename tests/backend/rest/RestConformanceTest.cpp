// Features an app written for the hosted interface relies on: JSON paths, embedded counts,
// spread relations, CSV answers, defaults for missing keys, the refusal of unfiltered
// writes, and the statuses a function's own refusals choose.
#include "RestFixture.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using Query = QList<QPair<QString, QString>>;

namespace {

// Parsing and writing again drops whitespace, sorts the keys of each object and evens out numbers
// such as 21.00, so only content and the order of array elements are compared.
QByteArray compact(const TestReply &reply)
{
    return QJsonDocument::fromJson(reply.body).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(RestConformance, ReadsJsonPathsCountsAndSpreadRelations)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    // A count beside other columns groups by them: thirty items in three categories give 10 each,
    // and a part's label with count gives 1 per label. "->" keeps the JSON value, so gt.28
    // compares as a number, while "->>" gives text. A spread lifts the related row's columns into
    // its parent; without "!inner" a filter on the relation leaves the parent with nulls, and with
    // it the parent is dropped.
    const struct {
        QString table;
        Query query;
        QByteArray expected;   // compact JSON; "P" stands for the parts table's name
    } cases[] = {
        {w.shop, {{"select", "id,details->n,as_text:details->>n"}, {"details->n", "gt.28"}, {"order", "details->n.desc"}},
         R"([{"as_text":"30","id":30,"n":30},{"as_text":"29","id":29,"n":29}])"},
        {w.shop, {{"select", "id"}, {"details->>n", "eq.7"}}, R"([{"id":7}])"},
        {w.shop, {{"select", "id"}, {"or", "(details->n.eq.2,details->>n.eq.3)"}, {"order", "id"}}, R"([{"id":2},{"id":3}])"},
        {w.shop, {{"select", "n:details->n::int"}, {"id", "eq.4"}}, R"([{"n":4}])"},
        {w.shop, {{"select", "id,P(count)"}, {"id", "lte.3"}, {"order", "id"}},
         R"([{"P":[{"count":3}],"id":1},{"P":[{"count":1}],"id":2},{"P":[{"count":0}],"id":3}])"},
        {w.shop, {{"select", "id,P(label,count)"}, {"id", "eq.1"}, {"P.order", "label"}},
         R"([{"P":[{"count":1,"label":"box"},{"count":1,"label":"lid"},{"count":1,"label":"seal"}],"id":1}])"},
        {w.shop, {{"select", "count"}, {"category", "eq.tea"}}, R"([{"count":10}])"},
        {w.shop, {{"select", "category,n:count"}, {"order", "category"}},
         R"([{"category":"coffee","n":10},{"category":"spice","n":10},{"category":"tea","n":10}])"},
        {w.parts, {{"select", "label,...S(item:name,price)"}, {"id", "eq.4"}}, R"([{"item":"Item 02","label":"lid","price":21.00}])"},
        {w.parts, {{"select", "id,...S!inner(name)"}, {"S.name", "eq.Item 02"}}, R"([{"id":4,"name":"Item 02"}])"},
        {w.parts, {{"select", "id,...S(name)"}, {"S.name", "eq.Item 02"}, {"order", "id"}},
         R"([{"id":1,"name":null},{"id":2,"name":null},{"id":3,"name":null},{"id":4,"name":"Item 02"}])"},
    };
    for (const auto &item : cases) {
        // A copy, since the cases are const and the placeholders are filled in place.
        Query query = item.query;
        for (auto &[key, value] : query) {
            // In a key every capital P or S is replaced, so a key can use those letters only as
            // placeholders.
            key.replace("P", w.parts).replace("S", w.shop);
            // Values also hold names and filter text, so here a letter counts only right before
            // "(" or "!".
            value.replace("P(", w.parts + "(").replace("S(", w.shop + "(").replace("S!", w.shop + "!");
        }
        const QString path = restPath(item.table, query);
        SCOPED_TRACE(path.toStdString());
        const TestReply reply = TestHttp().get(path);
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        QByteArray expected = item.expected;
        // Only the quoted key is renamed. The real name may sort elsewhere among the keys than "P"
        // does, which is why the expected text is parsed and written again below.
        expected.replace("\"P\"", ('"' + w.parts + '"').toUtf8());
        EXPECT_EQ(compact(reply), QJsonDocument::fromJson(expected).toJson(QJsonDocument::Compact));
    }
}

TEST(RestConformance, AnswersCsvWhenAsked)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    TestHttp http;
    http.header("Accept", "text/csv");
    const TestReply reply = http.get(restPath(w.shop, {{"select", "id,name,price,stock"}, {"id", "in.(3,5,6,8)"}, {"order", "id"}}));
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_TRUE(reply.header("Content-Type").startsWith("text/csv"));
    // Text with spaces, commas or quotes is quoted and inner quotes are doubled. Item 5 has no
    // stock, which shows as an empty last field, and prices keep both decimals. No line break
    // follows the last row.
    EXPECT_EQ(reply.body, "id,name,price,stock\n"
                          "3,\"Tea, green (loose)\",31.50,3\n"
                          "5,\"Item 05\",52.50,\n"
                          "6,\"Chai \"\"masala\"\"\",63.00,6\n"
                          "8,\"Pepper + salt\",84.00,8");

    const TestReply none = http.get(restPath(w.shop, {{"select", "id,name"}, {"id", "gt.100"}}));
    // With no rows the header line still comes, so a reader learns the columns.
    EXPECT_EQ(none.body, "id,name");
    // The rows above cost 10.50 times their id. On that scale item 29 costs 304.50 and item 30
    // costs 315, so a minimum of 310 leaves one row.
    const TestReply called = http.post("/rest/v1/rpc/" + w.fn("priced") + "?select=id", R"({"min_price":310})");
    EXPECT_EQ(called.body, "id\n30");
}

TEST(RestConformance, InsertsTakeColumnDefaultsForMissingKeysWhenAsked)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    // "columns" names what is written, whether or not a row has the key. "order" sorts the
    // returned rows, so they can be compared as text.
    const QString path = restPath(w.notes, {{"columns", "title,status,rank"}, {"select", "title,status,rank"}, {"order", "title"}});
    const QByteArray rows = R"([{"title":"md-1"},{"title":"md-2","status":"closed","rank":null}])";

    const TestReply defaults = TestHttp(w.tokenA).header("Prefer", "return=representation,missing=default").post(path, rows);
    ASSERT_EQ(defaults.status, 201) << defaults.body.toStdString();
    // md-1 lacks a status and gets "open" from the column's default. md-2 gives its own status,
    // and its null rank is kept.
    EXPECT_EQ(compact(defaults), R"([{"rank":null,"status":"open","title":"md-1"},{"rank":null,"status":"closed","title":"md-2"}])");

    // Without it a missing key is written as null, which this column refuses.
    const TestReply nulls = TestHttp(w.tokenA).header("Prefer", "return=representation").post(path, rows);
    EXPECT_EQ(nulls.status, 400);
    // 23502 is PostgreSQL's not-null violation. It comes from md-1, the row without a status, and
    // refuses both rows, as they are one insert.
    EXPECT_EQ(jsonObject(nulls).value("code").toString(), "23502");

    // A key given as null stays null, default or not.
    const TestReply explicitNull = TestHttp(w.tokenA).header("Prefer", "missing=default")
                                       .post(restPath(w.notes, {{"columns", "title,status"}}), R"([{"title":"md-3","status":null}])");
    EXPECT_EQ(explicitNull.status, 400);
    EXPECT_EQ(jsonObject(explicitNull).value("code").toString(), "23502");
}

TEST(RestConformance, RefusesUpdatesAndDeletesWithoutAFilter)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    // A row for the refused writes to hit: had either gone through, no note with this title would
    // be left.
    TestHttp(w.tokenA).post(restPath(w.notes), R"({"title":"unfiltered-canary"})");
    const struct {
        QByteArray method;
        QByteArray body;
        const char *message;
    } cases[] = {
        {"PATCH", R"({"title":"everything"})", "UPDATE requires a WHERE clause"},
        {"DELETE", {}, "DELETE requires a WHERE clause"},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.method.toStdString());
        // The query string isn't empty, but "select" only picks columns to return, so the write
        // still counts as unfiltered.
        const TestReply reply = TestHttp(w.tokenA).request(item.method, restPath(w.notes, {{"select", "id"}}), item.body);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(jsonObject(reply).value("code").toString(), "21000");
        EXPECT_EQ(jsonObject(reply).value("message").toString(), item.message);
    }
    const TestReply left = TestHttp(w.tokenA).get(restPath(w.notes, {{"title", "eq.unfiltered-canary"}}));
    // Exactly one is expected, so no other test may leave this user a note with the same title.
    EXPECT_EQ(jsonArray(left).size(), 1);
}

TEST(RestConformance, FunctionsChooseTheStatusOfTheirRefusals)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    // The first two are refusals with a status of their own, 404 and 402. The third raises 'PGRST'
    // with text that isn't valid JSON and gets 500. The last is an ordinary SQL error: its code
    // 21000 is the one unfiltered writes get with 400, yet here the status is 500, so the code
    // alone doesn't decide it.
    const struct {
        QString function;
        int status;
        const char *code;
        const char *message;
    } cases[] = {
        {w.fn("not_found"), 404, "P0002", "Customer not found"},
        {w.fn("pay"), 402, "PAY1", "Payment Required"},
        {w.fn("bad_raise"), 500, "PGRST121", "Could not parse JSON in the RAISE SQLSTATE 'PGRST' error"},
        {w.fn("two_rows"), 500, "21000", "more than one row returned by a subquery used as an expression"},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.function.toStdString());
        const TestReply reply = TestHttp().post("/rest/v1/rpc/" + item.function, "{}");
        EXPECT_EQ(reply.status, item.status) << reply.body.toStdString();
        EXPECT_EQ(jsonObject(reply).value("code").toString(), item.code);
        EXPECT_EQ(jsonObject(reply).value("message").toString(), item.message);
    }
    // Called again for what the table doesn't compare: a refusal can also set response headers and
    // details.
    const TestReply paid = TestHttp().post("/rest/v1/rpc/" + w.fn("pay"), "{}");
    EXPECT_EQ(paid.header("X-Powered-By"), "Zentu");
    EXPECT_EQ(jsonObject(paid).value("details").toString(), "Quota exceeded");
}
