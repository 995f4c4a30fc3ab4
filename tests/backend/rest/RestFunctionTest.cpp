// Calling database functions over HTTP: overloads by parameter names, defaults, every kind
// of result, filters on returned rows, GET calls, and the errors of a failed call.
#include "RestFixture.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

// Runs each call twice removed from SQL: the function name and filters go in the path, the
// arguments in a JSON body or, for GET, in the query. Status and body are both compared.
TEST(RestFunction, AnswersWhatTheFunctionReturns)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    // The expected rows follow from the fixture's prices of id * 10.5. A min_price of 300 leaves
    // ids 29 (304.5) and 30 (315), since 28 costs 294; a min_price of 280 leaves 27 to 30, of
    // which the tea filter keeps the multiples of 3, namely 27 and 30. The call of add with only
    // "a" gives 1 + 10, as only the two-parameter overload has a default, and sum_list adds the
    // number of tags to the sum, so 6 + 2 is 8.
    const struct {
        QString function;
        QString query;          // after "?", already encoded
        QByteArray body;
        int status;
        QByteArray expected;    // compact JSON (empty: no body)
    } cases[] = {
        {w.fn("add"), {}, R"({"a":1})", 200, "11"},                        // default b
        {w.fn("add"), {}, R"({"a":1,"b":2})", 200, "3"},
        {w.fn("add"), {}, R"({"c":3,"a":1,"b":2})", 200, "6"},            // the other overload
        {w.fn("greet"), {}, R"({"name":"Asha \"A\""})", 200, R"("Hello, Asha \"A\"")"},
        {w.fn("echo"), {}, R"({"payload":{"x":[1,2.50,null],"y":"z"}})", 200, R"({"x":[1,2.5,null],"y":"z"})"},
        {w.fn("nothing"), {}, "{}", 204, ""},
        {w.fn("nothing"), {}, QByteArray(""), 204, ""},
        {w.fn("pair"), {}, R"({"x":4})", 200, R"([{"a":4,"b":"4"}])"},
        {w.fn("first_item"), "select=id,name", "{}", 200, R"({"id":1,"name":"Item 01"})"},
        {w.fn("words"), {}, R"({"n":3})", 200, R"(["w1","w2","w3"])"},
        {w.fn("sum_list"), {}, R"({"xs":[1,2,3]})", 200, "6"},
        {w.fn("sum_list"), {}, R"({"xs":[1,2,3],"tags":["a","b"]})", 200, "8"},
        {w.fn("priced"), "select=id", R"({"min_price":300})", 200, R"([{"id":29},{"id":30}])"},
        {w.fn("priced"), "select=id,name&order=id.desc&limit=1", R"({"min_price":300})", 200, R"([{"id":30,"name":"Item 30"}])"},
        {w.fn("priced"), "select=id&category=eq.tea", R"({"min_price":280})", 200, R"([{"id":27},{"id":30}])"},
        {w.fn("priced"), "select=id," + w.parts + "(label)&id=lte.2&" + w.parts + ".order=id", R"({"min_price":0})", 200,
         QStringLiteral(R"([{"id":1,"%1":[{"label":"lid"},{"label":"box"},{"label":"seal"}]},{"id":2,"%1":[{"label":"lid"}]}])").arg(w.parts).toUtf8()},
        {w.fn("add"), "a=5&b=1", {}, 200, "6"},                              // GET with parameters in the query
        {w.fn("greet"), "name=Ravi+K", {}, 200, R"("Hello, Ravi K")"},
        {w.fn("priced"), "min_price=300&select=id&id=eq.30", {}, 200, R"([{"id":30}])"},
    };
    for (const auto &item : cases) {
        const QString path = "/rest/v1/rpc/" + item.function + (item.query.isEmpty() ? QString() : "?" + item.query);
        SCOPED_TRACE(path.toStdString() + " " + item.body.toStdString());
        // Null and empty differ here: {} in a case makes a null QByteArray and selects GET, while
        // QByteArray("") is empty but not null and sends a POST without content.
        const bool byGet = item.body.isNull();
        const TestReply reply = byGet ? TestHttp().get(path) : TestHttp().post(path, item.body);
        EXPECT_EQ(reply.status, item.status) << reply.body.toStdString();
        // The brackets turn a bare value such as 11 or a string into an array element, because
        // array() would give an empty array for it otherwise. They also turn an empty body into
        // [], which matches the empty expectation of the 204 cases. Comparing parsed values makes
        // spacing and the order of object keys irrelevant.
        auto normal = [](const QByteArray &json) { return QJsonDocument::fromJson("[" + json + "]").array(); };
        EXPECT_EQ(normal(reply.body), normal(item.expected)) << reply.body.toStdString();
    }
}

