// Planning without a database: a hand-made catalogue picture, requests parsed from HTTP, and
// the plan checked as data (tables, columns, relationships, filters), then the SQL written
// from it checked for what must never be in it.
#include "RestErrors.h"
#include "RestParser.h"
#include "RestPlanner.h"
#include "RestQuery.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Gives all columns the type text and, unless a test changes them later, no default and no
// identity. The primary key joins the unique keys, so a foreign key that covers it can be
// recognised as one to one.
RestTable table(const QString &name, const QStringList &columns, const QStringList &primaryKey,
                const QList<QStringList> &uniqueKeys = {})
{
    // From here on the name means this local struct and hides the function, so the body cannot
    // call itself.
    RestTable table;
    table.name = name;
    // The values in braces are positional, so they must follow the member order of the column
    // type.
    for (const QString &column : columns)
        table.columns.append({column, QStringLiteral("text"), {}, false, false});
    table.primaryKey = primaryKey;
    table.uniqueKeys = uniqueKeys;
    // This has to come after the assignment above, which would otherwise overwrite the list and
    // lose the primary key.
    table.uniqueKeys.prepend(primaryKey);
    return table;
}

// films -> directors (many to one), films <- roles (one to many), films <- cameras (one to one,
// the key is also the primary key), films -> people twice (needs a hint).
const RestSchema &schema()
{
    // Built once, on the first call, and then shared by the tests as a const object, so no test
    // can change what another one sees.
    static const RestSchema picture = [] {
        RestSchema schema;
        // The column count is there on purpose: on films select=count must mean this column, while
        // directors has none and gets the aggregate.
        RestTable films = table("films", {"id", "title", "director_id", "meta", "writer_id", "editor_id", "count"}, {"id"});
        // Columns are changed by position: 0 is id and 1 is title. Reordering the list above would
        // move the identity flag and the default to other columns.
        films.columns[0].identity = true;
        films.columns[1].defaultExpression = "'untitled'::text";
        schema.addTable(films);
        schema.addTable(table("directors", {"id", "name"}, {"id"}));
        schema.addTable(table("roles", {"id", "film_id", "character"}, {"id"}));
        schema.addTable(table("cameras", {"film_id", "camera"}, {"film_id"}));
        schema.addTable(table("people", {"id", "name"}, {"id"}));
        schema.addForeignKey({"films_director_id_fkey", "films", {"director_id"}, "directors", {"id"}});
        schema.addForeignKey({"roles_film_id_fkey", "roles", {"film_id"}, "films", {"id"}});
        // film_id is the whole primary key of cameras, so a film has at most one camera and the
        // embedding is expected as [one], although the key points at films just as the one of
        // roles does.
        schema.addForeignKey({"cameras_film_id_fkey", "cameras", {"film_id"}, "films", {"id"}});
        // Together with the next key this gives films two ways to people. A plain people(name) is
        // refused with 300 PGRST201; a column or a constraint name after the exclamation mark
        // settles it.
        schema.addForeignKey({"films_writer_id_fkey", "films", {"writer_id"}, "people", {"id"}});
        schema.addForeignKey({"films_editor_id_fkey", "films", {"editor_id"}, "people", {"id"}});

        RestFunction add;
        add.name = "add";
        // The third value marks an argument the caller may leave out: a call with a alone is
        // planned, while one with the unknown c finds no function.
        add.arguments = {{"a", "integer", false}, {"b", "integer", true}};
        add.isVolatile = false;
        schema.addFunction(add);
        RestFunction touch;
        touch.name = "touch";
        touch.arguments = {{"id", "integer", false}};
        // The volatility is left at its default here, unlike in the other two functions, and GET
        // on rpc/touch is expected to be refused with 405.
        touch.returns = RestFunction::Returns::Void;
        schema.addFunction(touch);
        RestFunction recent;
        recent.name = "recent_films";
        recent.returns = RestFunction::Returns::Composite;
        recent.returnsSet = true;
        recent.isVolatile = false;
        recent.outColumns = films.columnNames();
        // Naming films as the result table lets the rows of the function embed directors through
        // the foreign keys of films.
        recent.resultTable = "films";
        schema.addFunction(recent);
        return schema;
    }();
    return picture;
}

