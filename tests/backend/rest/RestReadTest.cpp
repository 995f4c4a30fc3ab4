// Reading tables over HTTP: filters, logic trees, order, paging, counts, select lists,
// embedding and single objects, each as a table of cases over the public shop fixture.
#include "RestFixture.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using Query = QList<QPair<QString, QString>>;

namespace {

// Both ends are included: range(5, 30, 5) gives 5, 10, 15, 20, 25, 30. The step must be positive,
// or the loop would not end; a start beyond the end gives an empty list.
QList<int> range(int from, int to, int step = 1)
{
    QList<int> list;
    for (int i = from; i <= to; i += step)
        list << i;
    return list;
}

} // namespace

TEST(RestRead, FiltersSelectTheRightRows)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    // The fixture has ids 1 to 30. Stock is null on multiples of 5, active is false on multiples
    // of 4, and tea is every third id. Items 3, 6 and 8 have names of their own, so the pattern
    // for Item 01 to 04 finds 1, 2 and 4.
    const struct {
        Query query;
        // Several parameters are joined by AND, two or trees included: (id below 3, or 29, 30) and
        // (2 or 30) leaves 2 and 30. A negated tree is turned round as a whole, so not.or of
        // "above 2" and "below 1" gives 1 and 2.
        QList<int> expected;
    } cases[] = {
        {{{"id", "eq.5"}}, {5}},
        {{{"id", "neq.1"}, {"id", "lte.3"}}, {2, 3}},
        {{{"id", "gt.28"}}, {29, 30}},
        {{{"id", "gte.29"}}, {29, 30}},
        {{{"id", "lt.3"}}, {1, 2}},
        {{{"name", "like.Item 1*"}}, range(10, 19)},
        {{{"name", "ilike.*GREEN*"}}, {3}},
        {{{"name", "match.^Item 0[1-4]$"}}, {1, 2, 4}},
        {{{"name", "eq.Pepper + salt"}}, {8}},
        {{{"id", "in.(4,7,99)"}}, {4, 7}},
        {{{"name", "in.(\"Tea, green (loose)\",\"Chai \\\"masala\\\"\")"}}, {3, 6}},
        {{{"id", "not.in.(1,2,3)"}, {"id", "lt.6"}}, {4, 5}},
        {{{"id", "in.()"}}, {}},
        {{{"stock", "is.null"}}, range(5, 30, 5)},
        {{{"stock", "not.is.null"}, {"id", "lte.6"}}, {1, 2, 3, 4, 6}},
        {{{"active", "is.false"}}, range(4, 28, 4)},
        {{{"stock", "gte.28"}}, {28, 29}},
        {{{"category", "eq.tea"}, {"id", "lte.9"}}, {3, 6, 9}},
        {{{"price", "gt.300"}}, {29, 30}},
        {{{"made_on", "gte.2024-01-29"}}, {28, 29, 30}},
        {{{"tags", "cs.{t0}"}, {"id", "lte.4"}}, {2, 4}},
        {{{"id", "isdistinct.1"}, {"id", "lt.3"}}, {2}},
        {{{"or", "(id.eq.1,id.eq.30)"}}, {1, 30}},
        {{{"or", "(name.eq.\"Tea, green (loose)\",name.eq.\"Chai \\\"masala\\\"\")"}}, {3, 6}},
        {{{"or", "(category.eq.tea,and(id.gt.25,category.eq.spice))"}}, {3, 6, 9, 12, 15, 18, 21, 24, 26, 27, 29, 30}},
        {{{"or", "(id.lt.3,id.in.(29,30))"}, {"or", "(id.eq.2,id.eq.30)"}}, {2, 30}},
        {{{"not.or", "(id.gt.2,id.lt.1)"}}, {1, 2}},
        {{{"and", "(id.gte.3,id.lte.4)"}}, {3, 4}},
        {{{"or", "(stock.is.null,id.not.gt.2)"}}, {1, 2, 5, 10, 15, 20, 25, 30}},
    };
    for (const auto &item : cases) {
        // The case is const, so its query is copied before the common parameters are added. The
        // order by id makes the comparison with a plain list reliable.
        Query query = item.query;
        query << QPair<QString, QString>("select", "id") << QPair<QString, QString>("order", "id");
        const QString path = restPath(w.shop, query);
        SCOPED_TRACE(path.toStdString());
        const TestReply reply = TestHttp().get(path);
        // A refused request has no list of rows to read, so the test stops here and shows the
        // body.
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        EXPECT_EQ(ids(reply), item.expected);
    }
}

