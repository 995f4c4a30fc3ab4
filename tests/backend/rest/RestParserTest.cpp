// The request parser alone, without a database: what it accepts, how it reads it, and
// what it refuses with the interface's parse error.
#include "RestErrors.h"
#include "RestGrammar.h"
#include "RestParser.h"

#include <gtest/gtest.h>

namespace {

// "meta->>kind", "n->0".
QString describe(const RestField &field)
{
    QString text = field.column;
    // The "#" shows that a step was read as an array index: meta->list->0 prints as
    // "meta->list->0#", whereas a quoted "1" is a key and prints without the mark.
    for (const RestPathStep &step : field.path)
        text += (step.asText ? "->>" : "->") + step.key + (step.isIndex ? "#" : "");
    return text;
}

// A compact picture of a select list: "a:b::text", "rel!hint!inner(x,y)", "...rel(x)", "*".
QString describe(const QList<RestSelectItem> &items)
{
    // Works through the list in order and calls itself for the children of an embedded relation,
    // so one string shows the whole tree and a test can compare it with plain text.
    QStringList parts;
    for (const RestSelectItem &item : items) {
        if (item.kind == RestSelectItem::Kind::Star) {
            parts << "*";
            continue;
        }
        // The row count is printed as "#count", which keeps it apart from an ordinary column that
        // happens to be called count.
        const QString name = item.kind == RestSelectItem::Kind::Embed ? item.relation
                             : item.kind == RestSelectItem::Kind::Count ? QStringLiteral("#count")
                                                                        : describe(item.field);
        QString text = (item.spread ? "..." : "") + (item.alias.isEmpty() ? name : item.alias + ":" + name);
        if (!item.cast.isEmpty())
            text += "::" + item.cast;
        if (!item.hint.isEmpty())
            text += "!" + item.hint;
        if (item.inner)
            text += "!inner";
        // The parentheses are printed even without children, so "items()" stays distinct from a
        // column named items.
        if (item.kind == RestSelectItem::Kind::Embed)
            text += "(" + describe(item.children) + ")";
        parts << text;
    }
    return parts.join(",");
}

// "not a eq 1", "a in [x|y]", "or(a eq 1;and(b gt 2;c is null))"
QString describe(const RestCondition &condition)
{
    QString text;
    // Only comparisons have a field, an operator and a value; the other kinds hold child
    // conditions and are printed by recursion.
    if (condition.kind == RestCondition::Kind::Compare) {
        text = describe(condition.field) + " " + condition.op;
        if (!condition.opArgument.isEmpty())
            text += "(" + condition.opArgument + ")";
        // An in-list keeps its values in a separate list, and the "|" between them shows where
        // each one ends. A value with a comma in it, such as "x,y", would otherwise look like two.
        text += condition.op == "in" ? " [" + condition.values.join("|") + "]" : " " + condition.value;
    } else {
        QStringList children;
        for (const RestCondition &child : condition.children)
            children << describe(child);
        text = (condition.kind == RestCondition::Kind::Or ? "or(" : "and(") + children.join(";") + ")";
    }
    // Applied last, so the prefix covers a comparison and a whole group alike: "not a eq 1" and
    // "not or(...)".
    return condition.negated ? "not " + text : text;
}

// Turns the outcome into text, so one comparison checks status and code together, as in "400
// PGRST100". An exception of another type isn't caught and fails the test that caused it.
QByteArray codeOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const ApiError &error) {
        return QByteArray::number(error.status()) + " " + error.code();
    }
    return "accepted";
}

// Fills in a request by hand so that the parser can run without a server. The query is passed
// still encoded, since decoding it is part of what is tested.
HttpRequest httpRequest(const QByteArray &method, const QString &subPath, const QByteArray &query,
                        QList<QPair<QByteArray, QByteArray>> headers = {}, const QByteArray &body = {})
{
    HttpRequest request;
    request.method = method;
    request.subPath = subPath;
    request.rawQuery = query;
    request.headers = std::move(headers);
    request.body = body;
    return request;
}

} // namespace

