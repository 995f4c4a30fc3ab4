/*
 * Creates the database objects and users that the REST tests query, and gives those tests helpers
 * for writing request paths and reading replies. The first call of RestWorld::get() runs build(),
 * which picks a random suffix, makes two users with their tokens, and sends one SQL script through
 * the admin connection; later calls return the same constant object. A test takes the suffixed
 * names from that object, turns them into a path with restPath, and reads the answer through
 * jsonArray, jsonObject or ids. The expected values in the tests rest on the rows inserted here,
 * so a change to the script's data changes their answers.
 */
#include "RestFixture.h"

#include <QJsonDocument>
#include <QUuid>
#include <QUrl>

namespace {

RestWorld build()
{
    RestWorld world;
    // Id128 writes the UUID as lower-case hex digits without braces or hyphens, so the ten
    // characters kept can end an unquoted SQL name. PostgreSQL folds unquoted names to lower case,
    // and these stay the same under that folding.
    world.suffix = QUuid::createUuid().toString(QUuid::Id128).left(10);
    // These names must match the ones in the script once its "_S" endings are replaced: shop_S
    // there and "shop_" + suffix here become the same table. A table renamed in one place has to
    // be renamed in the other.
    world.shop = "shop_" + world.suffix;
    world.parts = "shop_parts_" + world.suffix;
    world.notes = "notes_" + world.suffix;
    world.lines = "note_lines_" + world.suffix;
    world.links = "links_" + world.suffix;
    world.odd = "odd_" + world.suffix;
    world.oddChild = "odd_child_" + world.suffix;
    world.userA = TestBackend::createUser();
    world.userB = TestBackend::createUser();
    world.tokenA = TestBackend::tokenFor(world.userA);
    world.tokenB = TestBackend::tokenFor(world.userB);

    // The raw string needs its own SQL delimiter because the text holds )" inside the quoted
    // column name of odd_S, which would end a plain raw string. Row i of shop_S costs i * 10.5, so
    // row 29 costs 304.5 and row 30 costs 315; multiples of 3 are tea, and multiples of 5 have a
    // null stock. Tables come before the functions that return their rows or select from them, as
    // PostgreSQL by default checks an SQL function's body when it is created.
    QString sql = R"SQL(
CREATE TABLE shop_S (id int PRIMARY KEY, name text NOT NULL, price numeric(12,2), category text,
                     stock int, active boolean NOT NULL DEFAULT true, tags text[] NOT NULL DEFAULT '{}',
                     details jsonb, made_on date);
ALTER TABLE shop_S ENABLE ROW LEVEL SECURITY;
CREATE POLICY shop_read ON shop_S FOR SELECT USING (true);
INSERT INTO shop_S (id, name, price, category, stock, active, tags, details, made_on)
SELECT i, 'Item ' || lpad(i::text, 2, '0'), i * 10.5, CASE WHEN i % 3 = 0 THEN 'tea' WHEN i % 3 = 1 THEN 'coffee' ELSE 'spice' END,
       CASE WHEN i % 5 = 0 THEN NULL ELSE i END, i % 4 <> 0, ARRAY['t' || (i % 2)], jsonb_build_object('n', i),
       date '2024-01-01' + i
  FROM generate_series(1, 30) i;
UPDATE shop_S SET name = 'Tea, green (loose)' WHERE id = 3;
UPDATE shop_S SET name = 'Chai "masala"' WHERE id = 6;
UPDATE shop_S SET name = 'Pepper + salt' WHERE id = 8;

CREATE TABLE shop_parts_S (id int PRIMARY KEY, item_id int NOT NULL REFERENCES shop_S(id), label text, qty int);
ALTER TABLE shop_parts_S ENABLE ROW LEVEL SECURITY;
CREATE POLICY parts_read ON shop_parts_S FOR SELECT USING (true);
INSERT INTO shop_parts_S VALUES (1, 1, 'lid', 1), (2, 1, 'box', 2), (3, 1, 'seal', 3), (4, 2, 'lid', 4);

CREATE TABLE links_S (id int PRIMARY KEY, from_id int REFERENCES shop_S(id), to_id int REFERENCES shop_S(id));
ALTER TABLE links_S ENABLE ROW LEVEL SECURITY;
CREATE POLICY links_read ON links_S FOR SELECT USING (true);
INSERT INTO links_S VALUES (1, 1, 2);

CREATE TABLE odd_S ("_r" int PRIMARY KEY, "t0" text, "_e2" text, "we""ird, (name)" text);
ALTER TABLE odd_S ENABLE ROW LEVEL SECURITY;
CREATE POLICY odd_read ON odd_S FOR SELECT USING (true);
INSERT INTO odd_S VALUES (1, 'a', 'b', 'c');
CREATE TABLE odd_child_S ("_r" int REFERENCES odd_S("_r"), "_e3" text);
ALTER TABLE odd_child_S ENABLE ROW LEVEL SECURITY;
CREATE POLICY odd_child_read ON odd_child_S FOR SELECT USING (true);
INSERT INTO odd_child_S VALUES (1, 'x');

CREATE TABLE notes_S (id bigserial PRIMARY KEY, owner_id uuid NOT NULL DEFAULT auth.uid(), title text NOT NULL,
                      body text, rank int, created_at timestamptz NOT NULL DEFAULT now(),
                      status text NOT NULL DEFAULT 'open');
ALTER TABLE notes_S ENABLE ROW LEVEL SECURITY;
CREATE POLICY notes_own ON notes_S USING (owner_id = auth.uid()) WITH CHECK (owner_id = auth.uid());

CREATE TABLE note_lines_S (id bigserial PRIMARY KEY, note_id bigint NOT NULL REFERENCES notes_S(id) ON DELETE CASCADE,
                           owner_id uuid NOT NULL DEFAULT auth.uid(), text text);
ALTER TABLE note_lines_S ENABLE ROW LEVEL SECURITY;
CREATE POLICY lines_own ON note_lines_S USING (owner_id = auth.uid()) WITH CHECK (owner_id = auth.uid());

CREATE FUNCTION add_S(a int, b int DEFAULT 10) RETURNS int LANGUAGE sql STABLE AS 'SELECT a + b';
CREATE FUNCTION add_S(a int, b int, c int) RETURNS int LANGUAGE sql STABLE AS 'SELECT a + b + c';
CREATE FUNCTION greet_S(name text) RETURNS text LANGUAGE sql IMMUTABLE AS $$SELECT 'Hello, ' || name$$;
CREATE FUNCTION echo_S(payload jsonb) RETURNS jsonb LANGUAGE sql IMMUTABLE AS 'SELECT payload';
CREATE FUNCTION refuse_S(reason text) RETURNS int LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION '%', reason; END$$;
CREATE FUNCTION nothing_S() RETURNS void LANGUAGE sql AS 'SELECT';
CREATE FUNCTION priced_S(min_price numeric) RETURNS SETOF shop_S LANGUAGE sql STABLE
  AS 'SELECT * FROM shop_S WHERE price >= min_price ORDER BY id';
CREATE FUNCTION pair_S(x int) RETURNS TABLE(a int, b text) LANGUAGE sql IMMUTABLE AS 'SELECT x, x::text';
CREATE FUNCTION first_item_S() RETURNS shop_S LANGUAGE sql STABLE AS 'SELECT * FROM shop_S WHERE id = 1';
CREATE FUNCTION words_S(n int) RETURNS SETOF text LANGUAGE sql IMMUTABLE AS 'SELECT ''w'' || g FROM generate_series(1, n) g';
CREATE FUNCTION sum_list_S(xs int[], tags text[] DEFAULT '{}') RETURNS int LANGUAGE sql IMMUTABLE
  AS 'SELECT coalesce(sum(x), 0)::int + coalesce(array_length(tags, 1), 0) FROM unnest(xs) x';
CREATE FUNCTION my_notes_S() RETURNS SETOF notes_S LANGUAGE sql STABLE AS 'SELECT * FROM notes_S ORDER BY id';
CREATE FUNCTION add_note_S(title text) RETURNS notes_S LANGUAGE sql
  AS 'INSERT INTO notes_S (title) VALUES (title) RETURNING *';
CREATE FUNCTION not_found_S() RETURNS int LANGUAGE plpgsql
  AS $$BEGIN RAISE EXCEPTION 'Customer not found' USING ERRCODE = 'P0002'; END$$;
CREATE FUNCTION pay_S() RETURNS int LANGUAGE plpgsql AS $$BEGIN
  RAISE SQLSTATE 'PGRST' USING MESSAGE = '{"code":"PAY1","message":"Payment Required","details":"Quota exceeded"}',
                               DETAIL = '{"status":402,"headers":{"X-Powered-By":"Zentu","Content-Length":"1"}}';
END$$;
CREATE FUNCTION bad_raise_S() RETURNS int LANGUAGE plpgsql
  AS $$BEGIN RAISE SQLSTATE 'PGRST' USING MESSAGE = 'not json', DETAIL = 'no'; END$$;
CREATE FUNCTION two_rows_S() RETURNS int LANGUAGE sql AS 'SELECT (SELECT id FROM shop_S WHERE id < 3)';
)SQL";
    // The replacement is case-sensitive and runs over the whole script, function bodies and
    // foreign keys included. New SQL text must therefore not hold "_S" for another purpose.
    sql.replace("_S", "_" + world.suffix);
    TestBackend::admin()->execScript(sql.toUtf8());
    return world;
}

} // namespace

