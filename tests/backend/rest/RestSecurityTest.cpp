// Row-level security decides through every verb and through embedding; hostile request
// texts come back as clear 4xx errors and never reach SQL as text; bad tokens are refused.
#include "RestFixture.h"

#include "Jwt.h"
#include "RawHttp.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Sends requests to a running REST backend, checks status and body or error code, and rereads
// tables through an admin connection to see what was really stored. The two helpers seed and read
// rows with full rights, so setup and final checks do not depend on the policies being tested. The
// first three cases run tables of requests, with a new client for each table entry. The last two
// hold one raw connection open for all their requests, because they look for state passing from
// one request to the next. Both create database functions with random names and drop them at the
// end.
struct OwnedRows {
    qint64 noteA = 0;
    qint64 lineA = 0;
};

// A note of user A with one line, written with full rights.
OwnedRows rowsOfA(const QString &title)
{
    const RestWorld &w = RestWorld::get();
    auto db = TestBackend::admin();
    OwnedRows rows;
    // RETURNING hands back the generated id in the same statement. The owner and title are bound
    // as $1 and $2; only the table name from the fixture is joined into the text.
    rows.noteA = db->exec(("INSERT INTO " + w.notes + " (owner_id, title) VALUES ($1, $2) RETURNING id").toUtf8(),
                          {w.userA.toUtf8(), title.toUtf8()}).value(0, 0).toLongLong();
    // Has to follow the note's insert, because note_id references the notes table: a line naming
    // an unknown note is refused by the foreign key.
    rows.lineA = db->exec(("INSERT INTO " + w.lines + " (note_id, owner_id, text) VALUES ($1, $2, 'secret line') RETURNING id").toUtf8(),
                          {QByteArray::number(rows.noteA), w.userA.toUtf8()}).value(0, 0).toLongLong();
    return rows;
}

// Reads as admin, so a note hidden from some user is still found. A missing row gives the marker
// <gone> instead of an empty text, so a failed comparison tells a deleted note from one whose
// title changed.
QString noteTitle(qint64 id)
{
    const RestWorld &w = RestWorld::get();
    const PgResult row = TestBackend::admin()->exec(("SELECT title FROM " + w.notes + " WHERE id = $1").toUtf8(),
                                                    {QByteArray::number(id)});
    return row.rows() ? row.text(0, 0) : QStringLiteral("<gone>");
}

} // namespace