TEST(RestParser, ReadsSelectLists)
{
    // Quotes are removed from names, so "odd, name" is one column though its picture looks like
    // two. Spaces around names are dropped, and an empty list reads as "*", while an empty embed
    // stays empty.
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"*", "*"},
        {"id,name", "id,name"},
        {" id , name ", "id,name"},
        {"total:amount", "total:amount"},
        {"amount::text", "amount::text"},
        {"total:amount::numeric", "total:amount::numeric"},
        {"*,purchase_bills(bill_number)", "*,purchase_bills(bill_number)"},
        {"id,items(*,batches(qty))", "id,items(*,batches(qty))"},
        {"lines:items!fk_items_bill(qty)", "lines:items!fk_items_bill(qty)"},
        {"items!inner(id)", "items!inner(id)"},
        {"items!bill_id!inner(id)", "items!bill_id!inner(id)"},
        {"items()", "items()"},
        {"\"odd, name\",id", "odd, name,id"},
        {"", "*"},
        {"id,meta->>kind,meta->n,meta->list->0", "id,meta->>kind,meta->n,meta->list->0#"},
        {"k:meta->>kind::int", "k:meta->>kind::int"},
        {"meta->\"a b\"->>\"1\"", "meta->a b->>1"},
        {"id,lines(count)", "id,lines(#count)"},
        {"n:count", "n:#count"},
        {"title,...directors(last:last_name)", "title,...directors(last:last_name)"},
        {"...directors!director_id!inner(*)", "...directors!director_id!inner(*)"},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.text);
        EXPECT_EQ(describe(RestGrammar::select(item.text)), item.expected);
    }
}

TEST(RestParser, RefusesMalformedSelectLists)
{
    // The cases cover empty items at either end, parentheses that don't balance, an alias or cast
    // without a name, and paths without a key. Others use syntax in the wrong place: a hint or a
    // spread without the parentheses of an embed, or a cast after one.
    const char *cases[] = {
        "id,", ",id", "items(id", "items(id))", "id)", "a:", "::text", "items!inner", "data->",
        "data->>", "\"unterminated", "id name(", "...items", "x(y)::text", "rel->a(x)", "a:b->c:d", "a.b",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(codeOf([&] { RestGrammar::select(text); }), "400 PGRST100");
    }
    // Aggregates other than the plain row count are off, as on the hosted interface.
    for (const char *text : {"amount.sum()", "count()", "id,lines(qty.avg())"}) {
        // The code differs from that of malformed text. The bare word count is accepted in the
        // test above, but count() with parentheses is refused.
        SCOPED_TRACE(text);
        EXPECT_EQ(codeOf([&] { RestGrammar::select(text); }), "400 PGRST123");
    }
}

TEST(RestParser, ReadsFilters)
{
    // Quotes are data in a plain eq filter but delimiters in an in-list, where \" stands for a
    // quote inside a value. For like and ilike, "*" becomes SQL's "%", and the words after "is."
    // are accepted in either case and stored in lower case. A leading "not." sets the negated flag
    // and leaves the operator as it was.
    const struct {
        const char *column;
        const char *value;
        const char *expected;
    } cases[] = {
        {"a", "eq.1", "a eq 1"},
        {"a", "neq.x", "a neq x"},
        {"a", "gt.5", "a gt 5"},
        {"a", "gte.5", "a gte 5"},
        {"a", "lt.5", "a lt 5"},
        {"a", "lte.5", "a lte 5"},
        {"a", "eq.", "a eq "},
        {"a", "eq.a.b.c", "a eq a.b.c"},                // only the first dot separates the value
        {"a", "eq.\"quoted\"", "a eq \"quoted\""},       // a plain filter keeps quotes as they are
        {"a", "like.*tea*", "a like %tea%"},
        {"a", "ilike.TEA*", "a ilike TEA%"},
        {"a", "match.^T", "a match ^T"},
        {"a", "in.(1,2,3)", "a in [1|2|3]"},
        {"a", "in.(\"x,y\",\"q\\\"t\",plain)", "a in [x,y|q\"t|plain]"},
        {"a", "in.()", "a in []"},
        {"a", "is.null", "a is null"},
        {"a", "is.NULL", "a is null"},
        {"a", "is.true", "a is true"},
        {"a", "is.false", "a is false"},
        {"a", "is.not_null", "a is not_null"},
        {"a", "not.eq.1", "not a eq 1"},
        {"a", "not.is.null", "not a is null"},
        {"a", "not.in.(1,2)", "not a in [1|2]"},
        {"a", "cs.{x,y}", "a cs {x,y}"},
        {"a", "fts(english).tea", "a fts(english) tea"},
        {"a", "isdistinct.5", "a isdistinct 5"},
        {"meta->>kind", "eq.tea", "meta->>kind eq tea"},
        {"meta->n", "gt.20", "meta->n gt 20"},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(std::string(item.column) + "=" + item.value);
        // The field is parsed first and handed to filter, as the column and the filter text arrive
        // as the two halves of a query parameter.
        EXPECT_EQ(describe(RestGrammar::filter(RestGrammar::field(item.column, "f"), item.value)), item.expected);
    }
}

