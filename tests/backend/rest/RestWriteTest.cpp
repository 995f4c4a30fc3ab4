// Writing over HTTP as a signed-in user: inserts (one object or many), upserts, updates and
// deletes of the filtered rows, the return preferences, counts and refusals.
#include "RestFixture.h"

#include <gtest/gtest.h>

namespace {

// Writes to the notes table over HTTP as user A and checks status, headers and body of the
// answers, then counts rows through an admin connection to see what was stored. Rows that a case
// needs beforehand are made through the interface too, while the counts run with full rights, so
// no policy can hide a leftover. Answers are parsed and written out again before they are compared
// as text. Each case keeps to titles of its own, because many counts select by title alone.
QByteArray compact(const QJsonValue &value)
{
    // QJsonObject keeps its keys sorted, so the text no longer depends on the order the server
    // wrote them in; expected texts must list keys alphabetically. A value that is neither object
    // nor array comes out as an empty array.
    return value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                            : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
}

// A note of user A with a title unique to the test, made through the interface.
qint64 makeNote(const QString &title, const QJsonObject &extra = {})
{
    const RestWorld &w = RestWorld::get();
    QJsonObject row = extra;
    // Inserted after the copy of extra, so the title argument replaces a title that extra may
    // hold.
    row.insert("title", title);
    const TestReply reply = TestHttp(w.tokenA).header("Prefer", "return=representation")
                                .post(restPath(w.notes, {{"select", "id"}}), compact(row));
    EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
    // Even a single inserted object is answered as an array, here with one element that holds just
    // the selected id.
    return jsonArray(reply).first().toObject().value("id").toInteger();
}

// The condition becomes part of the statement as it stands, so it should be a fixed text of the
// test, with changing values passed in params as $1, $2 and so on. Notes of all owners are counted
// unless the condition names one.
qint64 countNotes(const QString &where, const QList<PgParam> &params)
{
    const RestWorld &w = RestWorld::get();
    return TestBackend::admin()->exec(("SELECT count(*) FROM " + w.notes + " WHERE " + where).toUtf8(), params)
        .value(0, 0).toLongLong();
}

} // namespace

TEST(RestWrite, InsertsOneOrManyRowsWithTheAskedAnswer)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    TestHttp http(w.tokenA);

    const TestReply minimal = TestHttp(w.tokenA).post(restPath(w.notes), R"({"title":"ins-minimal"})");
    EXPECT_EQ(minimal.status, 201);
    EXPECT_TRUE(minimal.body.isEmpty());
    // The request named no owner, so finding the row under user A also shows that owner_id was
    // filled in from the signed-in user.
    EXPECT_EQ(countNotes("title = 'ins-minimal' AND owner_id = $1", {w.userA.toUtf8()}), 1);

    const TestReply explicitMinimal = TestHttp(w.tokenA).header("Prefer", "return=minimal")
                                          .post(restPath(w.notes), R"({"title":"ins-minimal-2"})");
    EXPECT_EQ(explicitMinimal.status, 201);
    EXPECT_TRUE(explicitMinimal.body.isEmpty());

    const TestReply one = TestHttp(w.tokenA).header("Prefer", "return=representation")
                              .post(restPath(w.notes, {{"select", "title,owner_id,rank"}}), R"({"title":"ins-one","rank":3})");
    EXPECT_EQ(one.status, 201);
    // select asked for title, owner_id, rank; the expected text has owner_id, rank, title because
    // compact sorts the keys.
    EXPECT_EQ(compact(jsonArray(one)), QByteArray(R"([{"owner_id":")" + w.userA.toUtf8() + R"(","rank":3,"title":"ins-one"}])"));

    // Many rows; "columns" names what is written, a key missing from a row writes null.
    const TestReply many = TestHttp(w.tokenA).header("Prefer", "return=representation,count=exact")
                               .post(restPath(w.notes, {{"columns", "\"title\",\"rank\""}, {"select", "title,rank"}}),
                                     R"([{"title":"ins-many-1","rank":1},{"title":"ins-many-2"}])");
    EXPECT_EQ(many.status, 201);
    // The total after the slash is the number of rows written, two here; for a write the range
    // itself is a star.
    EXPECT_EQ(many.header("Content-Range"), "*/2");
    EXPECT_EQ(compact(jsonArray(many)), R"([{"rank":1,"title":"ins-many-1"},{"rank":null,"title":"ins-many-2"}])");

    const TestReply single = TestHttp(w.tokenA).header("Prefer", "return=representation")
                                 .header("Accept", "application/vnd.pgrst.object+json")
                                 .post(restPath(w.notes, {{"select", "title"}}), R"({"title":"ins-single"})");
    EXPECT_EQ(single.status, 201);
    // The Accept type asks for the bare object instead of an array around it, so the body can be
    // read as an object directly.
    EXPECT_EQ(jsonObject(single).value("title").toString(), "ins-single");

    // An empty array is a valid insert of no rows: it is answered like any other, with 201 and an
    // empty representation, not refused as a bad body.
    const TestReply none = TestHttp(w.tokenA).header("Prefer", "return=representation").post(restPath(w.notes), "[]");
    EXPECT_EQ(none.status, 201);
    EXPECT_EQ(none.body, "[]");
}