TEST(RestSecurity, RowsOfOneUserStayInvisibleAndUnchangeableToAnother)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    const OwnedRows a = rowsOfA("private of A");
    // For a note with id 17 this is "eq.17". The same text serves as the filter on id in the notes
    // table and on note_id in the lines table.
    const QString idA = QStringLiteral("eq.%1").arg(a.noteA);

    // A sees its own rows, also embedded both ways.
    const TestReply own = TestHttp(w.tokenA).get(restPath(w.notes, {{"select", "title," + w.lines + "(text)"}, {"id", idA}}));
    // This positive check gives the empty answers below their meaning: if A could not find the row
    // with this filter either, an empty list for B would prove nothing about the policies.
    EXPECT_EQ(jsonArray(own).size(), 1);
    EXPECT_TRUE(own.body.contains("secret line"));

    // Hidden rows are not an error. Row-level security filters them out before a read, PATCH or
    // DELETE picks its rows, so B gets 200 with an empty list. Writing a row the policy forbids
    // does raise an error, 42501, which the interface answers with 403 for a signed-in user and
    // 401 for an anonymous one.
    const struct {
        const char *what;
        QByteArray token;   // empty: anonymous
        QByteArray method;
        QString path;
        QByteArray body;
        int status;
        // The status decides how this is read: from 400 up it is compared with the "code" member
        // of the error object, below that with the whole body. For HEAD it is not used.
        QByteArray answer;  // expected body, or the error code
    } cases[] = {
        {"read", w.tokenB, "GET", restPath(w.notes, {{"id", idA}}), {}, 200, "[]"},
        {"read everything", w.tokenB, "GET", restPath(w.notes, {{"title", "eq.private of A"}}), {}, 200, "[]"},
        {"read lines", w.tokenB, "GET", restPath(w.lines, {{"note_id", idA}}), {}, 200, "[]"},
        {"embed parent", w.tokenB, "GET", restPath(w.lines, {{"select", "id," + w.notes + "(title)"}, {"id", QStringLiteral("eq.%1").arg(a.lineA)}}), {}, 200, "[]"},
        {"count", w.tokenB, "HEAD", restPath(w.notes, {{"id", idA}}), {}, 200, ""},
        {"update", w.tokenB, "PATCH", restPath(w.notes, {{"id", idA}}), R"({"title":"taken by B"})", 200, "[]"},
        {"delete", w.tokenB, "DELETE", restPath(w.notes, {{"id", idA}}), {}, 200, "[]"},
        {"insert as A", w.tokenB, "POST", restPath(w.notes), ("{\"title\":\"forged\",\"owner_id\":\"" + w.userA + "\"}").toUtf8(), 403, "42501"},
        {"upsert over A", w.tokenB, "POST", restPath(w.notes), QStringLiteral(R"({"id":%1,"title":"taken by B"})").arg(a.noteA).toUtf8(), 403, "42501"},
        {"line under A's note", w.tokenB, "POST", restPath(w.lines), QStringLiteral("{\"note_id\":%1,\"text\":\"x\",\"owner_id\":\"%2\"}").arg(a.noteA).arg(w.userA).toUtf8(), 403, "42501"},
        {"anonymous read", {}, "GET", restPath(w.notes, {{"id", idA}}), {}, 200, "[]"},
        {"anonymous insert", {}, "POST", restPath(w.notes), R"({"title":"anon"})", 401, "42501"},
        {"function", w.tokenB, "POST", "/rest/v1/rpc/" + w.fn("my_notes") + "?id=" + idA, "{}", 200, "[]"},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.what);
        TestHttp http(item.token);
        // Only the item whose name starts with "upsert" asks for merging, so that its id conflict
        // becomes an attempt to update A's note; the other POSTs stay plain inserts. Asking for
        // the representation makes a change that touched nothing visible as [], and count=exact
        // supplies the number that the HEAD item is judged by.
        http.header("Prefer", item.method == "POST" && QString(item.what).startsWith("upsert")
                                  ? "return=representation,resolution=merge-duplicates,count=exact"
                                  : "return=representation,count=exact");
        const TestReply reply = http.request(item.method, item.path, item.body);
        EXPECT_EQ(reply.status, item.status) << reply.body.toStdString();
        if (item.status >= 400)
            EXPECT_EQ(jsonObject(reply).value("code").toString().toUtf8(), item.answer);
        else if (item.method != "HEAD")
            EXPECT_EQ(reply.body, item.answer);
        else
            EXPECT_EQ(reply.header("Content-Range"), "*/0");
    }
    // An answer alone cannot show that nothing was written. The unchanged title covers the PATCH,
    // the upsert and the DELETE at once, since a deleted note would read as <gone>.
    EXPECT_EQ(noteTitle(a.noteA), "private of A");
    // One line is the one from rowsOfA; two would mean that the line posted by B under A's note
    // was stored after all.
    EXPECT_EQ(TestBackend::admin()->exec(("SELECT count(*) FROM " + w.lines + " WHERE note_id = $1").toUtf8(),
                                         {QByteArray::number(a.noteA)}).value(0, 0), "1");

    // B's own writes go through and stay B's.
    const TestReply ownNote = TestHttp(w.tokenB).header("Prefer", "return=representation")
                                  .post(restPath(w.notes, {{"select", "owner_id"}}), R"({"title":"of B"})");
    EXPECT_EQ(ownNote.status, 201);
    // The body sent no owner_id, so the value returned here was filled in on the server for the
    // user of the token.
    EXPECT_EQ(jsonArray(ownNote).first().toObject().value("owner_id").toString(), w.userB);

    // The service key passes row-level security, as on the hosted backend.
    const TestReply service = TestHttp(TestBackend::serviceRoleKey()).get(restPath(w.notes, {{"id", idA}}));
    EXPECT_EQ(jsonArray(service).size(), 1);
}