TEST(RestParser, RefusesMalformedFilters)
{
    // Operators are case-sensitive, so "EQ.1" fails although "is.NULL" is accepted. An argument in
    // parentheses is allowed for fts but not for eq, "not." needs an operator after it, and the
    // SQL-like text fails as an unknown operator.
    const char *cases[] = {
        "1", "eq", "equals.1", "EQ.1", "is.maybe", "is.", "in.1,2", "in.(1,2", "in.(\"a)", "not.1",
        "eq(x).1", "fts(english.tea", "drop table x;--.1",
    };
    for (const char *value : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(codeOf([&] { RestGrammar::filter(RestGrammar::field("a", "f"), value); }), "400 PGRST100");
    }
}

TEST(RestParser, ReadsLogicTrees)
{
    // The outer operator and its negation are separate inputs because in a request they stand in
    // the parameter's name, as in not.or=(...). Inside a tree, commas and parentheses are syntax,
    // so a value holding them must be quoted, and the quotes are removed: "Tea, green (loose)"
    // stays one value. The same quotes would be kept in a plain eq filter.
    const struct {
        bool isOr;
        bool negated;
        const char *value;
        const char *expected;
    } cases[] = {
        {true, false, "(a.eq.1,b.gt.2)", "or(a eq 1;b gt 2)"},
        {false, false, "(a.eq.1,or(b.gt.2,c.is.null))", "and(a eq 1;or(b gt 2;c is null))"},
        {true, false, "(a.not.eq.1,not.and(b.lt.0,c.gt.9))", "or(not a eq 1;not and(b lt 0;c gt 9))"},
        {true, true, "(a.eq.1,a.eq.2)", "not or(a eq 1;a eq 2)"},
        {true, false, "(name.eq.\"Tea, green (loose)\",name.ilike.*chai*)", "or(name eq Tea, green (loose);name ilike %chai%)"},
        {true, false, "(name.eq.\"say \\\"hi\\\"\")", "or(name eq say \"hi\")"},
        {true, false, "(id.in.(1,2),id.in.(\"a,b\"))", "or(id in [1|2];id in [a,b])"},
        {true, false, "(meta->>kind.eq.tea,meta->n.lt.3)", "or(meta->>kind eq tea;meta->n lt 3)"},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.value);
        EXPECT_EQ(describe(RestGrammar::logic(item.isOr, item.negated, item.value)), item.expected);
    }
}

TEST(RestParser, RefusesMalformedLogicTrees)
{
    // A tree needs its outer parentheses, at least one condition, and nothing after the closing
    // one. Thus "()" and "(a.eq.1,)" fail for an empty condition, and "(a.eq.1))" fails for the
    // text left over.
    const char *cases[] = {
        "a.eq.1", "(a.eq.1", "(a.eq.1))", "()", "(a.eq.1,)", "(a)", "(a.xx.1)", "(and(a.eq.1)",
        "(a.eq.\"open)", "(.eq.1)",
    };
    for (const char *value : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(codeOf([&] { RestGrammar::logic(true, false, value); }), "400 PGRST100");
    }
}