TEST(RestFunction, CountsAndSingleObjectsApplyToReturnedRows)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    const QString path = "/rest/v1/rpc/" + w.fn("priced") + "?select=id&limit=2";
    // A min_price of 250 matches ids 24 (252) to 30, seven rows, of which limit=2 returns the
    // first two. The range is therefore 0-1 of 7, and the status is 206 because the page is only
    // part of the result.
    const TestReply counted = TestHttp().header("Prefer", "count=exact").post(path, R"({"min_price":250})");
    EXPECT_EQ(counted.status, 206);
    EXPECT_EQ(counted.header("Content-Range"), "0-1/7");

    // Only id 30, at 315, reaches 310, so the single-object media type can be honoured and the
    // body is an object instead of an array.
    const TestReply single = TestHttp().header("Accept", "application/vnd.pgrst.object+json")
                                 .post("/rest/v1/rpc/" + w.fn("priced") + "?select=id", R"({"min_price":310})");
    EXPECT_EQ(single.status, 200);
    EXPECT_EQ(jsonObject(single).value("id").toInt(), 30);

    // With min_price 0 the function returns all thirty rows, which can't be given as one object,
    // so the answer is 406.
    const TestReply several = TestHttp().header("Accept", "application/vnd.pgrst.object+json")
                                  .post("/rest/v1/rpc/" + w.fn("priced"), R"({"min_price":0})");
    EXPECT_EQ(several.status, 406);
    EXPECT_EQ(jsonObject(several).value("code").toString(), "PGRST116");
}

TEST(RestFunction, RefusesCallsThatMatchNoFunctionOrFail)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    // The PGRST codes come from the REST layer, the others from PostgreSQL: "one" names a real
    // parameter but fails as an int with 22P02, and the text raised by refuse arrives under P0001.
    // The refuse function declares no volatility, which PostgreSQL takes as volatile, and so GET
    // is refused for it with 405 although its argument is given correctly.
    const struct {
        QByteArray method;
        QString function;
        QByteArray body;
        int status;
        const char *code;
        const char *message;   // empty: not checked
    } cases[] = {
        {"POST", w.fn("add"), R"({"b":1})", 404, "PGRST202", ""},             // a is required
        {"POST", w.fn("add"), R"({"a":1,"zz":2})", 404, "PGRST202", ""},
        {"POST", w.fn("add"), "{}", 404, "PGRST202", ""},
        {"POST", "no_such_function", "{}", 404, "PGRST202", ""},
        {"POST", "pg_sleep", R"({"seconds":1})", 404, "PGRST202", ""},        // outside schema public
        {"POST", w.fn("add"), R"([1,2])", 400, "PGRST102", ""},
        {"POST", w.fn("add"), R"({"a":)", 400, "PGRST102", ""},
        {"POST", w.fn("add"), R"({"a":"one"})", 400, "22P02", ""},
        {"POST", w.fn("refuse"), R"({"reason":"Stock of Tea is short by 2 kg"})", 400, "P0001", "Stock of Tea is short by 2 kg"},
        {"GET", w.fn("refuse") + "?reason=x", {}, 405, "PGRST101", ""},      // changes data: POST only
        {"PATCH", w.fn("add"), R"({"a":1})", 405, "PGRST101", ""},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.method.toStdString() + " " + item.function.toStdString() + " " + item.body.toStdString());
        // The general request call is used because the cases vary the method. The GET case carries
        // its argument inside the function text, after "?", so the path needs no separate query.
        const TestReply reply = TestHttp().request(item.method, "/rest/v1/rpc/" + item.function, item.body);
        EXPECT_EQ(reply.status, item.status) << reply.body.toStdString();
        EXPECT_EQ(jsonObject(reply).value("code").toString(), item.code);
        if (*item.message)
            EXPECT_EQ(jsonObject(reply).value("message").toString(), item.message);
    }
}