// Runs the parser and then the planner on the fixture catalogue, with no server between. The query
// must be percent-encoded as on the wire. Either step may throw ApiError, so callers see syntax
// errors and catalogue errors in the same way.
RestPlan plan(const QByteArray &method, const QString &target, const QByteArray &query,
              QList<QPair<QByteArray, QByteArray>> headers = {}, const QByteArray &body = {})
{
    HttpRequest request;
    request.method = method;
    request.subPath = target;
    request.rawQuery = query;
    request.headers = std::move(headers);
    request.body = body;
    return RestPlanner::plan(RestParser::parse(request), schema());
}

// Turns the outcome into one comparable text, such as "404 PGRST205", or "planned" when nothing
// was thrown. An exception of another type passes through and fails the test.
QByteArray refusal(const std::function<void()> &action)
{
    try {
        action();
    } catch (const ApiError &error) {
        return QByteArray::number(error.status()) + " " + error.code();
    }
    return "planned";
}

// "name:kind" of each output, with the relationship of an embedded level.
QString describe(const RestReadPlan &plan)
{
    // Calls itself for embedded levels, so one string covers the whole tree:
    // roles!inner(character) with a filter on roles becomes
    // roles=roles[many,inner,filtered](character=character).
    QStringList parts;
    for (const RestOutput &entry : plan.outputs) {
        switch (entry.kind) {
        case RestOutput::Kind::AllColumns:
            parts << "*";
            break;
        // Shows the output name, the source column, its JSON path and the cast: t:title::text
        // gives t=title::text, and meta->>kind without an alias gives kind=meta->>kind.
        case RestOutput::Kind::Column: {
            QString text = entry.name + "=" + entry.column.column;
            for (const RestPathStep &step : entry.column.path)
                text += (step.asText ? "->>" : "->") + step.key;
            parts << text + (entry.castType.isEmpty() ? "" : "::" + entry.castType);
            break;
        }
        case RestOutput::Kind::Count:
            parts << entry.name + "=count";
            break;
        case RestOutput::Kind::Embed:
        case RestOutput::Kind::Spread: {
            // An embedded level must carry both its plan and its relationship, as both are
            // dereferenced here. The relationship of the top level is not read, so a plain read
            // can be described too.
            const RestReadPlan &child = *entry.embedded;
            // The name is the alias and the source is the table, so w:people shows as w=people.
            // Passing all values to one arg call keeps a percent sign in a name from being taken
            // as a place marker.
            parts << QStringLiteral("%1%2=%3[%4%5%6](%7)")
                         .arg(entry.kind == RestOutput::Kind::Spread ? "..." : "", entry.name, child.source,
                              child.relationship->toOne ? "one" : "many", child.inner ? ",inner" : "",
                              child.filters.isEmpty() ? "" : ",filtered", describe(child));
            break;
        }
        }
    }
    return parts.join(",");
}

} // namespace

TEST(RestPlan, ReadsResolveColumnsPathsAndRelationships)
{
    // The two people cases pick their relationship in different ways, one by column (writer_id)
    // and one by constraint name (films_editor_id_fkey). A filter on roles.character belongs to
    // the embedded level, which is why filtered appears inside its brackets.
    const struct {
        QByteArray query;
        QString expected;
    } cases[] = {
        {"select=id,t:title::text", "id=id,t=title::text"},
        {"select=meta->>kind,n:meta->n", "kind=meta->>kind,n=meta->n"},
        {"select=title,directors(name)", "title=title,directors=directors[one](name=name)"},
        {"select=title,roles(character)", "title=title,roles=roles[many](character=character)"},
        {"select=title,cameras(camera)", "title=title,cameras=cameras[one](camera=camera)"},
        {"select=title,...directors(director:name)", "title=title,...directors=directors[one](director=name)"},
        {"select=title,roles!inner(character)&roles.character=eq.Gummo",
         "title=title,roles=roles[many,inner,filtered](character=character)"},
        {"select=w:people!writer_id(name),e:people!films_editor_id_fkey(name)",
         "w=people[one](name=name),e=people[one](name=name)"},
        {"select=id,roles(count)", "id=id,roles=roles[many](count=count)"},
        {"select=count", "count=count"},  // films has a column named "count"
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.query.toStdString());
        const RestPlan read = plan("GET", "films", item.query);
        // Stops the test on another kind of plan, since the read part compared next would then
        // mean nothing.
        ASSERT_EQ(read.kind, RestPlan::Kind::Read);
        EXPECT_EQ(describe(read.read), item.expected);
    }
    const RestPlan directors = plan("GET", "directors", "select=n:count");
    EXPECT_EQ(describe(directors.read), "n=count");
    // The text alone does not settle this: describe writes n=count both for the aggregate and for
    // a column called count under the alias n.
    EXPECT_EQ(directors.read.outputs.first().kind, RestOutput::Kind::Count);
}