TEST(RestSecurity, HostileRequestTextsAreRefusedAndNeverBecomeSql)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    // Several texts below contain statements that would delete from or drop this very notes table.
    // The note is the witness: its title is read again after all of them have been sent.
    const OwnedRows a = rowsOfA("canary");
    const QString fnAdd = "/rest/v1/rpc/" + w.fn("add");
    // Which code comes back depends on whether the text fits the parameter's grammar. "id;delete
    // from ..." in select is taken as one column name, which does not exist, and gives 42703;
    // "(select 1)" does not parse at all and gives PGRST100.
    const struct {
        QByteArray method;
        QString path;
        QByteArray body;
        int status;
        // The PGRST codes are the interface's own. 42703 and 22P02 are PostgreSQL's codes for an
        // unknown column and for a text that the target type cannot read, such as "1 or 1=1" for a
        // numeric id.
        const char *code;
    } cases[] = {
        // names: tables, columns, order, select
        {"GET", "/rest/v1/pg_catalog.pg_authid", {}, 404, "PGRST205"},
        {"GET", "/rest/v1/..%2Fauth%2Fusers", {}, 404, "PGRST205"},
        {"GET", "/rest/v1/" + w.notes + "%22%3B%20drop%20table%20x%3B--", {}, 404, "PGRST205"},
        {"GET", restPath(w.notes, {{"select", "id,\"title\"\"; drop table " + w.notes + ";--\""}}), {}, 400, "PGRST100"},
        {"GET", restPath(w.notes, {{"select", "id;delete from " + w.notes}}), {}, 400, "42703"},
        {"GET", restPath(w.notes, {{"select", "*,pg_catalog.pg_authid(*)"}}), {}, 400, "PGRST100"},
        {"GET", restPath(w.notes, {{"select", "*,users(*)"}}), {}, 400, "PGRST200"},
        {"GET", restPath(w.notes, {{"select", "title::text);delete from x;--"}}), {}, 400, "PGRST100"},
        {"GET", restPath(w.notes, {{"select", "(select 1)"}}), {}, 400, "PGRST100"},
        {"GET", restPath(w.notes, {{"id) or (1=1", "eq.1"}}), {}, 400, "42703"},
        {"GET", restPath(w.notes, {{"order", "id;drop table x"}}), {}, 400, "42703"},
        {"GET", restPath(w.notes, {{"order", "title,(select 1)"}}), {}, 400, "PGRST100"},
        {"GET", restPath(w.notes, {{"or", "(id.eq.1) or true or (id.eq.1)"}}), {}, 400, "PGRST100"},
        {"GET", restPath(w.notes, {{"or", "(id.eq.1,\"1=1\".eq.1)"}}), {}, 400, "42703"},
        // values: always bound, so at worst the type refuses them
        {"GET", restPath(w.notes, {{"id", "eq.1 or 1=1"}}), {}, 400, "22P02"},
        {"GET", restPath(w.notes, {{"id", "in.(1);delete from x"}}), {}, 400, "PGRST100"},
        {"GET", restPath(w.notes, {{"limit", "1; delete from x"}}), {}, 400, "PGRST100"},
        // functions and their parameter names
        {"POST", "/rest/v1/rpc/" + w.fn("add") + "(1)%3B--", "{}", 404, "PGRST202"},
        {"POST", "/rest/v1/rpc/pg_read_file", R"({"filename":"/etc/passwd"})", 404, "PGRST202"},
        {"POST", fnAdd, R"({"a":1,"b\" => 1); delete from x; --":2})", 404, "PGRST202"},
        // bodies
        {"POST", restPath(w.notes), R"({"title":"x","owner_id\") values (null);--":1})", 400, "PGRST204"},
        {"PATCH", restPath(w.notes, {{"id", "eq.0"}}), R"({"title = 'x'; --":1})", 400, "PGRST204"},
        {"POST", restPath(w.notes, {{"columns", "title,\"x\"\"); --\""}}), R"([{"title":"x"}])", 400, "PGRST100"},
        {"POST", restPath(w.notes, {{"on_conflict", "id) do nothing; --"}}), R"({"title":"x"})", 400, "PGRST204"},
    };
    for (const auto &item : cases) {
        // These items have no name, so method, path and body together identify the one that
        // failed.
        SCOPED_TRACE(item.method.toStdString() + " " + item.path.toStdString() + " " + item.body.toStdString());
        TestHttp http(w.tokenA);
        // on_conflict names the key that an upsert merges on, so the item using it has to ask for
        // merging; the others are sent without a Prefer header.
        if (item.path.contains("on_conflict"))
            http.header("Prefer", "resolution=merge-duplicates");
        const TestReply reply = http.request(item.method, item.path, item.body);
        EXPECT_EQ(reply.status, item.status) << reply.body.toStdString();
        EXPECT_EQ(jsonObject(reply).value("code").toString(), item.code) << reply.body.toStdString();
    }

    // A value that looks like SQL is stored as it is and matched as it is.
    const QString sqlish = "'); delete from " + w.notes + "; --";
    const TestReply stored = TestHttp(w.tokenA).header("Prefer", "return=representation")
                                 .post(restPath(w.notes, {{"select", "title"}}), QJsonDocument(QJsonObject{{"title", sqlish}}).toJson());
    EXPECT_EQ(stored.status, 201);
    const TestReply found = TestHttp(w.tokenA).get(restPath(w.notes, {{"select", "title"}, {"title", "eq." + sqlish}}));
    // One row means that the whole text was compared as a value and that the table was not
    // emptied. The count is exact, so no other test may store this same text for user A.
    EXPECT_EQ(jsonArray(found).size(), 1);
    // Pasted between quotes, this value would read title = '' or ''='', which is true for any row.
    // Bound as a value it is merely a title that no note has, hence 200 with an empty list and not
    // an error.
    const TestReply quoteValue = TestHttp(w.tokenA).get(restPath(w.notes, {{"title", "eq.' or ''='"}}));
    EXPECT_EQ(quoteValue.status, 200);
    EXPECT_EQ(quoteValue.body, "[]");

    EXPECT_EQ(noteTitle(a.noteA), "canary");
    // to_regclass answers null for an unknown relation instead of raising an error, and PostgreSQL
    // writes a true boolean as the text t.
    EXPECT_EQ(TestBackend::admin()->exec("SELECT to_regclass('public.x') IS NULL").value(0, 0), "t");
}