TEST(RestParser, ReadsOrder)
{
    // The five terms cover the defaults, each direction, both placements of nulls and a JSON path.
    const QList<RestOrderTerm> terms = RestGrammar::order("name,price.desc,stock.asc.nullsfirst,rank.nullslast,meta->n.desc");
    // Stops the test on a wrong count, because the lines below index up to terms[4].
    ASSERT_EQ(terms.size(), 5);
    EXPECT_EQ(terms[0].field.column, "name");
    EXPECT_FALSE(terms[0].descending);
    // An absent nulls option stays unset instead of becoming false, so "not stated" can be told
    // from nullslast, which terms[3] shows as false.
    EXPECT_FALSE(terms[0].nullsFirst.has_value());
    EXPECT_TRUE(terms[1].descending);
    EXPECT_EQ(terms[2].nullsFirst, std::optional<bool>(true));
    EXPECT_EQ(terms[3].nullsFirst, std::optional<bool>(false));
    EXPECT_EQ(describe(terms[4].field), "meta->n");
    EXPECT_TRUE(terms[4].descending);

    // A term takes at most one direction and one nulls option, and the direction comes first.
    // Ordering by a column of a related table, as in items(name), is refused as well.
    for (const char *bad : {"name.up", "name.desc.asc", ".desc", "name,", "items(name).desc", "a.nullsfirst.nullslast"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(codeOf([&] { RestGrammar::order(bad); }), "400 PGRST100");
    }
}

TEST(RestParser, DecodesQueriesAsBrowsersEncodeThem)
{
    // Splitting has to come before decoding: in "x=a%3Db" the encoded "=" belongs to the value
    // "a=b". A '+' becomes a space while %2B becomes a plus, so "eq.%2B91+98" gives "eq.+91 98". A
    // name without "=" still yields a pair.
    const auto items = RestParser::decodeQuery("name=eq.green+tea&phone=eq.%2B91+98&select=id%2Cname&flag&x=a%3Db");
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0].second, "eq.green tea");
    EXPECT_EQ(items[1].second, "eq.+91 98");
    EXPECT_EQ(items[2].second, "id,name");
    EXPECT_EQ(items[3].first, "flag");
    EXPECT_EQ(items[4].second, "a=b");
}

TEST(RestParser, ReadsWholeRequests)
{
    // Parameters that start with "items." belong to the embedded level, so its limit of 2 and the
    // top limit of 5 don't mix.
    const RestRequest read = RestParser::parse(httpRequest(
        "GET", "notes", "select=id,items(qty)&title=eq.x&items.qty=gt.1&items.order=qty.desc&items.limit=2&limit=5&offset=10&not.or=(a.eq.1,b.eq.2)&apikey=k",
        {{"prefer", "count=exact"}, {"accept", "application/vnd.pgrst.object+json"}}));
    EXPECT_EQ(read.action, RestRequest::Action::Read);
    EXPECT_EQ(read.target, "notes");
    EXPECT_TRUE(read.prefer.countExact);
    EXPECT_TRUE(read.singleObject());
    // The two conditions are title and not.or. The apikey parameter isn't taken as a filter on a
    // column, and items.qty isn't counted here.
    ASSERT_EQ(read.top().conditions.size(), 2);
    EXPECT_EQ(describe(read.top().conditions[1]), "not or(a eq 1;b eq 2)");
    EXPECT_EQ(read.top().limit, std::optional<qint64>(5));
    EXPECT_EQ(read.top().offset, 10);
    const RestLevel *items = read.level({"items"});
    // Checked with ASSERT because the pointer is dereferenced next. The value(0) calls return a
    // default item when a list is empty, so a missing filter fails the comparison instead of
    // reading out of range.
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(describe(items->conditions.value(0)), "qty gt 1");
    EXPECT_EQ(items->order.value(0).field.column, "qty");
    EXPECT_EQ(items->limit, std::optional<qint64>(2));

    // Slashes around the table name are dropped, and preferences are gathered both from repeated
    // headers and from a comma-separated one. The merge-duplicates resolution is what makes this
    // POST an upsert.
    const RestRequest upsert = RestParser::parse(httpRequest(
        "POST", "/notes/", "columns=%22id%22,%22title%22&on_conflict=id",
        {{"prefer", "return=representation"}, {"prefer", "resolution=merge-duplicates, missing=default"}}, "[]"));
    EXPECT_EQ(upsert.action, RestRequest::Action::Upsert);
    EXPECT_EQ(upsert.target, "notes");
    EXPECT_EQ(upsert.columns, QStringList({"id", "title"}));
    EXPECT_EQ(upsert.onConflict, QStringList({"id"}));
    EXPECT_EQ(upsert.prefer.returning, RestPreferences::Return::Representation);
    EXPECT_TRUE(upsert.prefer.missingDefault);

    // In a GET call, a and b become arguments but select keeps its usual meaning, so there are two
    // arguments and not three. No payload is set, which differs from a POST with an empty body:
    // that one is read as "{}", a call without arguments.
    const RestRequest call = RestParser::parse(httpRequest("GET", "rpc/add", "a=1&b=2&select=x"));
    EXPECT_EQ(call.action, RestRequest::Action::Call);
    EXPECT_EQ(call.target, "add");
    EXPECT_EQ(call.arguments.size(), 2);
    EXPECT_FALSE(call.payload.has_value());
    const RestRequest posted = RestParser::parse(httpRequest("POST", "rpc/add", {}, {}, {}));
    ASSERT_TRUE(posted.payload.has_value());
    EXPECT_EQ(posted.payload->json, "{}");

    EXPECT_EQ(codeOf([] { RestParser::parse(httpRequest("PUT", "notes", {})); }), "405 PGRST101");
    EXPECT_EQ(codeOf([] { RestParser::parse(httpRequest("DELETE", "rpc/add", {})); }), "405 PGRST101");
    EXPECT_EQ(codeOf([] { RestParser::parse(httpRequest("GET", "notes", "limit=-1")); }), "400 PGRST100");
    // Only the public schema can be chosen. The header that names it depends on the method:
    // accept-profile for the reads here and content-profile for the POST.
    EXPECT_EQ(codeOf([] { RestParser::parse(httpRequest("GET", "notes", {}, {{"accept-profile", "public"}})); }), "accepted");
    EXPECT_EQ(codeOf([] { RestParser::parse(httpRequest("GET", "users", {}, {{"accept-profile", "auth"}})); }), "406 PGRST106");
    EXPECT_EQ(codeOf([] { RestParser::parse(httpRequest("POST", "users", {}, {{"content-profile", "auth"}}, "{}")); }), "406 PGRST106");
}