TEST(RestPlan, RefusesWhatTheCatalogueDoesNotHave)
{
    // A filter on roles.character needs roles in the select list, hence PGRST108. Spreading roles
    // fails because a film has many of them, and regclass is refused as a cast target although
    // Postgres has that type.
    const struct {
        QByteArray method;
        QString target;
        QByteArray query;
        QByteArray body;
        const char *expected;
    } cases[] = {
        {"GET", "nope", "", {}, "404 PGRST205"},
        {"GET", "films", "select=nope", {}, "400 42703"},
        {"GET", "films", "nope->>a=eq.1", {}, "400 42703"},
        {"GET", "films", "order=nope", {}, "400 42703"},
        {"GET", "films", "select=id,nope(id)", {}, "400 PGRST200"},
        {"GET", "films", "select=id,people(name)", {}, "300 PGRST201"},
        {"GET", "films", "select=id,...roles(character)", {}, "400 PGRST119"},
        {"GET", "directors", "select=id,count,films(id)", {}, "400 PGRST100"},
        {"GET", "films", "roles.character=eq.x", {}, "400 PGRST108"},
        {"GET", "films", "select=id::regclass", {}, "400 42704"},
        {"POST", "films", "", R"({"nope":1})", "400 PGRST204"},
        {"POST", "rpc/add", "", R"({"c":1})", "404 PGRST202"},
        {"GET", "rpc/touch", "id=1", {}, "405 PGRST101"},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.method.toStdString() + " " + item.target.toStdString() + "?" + item.query.toStdString());
        EXPECT_EQ(refusal([&] { plan(item.method, item.target, item.query, {}, item.body); }), item.expected);
    }
}

TEST(RestPlan, UpdatesAndDeletesNeedAFilter)
{
    // A select list does not count as a filter, so DELETE with select=id is refused like a bare
    // DELETE, while a logic tree does count.
    const struct {
        QByteArray method;
        QByteArray query;
        QByteArray body;
        const char *expected;
    } cases[] = {
        {"PATCH", "", R"({"title":"x"})", "400 21000"},
        {"DELETE", "", {}, "400 21000"},
        {"DELETE", "select=id", {}, "400 21000"},
        {"PATCH", "id=eq.1", R"({"title":"x"})", "planned"},
        {"DELETE", "or=(id.eq.1,id.eq.2)", {}, "planned"},
        {"PATCH", "", "{}", "planned"},  // nothing to write: no statement runs
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.method.toStdString() + " ?" + item.query.toStdString());
        EXPECT_EQ(refusal([&] { plan(item.method, "films", item.query, {}, item.body); }), item.expected);
    }
    // The expectation runs in the handler, so it checks the wording alone; that this request is
    // refused is established by the first case above.
    try {
        plan("PATCH", "films", {}, {}, R"({"title":"x"})");
    } catch (const ApiError &error) {
        EXPECT_EQ(error.message(), "UPDATE requires a WHERE clause");
    }
}

TEST(RestPlan, InsertsKnowTheirColumnsDefaultsAndConflicts)
{
    // The rows have different keys, and the column list is their union: title from both and meta
    // from the second.
    const RestPlan plain = plan("POST", "films", {}, {}, R"([{"title":"a"},{"title":"b","meta":"{}"}])");
    EXPECT_EQ(plain.mutate.columns, QStringList({"title", "meta"}));
    EXPECT_FALSE(plain.mutate.missingDefault);

    // The defaults follow the order of the columns parameter, one entry for each name. The
    // identity column id gets its sequence call, title its own expression, and meta, which has
    // neither, an empty text.
    const RestPlan defaults = plan("POST", "films", "columns=id,title,meta", {{"prefer", "missing=default"}},
                                   R"([{"meta":"{}"},{"id":5,"title":null}])");
    ASSERT_TRUE(defaults.mutate.missingDefault);
    ASSERT_EQ(defaults.mutate.defaults.size(), 3);
    EXPECT_EQ(defaults.mutate.defaults[0].second, R"(nextval(pg_get_serial_sequence('"public"."films"', 'id')))");
    EXPECT_EQ(defaults.mutate.defaults[1].second, "'untitled'::text");
    EXPECT_EQ(defaults.mutate.defaults[2].second, "");

    // With no on_conflict the primary key is the conflict target, and the columns to update are
    // the sent ones without that key: id and title leave title.
    const RestPlan merge = plan("POST", "films", {}, {{"prefer", "resolution=merge-duplicates"}}, R"({"id":1,"title":"t"})");
    ASSERT_TRUE(merge.mutate.conflict.has_value());
    EXPECT_EQ(merge.mutate.conflict->columns, QStringList({"id"}));
    EXPECT_EQ(merge.mutate.conflict->updates, QStringList({"title"}));
    // on_conflict replaces the primary key as the target, and ignoring duplicates leaves nothing
    // to update.
    const RestPlan ignore = plan("POST", "films", "on_conflict=title", {{"prefer", "resolution=ignore-duplicates"}},
                                 R"({"id":1,"title":"t"})");
    EXPECT_EQ(ignore.mutate.conflict->columns, QStringList({"title"}));
    EXPECT_TRUE(ignore.mutate.conflict->updates.isEmpty());
}

