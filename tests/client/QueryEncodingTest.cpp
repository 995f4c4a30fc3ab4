// What the query builder puts on the wire, checked without a server.
#include "ClientTestSupport.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

using Items = QList<QPair<QString, QString>>;

// One client serves all the tests here and is built on first use, after the application exists.
// Building queries needs no server, so only a test that executes one touches the network.
BackendClient &client()
{
    ClientTest::ensureApp();
    // Declared before the client, so it is destroyed after it and the settings path outlives its
    // user.
    static QTemporaryDir dir;
    static std::unique_ptr<BackendClient> instance = [] {
        BackendOptions options;
        options.autoRefreshToken = false;
        options.persistSession = false;
        options.settingsFile = dir.filePath("unit.ini");
        // The base address ends in a slash on purpose: the public URL expected further down has a
        // single slash after the port, so the client has to join the parts without doubling it.
        return std::make_unique<BackendClient>("http://127.0.0.1:9/", "sb_publishable_unit", options);
    }();
    return *instance;
}

// Gives the value of the first header with exactly this name, case included. A missing header
// comes back empty, so an empty expected value in the tables also stands for "not sent".
QByteArray header(const QueryBuilder &query, const QByteArray &name)
{
    for (const auto &[key, value] : query.headers())
        if (key == name)
            return value;
    return {};
}

// The query is kept as a function, so it is built only when the loop reaches its case.
struct Case {
    const char *name;
    std::function<QueryBuilder()> build;
    Items items;
};