TEST(RestSecurity, RefusesForgedUnsignedAndExpiredTokens)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The expiry lies 600 seconds ahead, so the altered tokens built from these claims are refused
    // for the alteration and not for their age.
    const QJsonObject claims{{"sub", w.userA}, {"role", "authenticated"}, {"aud", "authenticated"}, {"exp", now + 600}};
    const QByteArray valid = Jwt::sign(claims, TestBackend::jwtSecret());
    // A signed token is three parts joined by dots: header, payload and signature, here at indexes
    // 0, 1 and 2. The altered tokens below recombine them.
    const QList<QByteArray> parts = valid.split('.');
    // Tokens use the URL-safe Base64 alphabet without padding. Encoding the header this way keeps
    // it readable, so that what remains to be refused is the algorithm "none".
    const QByteArray noneHeader = QByteArray(R"({"alg":"none","typ":"JWT"})").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // A copy, so claims keeps its own role. The changed set is used twice: once under the old
    // signature, which no longer fits, and once properly signed, where only the role is left as a
    // reason to refuse.
    QJsonObject superClaims = claims;
    superClaims.insert("role", "postgres");

    const struct {
        const char *what;
        QByteArray bearer;
        QByteArray apikey;   // empty: the publishable key
        const char *code;
    } cases[] = {
        {"signed with another secret", Jwt::sign(claims, "not-the-secret-not-the-secret-not-the-secret"), {}, "PGRST301"},
        {"unsigned", noneHeader + "." + parts[1] + ".", {}, "PGRST301"},
        {"signature cut", parts[0] + "." + parts[1], {}, "PGRST301"},
        {"claims changed", parts[0] + "." + QJsonDocument(superClaims).toJson(QJsonDocument::Compact).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + "." + parts[2], {}, "PGRST301"},
        {"expired", TestBackend::tokenFor(w.userA, {}, "authenticated", -60), {}, "PGRST303"},
        {"a role the interface does not serve", Jwt::sign(superClaims, TestBackend::jwtSecret()), {}, "PGRST301"},
        {"garbage", "not-a-token", {}, "PGRST301"},
        {"wrong key", {}, "sb_publishable_wrong", ""},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.what);
        TestHttp http(item.bearer);
        if (!item.apikey.isEmpty())
            http.header("apikey", item.apikey);
        const TestReply reply = http.get(restPath(w.notes));
        EXPECT_EQ(reply.status, 401) << reply.body.toStdString();
        // A code whose first character is the terminating zero is skipped, so an item can ask for
        // the 401 alone.
        if (*item.code) {
            EXPECT_EQ(jsonObject(reply).value("code").toString(), item.code);
        }
    }
    // The unaltered token gets through on the same path, which ties the refusals above to what was
    // changed in each token.
    const TestReply good = TestHttp(valid).get(restPath(w.notes));
    EXPECT_EQ(good.status, 200);
}