TEST(RestRead, OrdersRows)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    // Stock is null on 5, 10, 15 and so on, which lets the first three rows show where nulls go.
    // In the last case the category that sorts first holds 28, 25 and 22, and the second key
    // orders the rows within it.
    const struct {
        QString order;
        QList<int> expected;
    } cases[] = {
        {"id.desc", {30, 29, 28}},
        {"stock.desc.nullslast", {29, 28, 27}},
        {"stock.desc,id.asc", {5, 10, 15}},          // descending puts nulls first
        {"stock.asc.nullsfirst,id", {5, 10, 15}},
        {"stock.asc,id", {1, 2, 3}},
        {"category,id.desc", {28, 25, 22}},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.order.toStdString());
        // Three rows are enough to tell the orders apart; the limit applies after sorting, so they
        // are the head of the full result.
        const TestReply reply = TestHttp().get(restPath(w.shop, {{"select", "id"}, {"order", item.order}, {"limit", "3"}}));
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        EXPECT_EQ(ids(reply), item.expected);
    }
}

TEST(RestRead, PagesAndCountsLikeTheHostedInterface)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    // Content-Range counts from zero and includes its end, while ids start at 1: offset 10 with
    // limit 5 gives 10-14/30 and ids 11 to 15. A page that is less than a known total answers 206;
    // without a count the total is a star and the status stays 200.
    const struct {
        Query query;
        QByteArray range;      // Range header
        bool count;
        int status;
        QByteArray contentRange;
        // An empty page has no first and last row, so its range is a star. With a total of 0 that
        // is still the whole result and answers 200, but with a total of 30 it is a part and
        // answers 206.
        QList<int> expected;
    } cases[] = {
        {{{"limit", "5"}, {"offset", "10"}}, {}, true, 206, "10-14/30", range(11, 15)},
        {{}, "0-9", true, 206, "0-9/30", range(1, 10)},
        {{}, "25-", true, 206, "25-29/30", range(26, 30)},
        {{{"limit", "5"}}, {}, false, 200, "0-4/*", range(1, 5)},
        {{{"id", "lte.3"}}, {}, true, 200, "0-2/3", {1, 2, 3}},
        {{{"id", "gt.100"}}, {}, true, 200, "*/0", {}},
        {{{"id", "gt.100"}}, {}, false, 200, "*/*", {}},
        {{{"offset", "30"}}, {}, true, 206, "*/30", {}},
        {{{"limit", "0"}}, {}, true, 206, "*/30", {}},
        {{}, {}, true, 200, "0-29/30", range(1, 30)},
    };
    for (const auto &item : cases) {
        Query query = item.query;
        query << QPair<QString, QString>("select", "id") << QPair<QString, QString>("order", "id");
        SCOPED_TRACE(restPath(w.shop, query).toStdString() + " range " + item.range.toStdString());
        // A client keeps the headers it was given, so each case needs a new one, or the Range of
        // one case would leak into the next.
        TestHttp http;
        if (item.count)
            http.header("Prefer", "count=exact");
        if (!item.range.isEmpty())
            http.header("Range", item.range);
        const TestReply reply = http.get(restPath(w.shop, query));
        // These checks do not stop the test, so one wrong page reports its status, range and rows
        // together.
        EXPECT_EQ(reply.status, item.status) << reply.body.toStdString();
        EXPECT_EQ(reply.header("Content-Range"), item.contentRange);
        EXPECT_EQ(ids(reply), item.expected);
    }

    // Offset 30, just at the end of 30 rows, was still an empty page above; offset 40 lies beyond
    // the known total and is an error.
    const TestReply beyond = TestHttp().header("Prefer", "count=exact").get(restPath(w.shop, {{"offset", "40"}}));
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(jsonObject(beyond).value("code").toString(), "PGRST103");

    // HEAD must give the same count and range as GET would, here all 10 tea rows, but without a
    // body.
    const TestReply head = TestHttp().header("Prefer", "count=exact").request("HEAD", restPath(w.shop, {{"category", "eq.tea"}}));
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Range"), "0-9/10");
    EXPECT_TRUE(head.body.isEmpty());
}

TEST(RestRead, SelectListsRenameCastAndKeepPostgresTypes)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    // The same price is asked for twice, once as it is and once cast to text, so that the first
    // must come back as a JSON number and the second as a string.
    const TestReply reply = TestHttp().get(
        restPath(w.shop, {{"select", "id,label:name,price,price_text:price::text,tags,details,made_on,active,stock"}, {"id", "eq.5"}}));
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    // Numbers keep the database's digits.
    EXPECT_TRUE(reply.body.contains("\"price\":52.50")) << reply.body.toStdString();
    // Parsing turns 52.50 into a double and loses the final zero, so the digits had to be checked
    // in the raw body before this.
    const QJsonObject row = jsonArray(reply).first().toObject();
    // QJsonObject returns its keys sorted, so this compares which keys exist and not the order of
    // the select list. The label must replace name, not join it.
    EXPECT_EQ(row.keys(), QStringList({"active", "details", "id", "label", "made_on", "price", "price_text", "stock", "tags"}));
    EXPECT_EQ(row.value("label").toString(), "Item 05");
    EXPECT_EQ(row.value("price_text").toString(), "52.50");
    EXPECT_EQ(row.value("tags").toArray(), QJsonArray({"t1"}));
    EXPECT_EQ(row.value("details").toObject().value("n").toInt(), 5);
    EXPECT_EQ(row.value("made_on").toString(), "2024-01-06");
    EXPECT_EQ(row.value("active").toBool(), true);
    EXPECT_TRUE(row.value("stock").isNull());

    const TestReply star = TestHttp().get(restPath(w.shop, {{"select", "*"}, {"id", "eq.1"}}));
    // The number of columns in the shop table; adding a column to the fixture changes it.
    EXPECT_EQ(jsonArray(star).first().toObject().size(), 9);
}