TEST(RestParser, CombinesRangeHeaderWithLimitAndOffset)
{
    // Both ends of the header's range count, so 0-24 is 25 rows. With limit or offset as well, the
    // result is the overlap: offset=20 and 0-24 leave rows 20 to 24, five in all, and
    // limit=100&offset=3 covers 3 to 102, so 10-19 lies wholly within it. A header that can't be
    // read as a range is ignored.
    const struct {
        const char *query;
        const char *range;
        qint64 offset;
        std::optional<qint64> limit;
    } cases[] = {
        {"", "0-24", 0, 25},
        {"", "items=10-19", 10, 10},
        {"", "5-", 5, std::nullopt},
        {"limit=5", "0-24", 0, 5},
        {"offset=20", "0-24", 20, 5},
        {"limit=100&offset=3", "10-19", 10, 10},
        {"limit=10", "not a range", 0, 10},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(std::string(item.query) + " / " + item.range);
        const RestRequest request = RestParser::parse(httpRequest("GET", "t", item.query, {{"range", item.range}}));
        EXPECT_EQ(request.top().offset, item.offset);
        EXPECT_EQ(request.top().limit, item.limit);
    }
    // A range that ends before it starts is refused, unlike the unreadable one above.
    EXPECT_EQ(codeOf([] { RestParser::parse(httpRequest("GET", "t", {}, {{"range", "9-3"}})); }), "416 PGRST103");
}