// Requests on one client connection are served by one worker and, one after another, by the
// same database connection: each still runs with its own role and claims only, and what a
// request changed in the session (failed or not) never reaches the next.
TEST(RestSecurity, EachRequestOnAReusedConnectionRunsAsItsOwnUser)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    // Ten hexadecimal digits keep the functions and titles of parallel or repeated runs apart.
    // Id128 leaves out braces and hyphens, so the result can be part of an unquoted SQL name.
    const QString s = QUuid::createUuid().toString(QUuid::Id128).left(10);
    const QString whoami = "whoami_" + s, meddle = "meddle_" + s, meddleAndFail = "meddle_fail_" + s;
    auto db = TestBackend::admin();
    // The first function reports the role, user and timeout the session has at that moment. The
    // second changes claims and timeout with false as the last argument of set_config, which makes
    // the change outlast the transaction. The third does the same and then raises, so PostgreSQL
    // rolls its settings back together with the transaction.
    db->execScript(QStringLiteral(R"SQL(
CREATE FUNCTION %1() RETURNS json LANGUAGE sql STABLE AS $$
  SELECT json_build_object('role', current_user, 'sub', auth.uid(), 'timeout', current_setting('statement_timeout'),
                           'backend', pg_backend_pid())$$;
CREATE FUNCTION %2() RETURNS int LANGUAGE plpgsql AS $$BEGIN
  PERFORM set_config('request.jwt.claims', '{"role":"authenticated","sub":"00000000-0000-0000-0000-00000000beef"}', false);
  PERFORM set_config('statement_timeout', '0', false);
  RETURN 1;
END$$;
CREATE FUNCTION %3() RETURNS int LANGUAGE plpgsql AS $$BEGIN
  PERFORM %2();
  RAISE EXCEPTION 'refused after changing the session';
END$$;
)SQL").arg(whoami, meddle, meddleAndFail).toUtf8());
    // Both titles match the single like filter used below, so nothing but row-level security
    // decides which of the two a user gets.
    const QString titleA = "reuse A " + s, titleB = "reuse B " + s;
    db->exec(("INSERT INTO " + w.notes + " (owner_id, title) VALUES ($1, $2), ($3, $4)").toUtf8(),
             {w.userA.toUtf8(), titleA.toUtf8(), w.userB.toUtf8(), titleB.toUtf8()});

    RawHttp http;
    ASSERT_TRUE(http.isConnected());
    // Reads the reply before returning, so requests on the connection do not overlap and each
    // reply belongs to the request just sent. An empty token leaves the Authorization header out,
    // which makes the request anonymous.
    auto ask = [&](const QByteArray &token, const QByteArray &method, const QString &path, const QByteArray &body = {}) {
        QList<QPair<QByteArray, QByteArray>> extra;
        if (!token.isEmpty())
            extra.append({"Authorization", "Bearer " + token});
        EXPECT_TRUE(http.send(RawHttp::request(method, path.toUtf8(), body, extra)));
        return http.read();
    };
    const QString notes = restPath(w.notes, {{"select", "title"}, {"title", "like.reuse*" + s}, {"order", "title"}});
    // Taken before any request has changed the session, and through the interface itself, so the
    // comparison in the loop works for whatever timeout the server is set up with.
    const QString timeout = QJsonDocument::fromJson(ask({}, "POST", "/rest/v1/rpc/" + whoami, "{}").body).object().value("timeout").toString();
    ASSERT_FALSE(timeout.isEmpty());

    const struct {
        const char *who;
        QByteArray token;
        QString role, sub;
        QByteArray rows;
    } users[] = {
        {"user A", w.tokenA, "authenticated", w.userA, QStringLiteral(R"([{"title":"%1"}])").arg(titleA).toUtf8()},
        {"user B", w.tokenB, "authenticated", w.userB, QStringLiteral(R"([{"title":"%1"}])").arg(titleB).toUtf8()},
        {"anonymous", {}, "anon", {}, "[]"},
    };
    // Database process id to the users it has served. Without it, the checks could pass simply
    // because each user happened to get a connection of their own.
    QHash<qint64, QSet<QString>> usersOfBackend;
    // Round 1 calls the function that succeeds, rounds 0 and 2 the one that fails, so both ways of
    // leaving a changed session are followed by further checks.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Each turn checks first and changes the session last. What user A leaves behind is thus
        // looked for by user B, and what the anonymous turn leaves by user A in the next round.
        for (const auto &user : users) {
            SCOPED_TRACE(user.who);
            const RawReply rows = ask(user.token, "GET", notes);
            EXPECT_EQ(rows.status, 200);
            EXPECT_EQ(rows.body, user.rows);

            const QJsonObject self = QJsonDocument::fromJson(ask(user.token, "POST", "/rest/v1/rpc/" + whoami, "{}").body).object();
            EXPECT_EQ(self.value("role").toString(), user.role);
            // For the anonymous user auth.uid() is null, and toString() turns a JSON null into a
            // null string, which equals the empty sub in the table.
            EXPECT_EQ(self.value("sub").toString(), user.sub);
            EXPECT_EQ(self.value("timeout").toString(), timeout);
            usersOfBackend[self.value("backend").toInteger()].insert(QString::fromLatin1(user.who));

            // The session changed by a request, and by a request that failed afterwards.
            EXPECT_EQ(ask(user.token, "POST", "/rest/v1/rpc/" + (round == 1 ? meddle : meddleAndFail), "{}").status,
                      round == 1 ? 200 : 400);
        }
    }
    // A worker keeps a few database connections, and which one a request gets depends on when
    // the one before was handed back: what matters is that one connection served several of
    // the users in turn, so the checks above met a connection another user had left.
    const bool shared = std::any_of(usersOfBackend.cbegin(), usersOfBackend.cend(),
                                    [](const QSet<QString> &users) { return users.size() > 1; });
    EXPECT_TRUE(shared) << "each connection served one user only";
    db->execScript(QStringLiteral("DROP FUNCTION %3(); DROP FUNCTION %2(); DROP FUNCTION %1();").arg(whoami, meddle, meddleAndFail).toUtf8());
}