TEST(RestRead, EmbedsRelatedRowsThroughForeignKeys)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    // The table name comes from the fixture and is also the key of the embedded rows in the
    // answer, so the expected texts below hold P in its place.
    const QString parts = w.parts;
    // A filter on the embedded table trims the embedded rows and keeps their parents; with !inner,
    // parents without a match go too. An empty !inner() adds nothing to the output but still drops
    // item 3, which has no parts. An alias such as bits replaces the table name in the order and
    // limit parameters.
    const struct {
        QString table;
        Query query;
        QByteArray expected;   // compact JSON
    } cases[] = {
        {w.shop, {{"select", "id," + parts + "(label)"}, {"id", "lte.3"}, {"order", "id"}, {parts + ".order", "id"}},
         R"([{"id":1,"P":[{"label":"lid"},{"label":"box"},{"label":"seal"}]},{"id":2,"P":[{"label":"lid"}]},{"id":3,"P":[]}])"},
        {w.shop, {{"select", "id,bits:" + parts + "(label)"}, {"id", "eq.1"}, {"bits.order", "qty.desc"}, {"bits.limit", "2"}},
         R"([{"bits":[{"label":"seal"},{"label":"box"}],"id":1}])"},
        {w.shop, {{"select", "id," + parts + "(label)"}, {"id", "lte.2"}, {"order", "id"}, {parts + ".label", "eq.lid"}},
         R"([{"id":1,"P":[{"label":"lid"}]},{"id":2,"P":[{"label":"lid"}]}])"},
        {w.shop, {{"select", "id," + parts + "!inner(label)"}, {parts + ".label", "eq.box"}},
         R"([{"id":1,"P":[{"label":"box"}]}])"},
        {w.shop, {{"select", "id," + parts + "!inner()"}, {"order", "id"}}, R"([{"id":1},{"id":2}])"},
        {parts, {{"select", "label,item:" + w.shop + "(id,name)"}, {"id", "eq.4"}},
         R"([{"item":{"id":2,"name":"Item 02"},"label":"lid"}])"},
        {w.links, {{"select", "id,src:" + w.shop + "!from_id(id),dst:" + w.shop + "!to_id(id)"}},
         R"([{"dst":{"id":2},"id":1,"src":{"id":1}}])"},
        {w.links, {{"select", "id,src:" + w.shop + "!" + w.links + "_from_id_fkey(name)"}},
         R"([{"id":1,"src":{"name":"Item 01"}}])"},
    };
    for (const auto &item : cases) {
        const QString path = restPath(item.table, item.query);
        SCOPED_TRACE(path.toStdString());
        const TestReply reply = TestHttp().get(path);
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        QByteArray expected = item.expected;
        // Quotes are part of the search, so no other P can match. The answer's keys are sorted
        // when it is written out again, but the expected text is not, so the real table name must
        // sort after id.
        expected.replace("\"P\"", ('"' + parts + '"').toUtf8());
        EXPECT_EQ(QJsonDocument::fromJson(reply.body).toJson(QJsonDocument::Compact), expected);
    }
}

TEST(RestRead, ColumnNamesLikeTheStatementsOwnAliasesStayColumns)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    // The fixture columns have names such as t0, _r and _e2. The star at both levels makes them
    // all pass through the statement, where a clash with an alias would give a wrong value or an
    // error.
    const TestReply star = TestHttp().get(restPath(w.odd, {{"select", "*," + w.oddChild + "(*)"}}));
    ASSERT_EQ(star.status, 200) << star.body.toStdString();
    // The delimiter x is needed because the column name ends in a parenthesis followed by a quote,
    // which would close a plain raw string. The child table's name has to sort between _r and t0
    // to match the sorted keys.
    EXPECT_EQ(QJsonDocument::fromJson(star.body).toJson(QJsonDocument::Compact),
              QStringLiteral(R"x([{"_e2":"b","_r":1,"%1":[{"_e3":"x","_r":1}],"t0":"a","we\"ird, (name)":"c"}])x")
                  .arg(w.oddChild).toUtf8());
    // The quotes around the name keep its comma and parentheses from being read as list syntax,
    // and the backslash keeps its inner quote from ending it. The filter and the order use the odd
    // names as well.
    const TestReply picked = TestHttp().get(restPath(w.odd, {{"select", "\"we\\\"ird, (name)\",_r"}, {"_r", "eq.1"}, {"order", "t0"}}));
    EXPECT_EQ(picked.status, 200) << picked.body.toStdString();
    EXPECT_EQ(jsonArray(picked).first().toObject().value("we\"ird, (name)").toString(), "c");
}