TEST(RestParser, RefusesWhatExceedsTheLimitsBeforeReadingIt)
{
    // The outer parentheses are the first level, so nestedOr(2) is "(or(a.eq.1,a.eq.2))".
    auto nestedOr = [](int depth) {
        return "(" + QByteArray("or(").repeated(depth - 1) + "a.eq.1" + QByteArray(",a.eq.2)").repeated(depth - 1) + ")";
    };
    // Each "r(" is one level: nestedEmbed(2) is "r(r(id))".
    auto nestedEmbed = [](int depth) { return QByteArray("r(").repeated(depth) + "id" + QByteArray(")").repeated(depth); };
    QByteArray longList = "in.(";
    // With the closing 0 this makes 3001 values in about 6,000 bytes, far shorter than the
    // 40,000-byte query used for the length limit, so it is the number of values that is tested.
    for (int i = 0; i < 3000; ++i)
        longList += QByteArray::number(i % 10) + ",";
    longList += "0)";

    // Pairs at depths 16 and 17 fix the exact limit for logic trees and for embedding, so a limit
    // moved by one in either direction fails a case.
    const struct {
        const char *what;
        QByteArray query;
        const char *code;
    } cases[] = {
        {"logic tree at the nesting limit", "or=" + nestedOr(16), "accepted"},
        {"logic tree one level deeper", "or=" + nestedOr(17), "400 PGRST100"},
        {"logic tree ten thousand levels deep", "or=" + nestedOr(10000), "400 PGRST100"},
        {"embedding at the nesting limit", "select=" + nestedEmbed(16), "accepted"},
        {"embedding one level deeper", "select=" + nestedEmbed(17), "400 PGRST100"},
        {"an in-list of three thousand values", "a=" + longList, "400 PGRST100"},
        {"a query string over the limit", "a=eq." + QByteArray(40000, 'x'), "400 PGRST100"},
        {"a deeply nested embedded filter name", "select=id&" + QByteArray("a.").repeated(40) + "b=eq.1", "400 PGRST100"},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.what);
        EXPECT_EQ(codeOf([&] { RestParser::parse(httpRequest("GET", "t", item.query)); }), item.code);
    }

    // The object is itself a level, so 63 arrays within it reach 64 and pass, while 64 arrays make
    // 65 and fail. Apart from depth, a body must be one object or an array of objects, with
    // nothing after it.
    const struct {
        const char *what;
        QByteArray body;
        const char *code;
    } bodies[] = {
        {"nesting at the limit", QByteArray("{\"a\":") + QByteArray("[").repeated(63) + QByteArray("]").repeated(63) + "}", "accepted"},
        {"nesting over the limit", QByteArray("{\"a\":") + QByteArray("[").repeated(64) + QByteArray("]").repeated(64) + "}", "400 PGRST102"},
        {"a million open brackets", QByteArray(1000000, '['), "400 PGRST102"},
        {"text after the value", "{\"a\":1} x", "400 PGRST102"},
        {"a bare value", "42", "400 PGRST102"},
        {"an array of values", "[1,2]", "400 PGRST102"},
    };
    for (const auto &item : bodies) {
        SCOPED_TRACE(item.what);
        EXPECT_EQ(codeOf([&] { RestParser::parsePayload(item.body); }), item.code);
    }
}