const RestWorld &RestWorld::get()
{
    // A function-local static is initialised once, even when threads race for it, and later calls
    // pay nothing for the setup. If build() throws, the object stays uninitialised and the next
    // call tries again.
    static const RestWorld world = build();
    return world;
}

// Pairs are written in the order given, and a key may appear twice, which a map would not allow.
// The table name goes into the path as it is; only keys and values are encoded.
QString restPath(const QString &table, const QList<QPair<QString, QString>> &query)
{
    // As URLSearchParams writes it: space as '+', everything but [A-Za-z0-9*-._] %-encoded.
    auto encode = [](const QString &text) {
        // A plus sign in the text becomes %2B before the remaining spaces become '+', so the two
        // stay distinct: "a b+c" gives "a+b%2Bc". Replacing spaces first would lose that
        // difference.
        return QString::fromLatin1(text.toUtf8().toPercentEncoding(" *-._", {}).replace(' ', '+'));
    };
    QStringList parts;
    for (const auto &[key, value] : query)
        parts << encode(key) + "=" + encode(value);
    return "/rest/v1/" + table + (parts.isEmpty() ? QString() : "?" + parts.join("&"));
}

// A body that isn't a JSON array gives an empty array rather than an error, so an empty result
// alone doesn't show that the request succeeded.
QJsonArray jsonArray(const TestReply &reply)
{
    return QJsonDocument::fromJson(reply.body).array();
}

// An array or unparsable body gives an empty object, whose members then read as empty strings or
// zeros.
QJsonObject jsonObject(const TestReply &reply)
{
    return QJsonDocument::fromJson(reply.body).object();
}

QList<int> ids(const TestReply &reply)
{
    QList<int> list;
    // Order and duplicates are kept. A row whose id is absent or not a number counts as 0, a value
    // that no shop row has.
    for (const QJsonValue &row : jsonArray(reply))
        list << row.toObject().value("id").toInt();
    return list;
}