// Calls of one shape (the same function, the same argument names) are planned once and reused:
// users and tokens alternating on one connection each still get their own role, their own
// token's claims and their own arguments, and a redefined function is planned afresh.
TEST(RestSecurity, CallsOfOneShapeKeepEachCallersClaimsAndArguments)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    const QString echo = "echo_" + QUuid::createUuid().toString(QUuid::Id128).left(10);
    auto db = TestBackend::admin();
    // The function returns its own arguments along with the caller's identity, so one reply shows
    // whether both belong to the same request. The true in current_setting makes a missing setting
    // null instead of an error.
    db->execScript(QStringLiteral(R"SQL(
CREATE FUNCTION %1(n int, tag text) RETURNS json LANGUAGE sql STABLE AS $$
  SELECT json_build_object('role', current_user, 'sub', auth.uid(), 'n', n, 'tag', tag,
                           'note', current_setting('request.jwt.claims', true)::json->>'note')$$;
)SQL").arg(echo).toUtf8());
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    auto signedFor = [now](const QString &user, const QString &note) {
        return Jwt::sign(QJsonObject{{"sub", user}, {"role", "authenticated"}, {"aud", "authenticated"},
                                     {"exp", now + 600}, {"note", note}},
                         TestBackend::jwtSecret());
    };
    // User A appears with two tokens that agree in role and sub. Only the note claim separates
    // them, so claims remembered per user instead of per token would fail here.
    const struct {
        const char *who;
        QByteArray token;
        QString role, sub, note;
    } callers[] = {
        {"user A", signedFor(w.userA, "first"), "authenticated", w.userA, "first"},
        {"user B", signedFor(w.userB, "other"), "authenticated", w.userB, "other"},
        {"user A, another token", signedFor(w.userA, "second"), "authenticated", w.userA, "second"},
        {"anonymous", {}, "anon", {}, {}},
    };

    RawHttp http;
    ASSERT_TRUE(http.isConnected());
    // The path and the two argument names stay the same for all callers and only the values
    // differ, which is what makes these calls one shape.
    auto call = [&](const QByteArray &token, int n, const QString &tag) {
        QList<QPair<QByteArray, QByteArray>> extra;
        if (!token.isEmpty())
            extra.append({"Authorization", "Bearer " + token});
        const QByteArray body = QJsonDocument(QJsonObject{{"n", n}, {"tag", tag}}).toJson(QJsonDocument::Compact);
        EXPECT_TRUE(http.send(RawHttp::request("POST", ("/rest/v1/rpc/" + echo).toUtf8(), body, extra)));
        return http.read();
    };
    // Counts on across the rounds: three rounds of four callers give 1 to 12 without repeats, so
    // an answer made with the arguments of an earlier call cannot match.
    int n = 0;
    for (int round = 0; round < 3; ++round) {
        for (const auto &caller : callers) {
            SCOPED_TRACE(std::string(caller.who) + ", round " + std::to_string(round));
            // The increment happens here, before n is passed to the call, so tag and number agree:
            // user A's first token sends "user A 1", then "user A 5", then "user A 9".
            const QString tag = QStringLiteral("%1 %2").arg(caller.who).arg(++n);
            const RawReply reply = call(caller.token, n, tag);
            ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
            const QJsonObject self = QJsonDocument::fromJson(reply.body).object();
            EXPECT_EQ(self.value("role").toString(), caller.role);
            EXPECT_EQ(self.value("sub").toString(), caller.sub);
            EXPECT_EQ(self.value("note").toString(), caller.note);
            EXPECT_EQ(self.value("n").toInt(), n);
            EXPECT_EQ(self.value("tag").toString(), tag);
        }
    }

    // One key spelling both names with a zero byte between them is another shape: the function
    // has no such argument, however the key of a kept shape is written.
    EXPECT_TRUE(http.send(RawHttp::request("POST", ("/rest/v1/rpc/" + echo).toUtf8(), R"({"n\u0000tag":1})", {})));
    // Sent after the loop, when the shape with n and tag has already been in use. If the joined
    // name were mistaken for it, the call would not end in the 404 for an unknown function.
    const RawReply joined = http.read();
    EXPECT_EQ(joined.status, 404) << joined.body.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(joined.body).object().value("code").toString(), "PGRST202");

    // The same shape after the function changed what it answers: the new definition answers.
    db->execScript(QStringLiteral("CREATE OR REPLACE FUNCTION %1(n int, tag text) RETURNS json LANGUAGE sql STABLE "
                                  "AS $$ SELECT json_build_object('n', n * 2, 'tag', upper(tag))$$;").arg(echo).toUtf8());
    const RawReply changed = call(callers[0].token, 21, "after");
    ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
    // The whole object is compared: 21 doubled and the tag in capitals come from the new
    // definition, while the old one would also have added role, sub and note.
    EXPECT_EQ(QJsonDocument::fromJson(changed.body).object(), (QJsonObject{{"n", 42}, {"tag", "AFTER"}}));
    // The argument types belong to the function's identity, so they are named as it was created.
    db->execScript(QStringLiteral("DROP FUNCTION %1(int, text);").arg(echo).toUtf8());
}