TEST(RestParser, LearnsTheRowsAndKeysOfABody)
{
    // Only the keys of the rows themselves count, so "c" and "d" inside a nested value aren't
    // listed. The rows are uniform when they have the same set of keys in whatever order; {"a":1}
    // beside {"a":2,"b":3} isn't, though both keys are learnt. An empty array has no rows and
    // counts as uniform. Escapes in keys are decoded, and the "}" within a string value doesn't
    // end the object.
    const struct {
        QByteArray body;
        bool isArray;
        int rows;
        QStringList keys;
        bool uniform;
    } cases[] = {
        {R"({"a":1,"b":{"c":[1,{"d":2}]}})", false, 1, {"a", "b"}, true},
        {R"([{"a":1,"b":2},{"b":3,"a":4}])", true, 2, {"a", "b"}, true},
        {R"([{"a":1},{"a":2,"b":3}])", true, 2, {"a", "b"}, false},
        {R"([{"a":1,"b":2},{"a":3}])", true, 2, {"a", "b"}, false},
        {R"([])", true, 0, {}, true},
        {R"({"s\"q\u00e9":"x,}"})", false, 1, {QString::fromUtf8("s\"q\xc3\xa9")}, true},
        {R"({"\ta\\b\u0041\n":1,"café":2})", false, 1, {"\ta\\bA\n", QString::fromUtf8("caf\xc3\xa9")}, true},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.body.toStdString());
        const RestPayload payload = RestParser::parsePayload(item.body);
        EXPECT_EQ(payload.isArray, item.isArray);
        EXPECT_EQ(payload.rows, item.rows);
        EXPECT_EQ(payload.keys, item.keys);
        EXPECT_EQ(payload.keysUniform, item.uniform);
        // The text is kept byte for byte, with its escapes and key order, even though the keys are
        // decoded.
        EXPECT_EQ(payload.json, item.body);
    }

    // Rows of many keys: a key repeated within a row counts once, every row's keys are learnt in
    // the order first seen, and a body of half a million keys is read in one pass rather than
    // comparing each key with every key before it.
    auto object = [](const QList<int> &numbers) {
        // A size above 1 means that something follows the opening brace, so a comma is needed: {1,
        // 2} gives {"k1":0,"k2":0}. Repeated numbers give repeated keys.
        QByteArray json = "{";
        for (int number : numbers)
            json += (json.size() > 1 ? ",\"k" : "\"k") + QByteArray::number(number) + "\":0";
        return json + "}";
    };
    // The matching expectation, k0 up to k(count - 1) in ascending order.
    auto keysOf = [](int count) {
        QStringList keys;
        for (int number = 0; number < count; ++number)
            keys << "k" + QString::number(number);
        return keys;
    };
    QList<int> forty, fortyBackwards, fortyAndARepeat, thirtyNine, halfAMillion;
    for (int number = 0; number < 40; ++number) {
        forty << number;
        fortyBackwards.prepend(number);
    }
    // Writes k7 and k33 a second time at the end of the row, after all forty have been seen once.
    fortyAndARepeat = forty + QList<int>{7, 33};
    // Drops k0, the first key, so a row made from this list has k1 to k39.
    thirtyNine = forty.mid(1);
    for (int number = 0; number < 500000; ++number)
        halfAMillion << number;
    // Repeats within a row must not make it look longer than its neighbour, so those cases stay
    // uniform. When k0 first turns up in the second row, it is learnt last: the expected keys are
    // k1 to k39 and then k0.
    const struct {
        const char *what;
        QByteArray body;
        int rows;
        QStringList keys;
        bool uniform;
    } wide[] = {
        {"an object repeating two of its forty keys", object(fortyAndARepeat), 1, keysOf(40), true},
        {"rows of the same forty keys in another order", "[" + object(forty) + "," + object(fortyBackwards) + "]", 2, keysOf(40), true},
        {"a row repeating keys beside one with them once", "[" + object(fortyAndARepeat) + "," + object(forty) + "]", 2, keysOf(40), true},
        {"a row lacking one of forty keys", "[" + object(forty) + "," + object(thirtyNine) + "]", 2, keysOf(40), false},
        {"a row bringing a fortieth key", "[" + object(thirtyNine) + "," + object(forty) + "]", 2,
         keysOf(40).mid(1) + QStringList{"k0"}, false},
        {"half a million keys", object(halfAMillion), 1, keysOf(500000), true},
    };
    for (const auto &item : wide) {
        SCOPED_TRACE(item.what);
        const RestPayload payload = RestParser::parsePayload(item.body);
        EXPECT_EQ(payload.rows, item.rows);
        EXPECT_EQ(payload.keys, item.keys);
        EXPECT_EQ(payload.keysUniform, item.uniform);
    }
}

TEST(RestParser, ChoosesTheAnswersMediaType)
{
    const struct {
        const char *accept;
        const char *expected;
    } cases[] = {
        {"", "json"},
        {"application/json", "json"},
        {"*/*", "json"},
        {"application/vnd.pgrst.object+json", "object"},
        {"application/vnd.pgrst.object+json;nulls=stripped", "object"},
        {"text/csv", "csv"},
        {"text/html, text/csv;q=0.9", "csv"},
        {"application/xml", "406 PGRST107"},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.accept);
        QByteArray answer;
        // The exception is caught here instead of through codeOf because accepted cases must also
        // show which type was chosen, which codeOf would reduce to "accepted".
        try {
            const RestMedia media = RestParser::parseAccept(item.accept);
            answer = media == RestMedia::Json ? "json" : media == RestMedia::Object ? "object" : "csv";
        } catch (const ApiError &error) {
            answer = QByteArray::number(error.status()) + " " + error.code();
        }
        EXPECT_EQ(answer, item.expected);
    }
}