TEST(RestPlan, CallsChooseTheOverloadAndTheirResultKind)
{
    // The optional b was not sent, so it is absent from the arguments instead of being passed as
    // null, which leaves its default to the database.
    const RestPlan byPost = plan("POST", "rpc/add", {}, {}, R"({"a":1})");
    EXPECT_EQ(byPost.call.function, "add");
    EXPECT_EQ(byPost.call.result, RestCallPlan::Result::Scalar);
    EXPECT_EQ(byPost.call.arguments, (QList<QPair<QString, QString>>{{"a", "integer"}}));

    // The function takes no arguments, so title is planned as a filter on its rows. The star of
    // the like pattern becomes the SQL wildcard: A* is held as A%.
    const RestPlan byGet = plan("GET", "rpc/recent_films", "select=title,directors(name)&title=like.A*&limit=3");
    EXPECT_EQ(byGet.call.result, RestCallPlan::Result::Rows);
    EXPECT_EQ(describe(byGet.call.rows), "title=title,directors=directors[one](name=name)");
    ASSERT_EQ(byGet.call.rows.filters.size(), 1);
    EXPECT_EQ(byGet.call.rows.filters.first().value, "A%");
    EXPECT_EQ(byGet.call.rows.limit, std::optional<qint64>(3));
    EXPECT_FALSE(byGet.objectBody);

    EXPECT_EQ(plan("POST", "rpc/touch", {}, {}, R"({"id":1})").call.result, RestCallPlan::Result::Void);
}

TEST(RestPlan, StatementsHoldNoRequestText)
{
    // Values travel as parameters; a name of the request's own (an answer's key) appears only
    // as a quoted identifier.
    const QString hostile = "x'); drop table films; --";
    // Encoding lets the quote, the semicolon and the spaces reach the parser as part of one value
    // instead of breaking the query string.
    const QByteArray encoded = QUrl::toPercentEncoding(hostile);
    // The cases put the text into a JSON path key, a plain filter, an in list, a like pattern,
    // inserted and updated values, and a function argument. The path key also names its output, so
    // it can show up as an identifier.
    const struct {
        QByteArray method;
        QString target;
        QByteArray query;
        QByteArray body;
    } cases[] = {
        {"GET", "films", "select=id,meta->>" + QUrl::toPercentEncoding("\"k'); drop table films; --\"") + "&title=eq." + encoded
                             + "&or=(title.in.(%22" + encoded + "%22),meta->>a.like.%22*" + encoded + "*%22)"},
        {"POST", "films", "", QJsonDocument(QJsonObject{{"title", hostile}}).toJson()},
        {"PATCH", "films", "id=eq." + encoded, QJsonDocument(QJsonObject{{"title", hostile}}).toJson()},
        {"POST", "rpc/add", "", QJsonDocument(QJsonObject{{"a", hostile}}).toJson()},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.method.toStdString() + " " + item.query.toStdString());
        const RestPlan planned = plan(item.method, item.target, item.query, {}, item.body);
        const RestStatement statement = RestQuery::build(planned);
        QString outsideIdentifiers = QString::fromUtf8(statement.sql);
        // Cuts out the quoted identifiers, reading a doubled quote as part of the name. What
        // remains is the SQL where request text must not appear.
        outsideIdentifiers.remove(QRegularExpression(QStringLiteral("\"(?:[^\"]|\"\")*\"")));
        EXPECT_FALSE(outsideIdentifiers.contains("drop table")) << statement.sql.toStdString();
        // Looks for the text among the parameters as well, since a statement that simply dropped
        // the value would pass the check above.
        bool carried = false;
        for (const PgParam &param : statement.params)
            carried |= param && param->contains("drop table");
        EXPECT_TRUE(carried);
    }
}