// Compares the name and value pairs before percent-encoding. In the first case blanks vanish
// around names, commas and parentheses but stay inside double quotes, so "odd name" remains one
// column name.
TEST(ClientQueryEncoding, FiltersOrderAndRangeBecomeQueryItems)
{
    // In an in() list, a text with a comma, parenthesis, quote, backslash or leading blank is put
    // in double quotes, as is an empty text, and inner quotes and backslashes get a backslash;
    // plain stays bare. Both ends of range() count, so range(50, 99) gives limit 99 - 50 + 1 = 50
    // and offset 50, and the earlier limit of 5 disappears instead of being sent twice.
    const QList<Case> cases = {
        {"select drops blanks outside quotes", [] { return client().from("items").select(" id, name ,\"odd name\" , bills( number )"); },
         {{"select", "id,name,\"odd name\",bills(number)"}}},
        {"default select", [] { return client().from("items"); }, {{"select", "*"}}},
        {"eq text and number", [] { return client().from("items").select().eq("business_id", "b-1").eq("qty", 3).gt("price", 2.5); },
         {{"select", "*"}, {"business_id", "eq.b-1"}, {"qty", "eq.3"}, {"price", "gt.2.5"}}},
        {"booleans and null", [] { return client().from("items").select().eq("archived", false).is("deleted_at", QVariant()).is("ok", true); },
         {{"select", "*"}, {"archived", "eq.false"}, {"deleted_at", "is.null"}, {"ok", "is.true"}}},
        {"neq gte lt lte like ilike", [] { return client().from("t").select().neq("a", "x").gte("b", 1).lt("c", 2).lte("d", 3).like("e", "A%").ilike("f", "%tea%"); },
         {{"select", "*"}, {"a", "neq.x"}, {"b", "gte.1"}, {"c", "lt.2"}, {"d", "lte.3"}, {"e", "like.A%"}, {"f", "ilike.%tea%"}}},
        {"in list quotes what the list syntax needs", [] { return client().from("t").select().in("name", QStringList{"plain", "a,b", "(x)", "say \"hi\"", "back\\slash", " pad", ""}); },
         {{"select", "*"}, {"name", R"x(in.(plain,"a,b","(x)","say \"hi\"","back\\slash"," pad",""))x"}}},
        {"in list of numbers", [] { return client().from("t").select().in("id", QVariantList{1, 2, 3}); },
         {{"select", "*"}, {"id", "in.(1,2,3)"}}},
        {"not", [] { return client().from("t").select().not_("status", "eq", "void").not_("paid_at", "is", QVariant()); },
         {{"select", "*"}, {"status", "not.eq.void"}, {"paid_at", "not.is.null"}}},
        {"or, also on embedded rows", [] { return client().from("t").select().or_("name.ilike.*a*,sku.eq.x").or_("qty.gt.1", "lines"); },
         {{"select", "*"}, {"or", "(name.ilike.*a*,sku.eq.x)"}, {"lines.or", "(qty.gt.1)"}}},
        {"order terms add up, nulls only when asked", [] {
             QueryBuilder::OrderOptions last;
             last.ascending = false;
             // Without this flag no nulls suffix is written, as the first term, name.asc, shows.
             // The two order() calls end up in one item, joined by a comma in call order.
             last.nullsSet = true;
             last.nullsFirst = false;
             return client().from("t").select().order("name").order("created_at", last);
         },
         {{"select", "*"}, {"order", "name.asc,created_at.desc.nullslast"}}},
        {"range replaces earlier limits", [] { return client().from("t").select().limit(5).range(50, 99); },
         {{"select", "*"}, {"limit", "50"}, {"offset", "50"}}},
        {"limit of embedded rows", [] { return client().from("t").select("*,lines(*)").limit(3, "lines"); },
         {{"select", "*,lines(*)"}, {"lines.limit", "3"}}},
        {"match", [] { return client().from("t").select().match(QJsonObject{{"a", 1}, {"b", "x"}}); },
         {{"select", "*"}, {"a", "eq.1"}, {"b", "eq.x"}}},
        {"writes without select send no select", [] { return client().from("t").update(QJsonObject{{"a", 1}}).eq("id", 4); },
         {{"id", "eq.4"}}},
        {"upsert with conflict columns", [] { return client().from("t").upsert(QJsonObject{{"a", 1}}, "user_id,sku").select("id"); },
         {{"select", "id"}, {"on_conflict", "user_id,sku"}}},
    };
    // Whole lists are compared, so the order of the items counts and an extra item fails too, such
    // as a select on an update that never asked for rows.
    for (const Case &c : cases)
        EXPECT_EQ(c.build().queryItems(), c.items) << c.name;
}

TEST(ClientQueryEncoding, ValuesAreEncodedSoTheServerReadsThemBack)
{
    // Characters that mean something in a query string travel percent-encoded; a blank is %20
    // and "+" is %2B, so neither reading of "+" can change the value.
    const QString hostile = "a&b=c+d e%f#g?h/é";
    // The list quoting happens before the percent-encoding: x,y is first written as "x,y" and then
    // encoded, so decoding once must give the quoted form back.
    const QueryBuilder query = client().from("items").select().eq("name", hostile).in("sku", QStringList{"x,y"});
    const QString encoded = query.encodedQuery();
    EXPECT_FALSE(encoded.contains(' '));
    // Checked on the raw text because QUrlQuery leaves a plus sign as it is: the decoding below
    // would accept a bare plus that a form-style reader takes for a blank.
    EXPECT_FALSE(encoded.contains('+'));
    EXPECT_TRUE(encoded.contains("%2B"));
    EXPECT_TRUE(encoded.contains("%20"));
    // The parser splits at & and =, so an unencoded & inside the value would cut it short and fail
    // the comparison.
    QUrlQuery decoded(encoded);
    EXPECT_EQ(decoded.queryItemValue("name", QUrl::FullyDecoded), "eq." + hostile);
    EXPECT_EQ(decoded.queryItemValue("sku", QUrl::FullyDecoded), "in.(\"x,y\")");
}

TEST(ClientQueryEncoding, MethodsHeadersAndBodies)
{
    // Unlike the table above, this one holds finished queries, all built before the first check
    // runs.
    struct Expect {
        const char *name;
        QueryBuilder query;
        QByteArray method, prefer, accept, body;
        QString path;
    };
    const QJsonObject row{{"name", "Tea"}};
    // Prefer is compared as one string, so its parts have a fixed order: resolution, then return,
    // then count. A write asks for return=minimal until select() is called, which switches it to
    // return=representation. single() changes the Accept type to a single object, while
    // maybeSingle() sends the same headers as a plain read.
    const QList<Expect> cases = {
        {"read", client().from("items").select(), "GET", "", "application/json", "", "/rest/v1/items"},
        {"exact count", client().from("items").select().count(QueryBuilder::Count::Exact), "GET", "count=exact",
         "application/json", "", "/rest/v1/items"},
        {"count only", client().from("items").select().count(QueryBuilder::Count::Exact).head(), "HEAD", "count=exact",
         "application/json", "", "/rest/v1/items"},
        {"single", client().from("items").select().eq("id", 1).single(), "GET", "", "application/vnd.pgrst.object+json",
         "", "/rest/v1/items"},
        {"at most one read asks for rows", client().from("items").select().maybeSingle(), "GET", "", "application/json",
         "", "/rest/v1/items"},
        {"insert without rows back", client().from("items").insert(row), "POST", "return=minimal", "application/json",
         R"({"name":"Tea"})", "/rest/v1/items"},
        {"insert with rows back", client().from("items").insert(QJsonArray{row, row}).select(), "POST",
         "return=representation", "application/json", R"([{"name":"Tea"},{"name":"Tea"}])", "/rest/v1/items"},
        {"insert one row back", client().from("items").insert(row).select().single(), "POST", "return=representation",
         "application/vnd.pgrst.object+json", R"({"name":"Tea"})", "/rest/v1/items"},
        {"upsert", client().from("items").upsert(row, "sku"), "POST", "resolution=merge-duplicates,return=minimal",
         "application/json", R"({"name":"Tea"})", "/rest/v1/items"},
        {"upsert ignoring duplicates", client().from("items").upsert(row, "sku", true).select(), "POST",
         "resolution=ignore-duplicates,return=representation", "application/json", R"({"name":"Tea"})",
         "/rest/v1/items"},
        {"update", client().from("items").update(row).eq("id", 1), "PATCH", "return=minimal", "application/json",
         R"({"name":"Tea"})", "/rest/v1/items"},
        {"delete with rows back and count", client().from("items").delete_().eq("id", 1).select().count(QueryBuilder::Count::Exact),
         "DELETE", "return=representation,count=exact", "application/json", "", "/rest/v1/items"},
        {"rpc without parameters", client().rpcQuery("get_app_context"), "POST", "", "application/json", "{}",
         "/rest/v1/rpc/get_app_context"},
        {"rpc with parameters", client().rpcQuery("f", QJsonObject{{"p_business_id", "b"}}), "POST", "",
         "application/json", R"({"p_business_id":"b"})", "/rest/v1/rpc/f"},
    };
    for (const Expect &c : cases) {
        EXPECT_EQ(c.query.method(), c.method) << c.name;
        EXPECT_EQ(header(c.query, "Prefer"), c.prefer) << c.name;
        EXPECT_EQ(header(c.query, "Accept"), c.accept) << c.name;
        EXPECT_EQ(c.query.body(), c.body) << c.name;
        // A type is declared only when there is a body. An rpc call without parameters still posts
        // {} and so has one; reads and deletes have none.
        EXPECT_EQ(header(c.query, "Content-Type"), c.body.isEmpty() ? QByteArray() : QByteArray("application/json"))
            << c.name;
        EXPECT_EQ(c.query.path(), c.path) << c.name;
    }
}

TEST(ClientQueryEncoding, TableAndObjectNamesCannotLeaveTheirPath)
{
    // Slashes and the question mark are encoded, so the whole text stays one segment under
    // /rest/v1/ and cannot start a query. The dots may stay, since without a bare slash they are
    // not a parent step.
    EXPECT_EQ(client().from("../auth/v1/user?x=1").path(), "/rest/v1/..%2Fauth%2Fv1%2Fuser%3Fx%3D1");
    // In an object name the slash stays, as it separates folders, while the blank and # are
    // encoded; a bare # would turn the rest into a fragment.
    EXPECT_EQ(client().storage().publicUrl("user-assets", "biz 1/logo #2.png"),
              "http://127.0.0.1:9/storage/v1/object/public/user-assets/biz%201/logo%20%232.png");
}

TEST(ClientQueryEncoding, UnreachableServerIsANetworkFailure)
{
    try {
        // Relies on nothing listening on local port 9. The failure has to come out of await() as
        // an exception; if none comes, the next line fails the test.
        ClientTest::await(client().from("items").select().execute());
        FAIL() << "no failure";
    } catch (const BackendError &error) {
        EXPECT_TRUE(error.isNetworkFailure());
        EXPECT_FALSE(error.message().isEmpty());
    }
}

} // namespace