TEST(RestWrite, UpsertsMergeOrIgnoreDuplicates)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    const qint64 id = makeNote("ups-original");
    // The id is that of the note just made, so each upsert below that gets as far as writing meets
    // a conflict on it.
    const QByteArray row = QStringLiteral(R"({"id":%1,"title":"ups-changed"})").arg(id).toUtf8();

    const TestReply ignored = TestHttp(w.tokenA).header("Prefer", "resolution=ignore-duplicates,return=representation")
                                  .post(restPath(w.notes, {{"select", "id"}}), row);
    EXPECT_EQ(ignored.status, 201);
    // A row skipped as a duplicate is not part of the representation, so the list is empty
    // although the status is still 201.
    EXPECT_EQ(ignored.body, "[]");
    EXPECT_EQ(countNotes("id = $1 AND title = 'ups-original'", {QByteArray::number(id)}), 1);

    // Has to come after the ignoring upsert: in the other order the title would already be
    // "ups-changed" and the check for the original would fail.
    const TestReply merged = TestHttp(w.tokenA).header("Prefer", "resolution=merge-duplicates,return=representation")
                                 .post(restPath(w.notes, {{"on_conflict", "id"}, {"select", "id,title"}}), row);
    EXPECT_EQ(merged.status, 201) << merged.body.toStdString();
    EXPECT_EQ(jsonArray(merged).first().toObject().value("title").toString(), "ups-changed");
    EXPECT_EQ(countNotes("id = $1 AND title = 'ups-changed'", {QByteArray::number(id)}), 1);

    const TestReply badKey = TestHttp(w.tokenA).header("Prefer", "resolution=merge-duplicates")
                                 .post(restPath(w.notes, {{"on_conflict", "nope"}}), row);
    EXPECT_EQ(badKey.status, 400);
    EXPECT_EQ(jsonObject(badKey).value("code").toString(), "PGRST204");
}

TEST(RestWrite, UpdatesAndDeletesTheFilteredRows)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    const qint64 first = makeNote("upd-a");
    const qint64 second = makeNote("upd-b");
    // Lies outside the id filter used below; that it keeps its rank and outlives the deletes shows
    // that only filtered rows are touched.
    makeNote("upd-untouched");
    // Ids 5 and 6 give "in.(5,6)", one filter that selects both notes.
    const QString both = QStringLiteral("in.(%1,%2)").arg(first).arg(second);

    const TestReply patched = TestHttp(w.tokenA).header("Prefer", "return=representation")
                                  .request("PATCH", restPath(w.notes, {{"id", both}, {"select", "id,rank"}, {"order", "id"}}),
                                           R"({"rank":7,"body":"edited"})");
    EXPECT_EQ(patched.status, 200);
    // The comparison is exact text, so it relies on order=id to put the first note before the
    // second. The body column was changed as well but is not selected, so it does not appear.
    EXPECT_EQ(compact(jsonArray(patched)),
              QStringLiteral(R"([{"id":%1,"rank":7},{"id":%2,"rank":7}])").arg(first).arg(second).toUtf8());

    const TestReply quiet = TestHttp(w.tokenA).header("Prefer", "count=exact")
                                .request("PATCH", restPath(w.notes, {{"id", both}}), R"({"rank":8})");
    EXPECT_EQ(quiet.status, 204);
    // Without return=representation there is no body, yet the count asked for still arrives in the
    // header.
    EXPECT_EQ(quiet.header("Content-Range"), "*/2");
    EXPECT_TRUE(quiet.body.isEmpty());
    // The pattern matches all three notes of this case, so a count of 2 also says that the third
    // was left alone.
    EXPECT_EQ(countNotes("title LIKE 'upd-%' AND rank = 8", {}), 2);

    // An object without keys leaves nothing to set. The answer is an empty list, even though the
    // filter matches two notes, and not an error.
    const TestReply nothing = TestHttp(w.tokenA).header("Prefer", "return=representation")
                                  .request("PATCH", restPath(w.notes, {{"id", both}}), "{}");
    EXPECT_EQ(nothing.status, 200);
    EXPECT_EQ(nothing.body, "[]");

    // One object asked but two rows touched: refused and undone.
    const TestReply notOne = TestHttp(w.tokenA).header("Accept", "application/vnd.pgrst.object+json")
                                 .request("DELETE", restPath(w.notes, {{"id", both}}));
    EXPECT_EQ(notOne.status, 406);
    EXPECT_EQ(jsonObject(notOne).value("code").toString(), "PGRST116");
    // Checked in the table because the 406 could also follow a delete that stayed in effect. The
    // next request needs both notes to be there.
    EXPECT_EQ(countNotes("title IN ('upd-a', 'upd-b')", {}), 2);

    const TestReply deleted = TestHttp(w.tokenA).header("Prefer", "return=representation")
                                  .request("DELETE", restPath(w.notes, {{"id", both}, {"select", "title"}, {"order", "title"}}));
    EXPECT_EQ(deleted.status, 200);
    // Each returned title contains "upd-" once, so two occurrences mean two deleted rows.
    EXPECT_EQ(deleted.body.count("upd-"), 2);
    EXPECT_EQ(countNotes("title IN ('upd-a', 'upd-b')", {}), 0);
    EXPECT_EQ(countNotes("title = 'upd-untouched'", {}), 1);

    const TestReply plain = TestHttp(w.tokenA).request("DELETE", restPath(w.notes, {{"title", "eq.upd-untouched"}}));
    EXPECT_EQ(plain.status, 204);
    // With this the case has removed all three of its notes, so its exact counts by title hold
    // again on a second run over the same table.
    EXPECT_EQ(countNotes("title = 'upd-untouched'", {}), 0);
}