TEST(RestRead, AnswersOneObjectWhenAskedAndRefusesOtherCounts)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    // This one client serves all requests of the test, so the Accept header set next also applies
    // to the refused ones below.
    TestHttp http;
    http.header("Accept", "application/vnd.pgrst.object+json");
    const TestReply one = http.get(restPath(w.shop, {{"select", "id,name"}, {"id", "eq.2"}}));
    EXPECT_EQ(one.status, 200);
    EXPECT_TRUE(one.header("Content-Type").startsWith("application/vnd.pgrst.object+json"));
    EXPECT_EQ(jsonObject(one).value("name").toString(), "Item 02");

    // Both sides of one are covered, none and two, and the details must name the number of rows
    // found.
    const struct {
        Query query;
        const char *details;
    } refused[] = {
        {{{"id", "gt.100"}}, "The result contains 0 rows"},
        {{{"id", "lte.2"}}, "The result contains 2 rows"},
    };
    for (const auto &item : refused) {
        const TestReply reply = http.get(restPath(w.shop, item.query));
        EXPECT_EQ(reply.status, 406);
        EXPECT_EQ(jsonObject(reply).value("code").toString(), "PGRST116");
        EXPECT_EQ(jsonObject(reply).value("details").toString(), item.details);
    }
}

TEST(RestRead, RefusesBadReadsWithTheInterfaceCodes)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    // Codes starting with PGRST belong to the interface; the others are Postgres error codes. The
    // value abc for id is well formed as a filter, so it is refused for its type with 22P02. The
    // last case has balanced parentheses and a valid condition inside, so its depth is what gets
    // it refused.
    const struct {
        QString table;
        Query query;
        int status;
        const char *code;
    } cases[] = {
        {"no_such_table", {}, 404, "PGRST205"},
        {w.shop, {{"select", "id,nope"}}, 400, "42703"},
        {w.shop, {{"nope", "eq.1"}}, 400, "42703"},
        {w.shop, {{"order", "nope.desc"}}, 400, "42703"},
        {w.shop, {{"or", "(nope.eq.1,id.eq.2)"}}, 400, "42703"},
        {w.shop, {{"select", "*,no_relation(*)"}}, 400, "PGRST200"},
        {w.shop, {{"select", "*," + w.notes + "(*)"}}, 400, "PGRST200"},
        {w.links, {{"select", "*," + w.shop + "(*)"}}, 300, "PGRST201"},
        {w.shop, {{w.parts + ".qty", "eq.1"}}, 400, "PGRST108"},
        {w.shop, {{"id", "zz.1"}}, 400, "PGRST100"},
        {w.shop, {{"select", "id,("}}, 400, "PGRST100"},
        {w.shop, {{"limit", "ten"}}, 400, "PGRST100"},
        {w.shop, {{"order", "id.sideways"}}, 400, "PGRST100"},
        {w.shop, {{"id", "eq.abc"}}, 400, "22P02"},
        {w.shop, {{"select", "id::regclass"}}, 400, "42704"},
        {w.shop, {{"select", "name.sum()"}}, 400, "PGRST123"},
        {w.shop, {{"select", "id,...nope(id)"}}, 400, "PGRST200"},
        {w.shop, {{"select", "id,..." + w.parts + "(label)"}}, 400, "PGRST119"},
        {w.shop, {{"select", "id,count," + w.parts + "(label)"}}, 400, "PGRST100"},
        {w.shop, {{"or", "(" + QString("or(").repeated(20) + "id.eq.1" + QString(")").repeated(20) + ")"}}, 400, "PGRST100"},
    };
    for (const auto &item : cases) {
        const QString path = restPath(item.table, item.query);
        SCOPED_TRACE(path.toStdString());
        const TestReply reply = TestHttp().get(path);
        EXPECT_EQ(reply.status, item.status) << reply.body.toStdString();
        const QJsonObject error = jsonObject(reply);
        EXPECT_EQ(error.value("code").toString(), item.code);
        EXPECT_FALSE(error.value("message").toString().isEmpty());
        // Both keys must be present in an error even when they hold null, which contains also
        // accepts.
        EXPECT_TRUE(error.contains("details") && error.contains("hint"));
    }
}