TEST(RestWrite, RefusesBadWritesWithTheInterfaceCodes)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    // Its id provokes the duplicate key below, and its title is what the refused DELETE with limit
    // and PATCH with offset would have matched.
    const qint64 id = makeNote("bad-writes");
    // PGRST102 stands for a body of the wrong form, including an array given to PATCH, and
    // PGRST204 for an unknown column in the body, while an unknown column in a filter gives 42703.
    // Of PostgreSQL's own codes, a duplicate key (23505) and a missing parent row (23503) are
    // answered with 409, a missing required value (23502) and an unreadable number (22P02) with
    // 400.
    const struct {
        QByteArray method;
        QString path;
        QByteArray body;
        int status;
        const char *code;
    } cases[] = {
        {"POST", restPath(w.notes), R"({"title":"x","nope":1})", 400, "PGRST204"},
        {"POST", restPath(w.notes), R"({"title":)", 400, "PGRST102"},
        {"POST", restPath(w.notes), "", 400, "PGRST102"},
        {"POST", restPath(w.notes), R"([{"title":"x"},7])", 400, "PGRST102"},
        {"POST", restPath(w.notes), R"({"rank":1})", 400, "23502"},                       // title is required
        {"POST", restPath(w.notes), QStringLiteral(R"({"id":%1,"title":"dup"})").arg(id).toUtf8(), 409, "23505"},
        {"POST", restPath(w.lines), R"({"note_id":999999999,"text":"x"})", 409, "23503"},
        {"POST", restPath(w.notes), R"({"title":"x","rank":"many"})", 400, "22P02"},
        {"PATCH", restPath(w.notes, {{"id", "eq.1"}}), R"({"nope":1})", 400, "PGRST204"},
        {"PATCH", restPath(w.notes, {{"id", "eq.1"}}), R"([{"rank":1}])", 400, "PGRST102"},
        {"PATCH", restPath(w.notes, {{"nope", "eq.1"}}), R"({"rank":1})", 400, "42703"},
        {"DELETE", restPath(w.notes, {{"id", "xx.1"}}), {}, 400, "PGRST100"},
        {"DELETE", restPath(w.notes, {{"title", "eq.bad-writes"}, {"limit", "1"}}), {}, 400, "PGRST100"},
        {"PATCH", restPath(w.notes, {{"title", "eq.bad-writes"}, {"offset", "1"}}), R"({"rank":1})", 400, "PGRST100"},
        {"PUT", restPath(w.notes), R"({"title":"x"})", 405, "PGRST101"},
        {"POST", restPath("no_such_table"), R"({"a":1})", 404, "PGRST205"},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.method.toStdString() + " " + item.path.toStdString() + " " + item.body.toStdString());
        const TestReply reply = TestHttp(w.tokenA).request(item.method, item.path, item.body);
        EXPECT_EQ(reply.status, item.status) << reply.body.toStdString();
        EXPECT_EQ(jsonObject(reply).value("code").toString(), item.code);
    }
    // This covers the array whose first element was a valid row as well: the 7 after it refuses
    // the whole body, so "x" must not have been stored.
    EXPECT_EQ(countNotes("title IN ('x', 'dup')", {}), 0);
    // The note was made without a rank. Its being there rules out the DELETE with limit, and the
    // null rules out the PATCH with offset, which would have set 1.
    EXPECT_EQ(countNotes("title = 'bad-writes' AND rank IS NULL", {}), 1);
}
