/*
 * Builds the tables and rows the realtime tests work on. Each helper asks TestBackend::admin() for
 * its own connection, so no state passes between helpers except what is in the database.
 * ensureTables() has to run before anything touches the item tables; businesses and memberships go
 * into tables it does not make. insertRow() is the shared path for rows whose table may demand
 * columns the caller did not name, while insertItem() writes its fixed columns directly. The last
 * two helpers drive a RealtimeTestClient against those rows.
 */
#include "RealtimeFixtures.h"

#include "RealtimeTestClient.h"

#include "TestBackend.h"

#include <QStringList>
#include <QUuid>

namespace RealtimeFixtures {
namespace {

// Fills the required columns a test does not care about, so the fixture keeps working
// whatever else the application's business tables carry.
QString insertRow(PgConnection &db, const QString &table, QList<QPair<QString, QByteArray>> values)
{
    // These are the columns PostgreSQL would refuse to leave out: NOT NULL, with no default,
    // identity or generated value to supply them.
    const PgResult required = db.exec(
        "SELECT column_name, data_type FROM information_schema.columns"
        " WHERE table_schema = 'public' AND table_name = $1 AND is_nullable = 'NO'"
        "   AND column_default IS NULL AND is_identity = 'NO' AND is_generated = 'NEVER'",
        {table.toUtf8()});
    for (int i = 0; i < required.rows(); ++i) {
        const QString column = required.text(i, 0);
        const QString type = required.text(i, 1);
        bool given = false;
        for (const auto &value : values)
            given |= value.first == column;
        if (given)
            continue;
        QByteArray filler = "realtime test";
        // Types come as information_schema spells them, so smallint, integer and bigint all match
        // "int", and an array of any element type reads "ARRAY". "{}" serves both an empty JSON
        // object and an empty array. The uuid is new for each row, so a unique uuid column does
        // not collide.
        if (type == "uuid")
            filler = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
        else if (type == "boolean")
            filler = "false";
        else if (type.contains("int") || type == "numeric" || type.contains("double") || type == "real")
            filler = "0";
        else if (type.startsWith("timestamp") || type == "date")
            filler = "2026-01-01T00:00:00Z";
        else if (type.startsWith("json") || type == "ARRAY")
            filler = "{}";
        values.append({column, filler});
    }
    QStringList columns, placeholders;
    QList<PgParam> params;
    // The three lists grow in step, so column n, placeholder $n and parameter n belong together.
    // The number is taken before the value is appended: with an empty params the first column gets
    // $1.
    for (const auto &[column, value] : values) {
        columns << '"' + column + '"';
        placeholders << QStringLiteral("$%1").arg(params.size() + 1);
        params << value;
    }
    // Identifiers cannot be bound as parameters, so they are quoted and spliced in while the
    // values are bound. The table must have an id column, even where the caller drops the answer.
    const PgResult row = db.exec(QStringLiteral("INSERT INTO public.\"%1\" (%2) VALUES (%3) RETURNING id::text")
                                     .arg(table, columns.join(", "), placeholders.join(", "))
                                     .toUtf8(),
                                 params);
    return row.text(0, 0);
}

} // namespace

void ensureTables()
{
    auto db = TestBackend::admin();
    // A check without the lock, so that once both tables exist later calls take no lock and run no
    // DDL. A change to the script below therefore does not reach a database that already has them.
    const PgResult present = db->exec("SELECT to_regclass('public.realtime_test_items') IS NOT NULL"
                                      " AND to_regclass('public.realtime_test_unpublished') IS NOT NULL");
    if (present.value(0, 0) == "t")
        return;
    // Made once, under a lock, so parallel tests neither race nor touch (and lock) tables that
    // other tests are using.
    db->transaction([&] {
        // Held until the transaction ends. A second caller waits here, then finds the tables
        // present in the IF checks and makes nothing.
        db->exec("SELECT pg_advisory_xact_lock(7340299)");
        // The restrictive policy is ANDed with the read policy: a restricted row with a user_id
        // but no business_id is hidden even from that user. SELECT is revoked on the whole table
        // before being granted by column, since a table-wide grant would still expose "secret".
        db->execScript(R"SQL(
DO $$
BEGIN
  IF to_regclass('public.realtime_test_items') IS NULL THEN
    CREATE TABLE public.realtime_test_items (
      id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
      business_id uuid, user_id uuid, name text, qty numeric, note text,
      restricted boolean NOT NULL DEFAULT false, secret text);
    ALTER TABLE public.realtime_test_items ENABLE ROW LEVEL SECURITY;
    CREATE POLICY realtime_test_items_read ON public.realtime_test_items FOR SELECT TO authenticated
      USING (business_id IN (SELECT public.member_business_ids()) OR user_id = (SELECT auth.uid()));
    CREATE POLICY realtime_test_items_restricted ON public.realtime_test_items AS RESTRICTIVE FOR SELECT
      TO authenticated
      USING (NOT restricted OR business_id IN (SELECT public.permitted_business_ids('full_control')));
    CREATE POLICY realtime_test_items_write ON public.realtime_test_items FOR INSERT TO authenticated
      WITH CHECK (true);
    REVOKE SELECT ON public.realtime_test_items FROM anon, authenticated;
    GRANT SELECT (id, business_id, user_id, name, qty, note, restricted) ON public.realtime_test_items
      TO anon, authenticated;
    ALTER PUBLICATION supabase_realtime ADD TABLE public.realtime_test_items;
  END IF;
  IF to_regclass('public.realtime_test_unpublished') IS NULL THEN
    CREATE TABLE public.realtime_test_unpublished (
      id uuid PRIMARY KEY DEFAULT gen_random_uuid(), business_id uuid);
    ALTER TABLE public.realtime_test_unpublished ENABLE ROW LEVEL SECURITY;
  END IF;
END
$$;
)SQL");
    });
}

QString createBusiness(const QString &ownerId)
{
    auto db = TestBackend::admin();
    return insertRow(*db, "businesses", {{"owner_id", ownerId.toUtf8()}});
}

void addMember(const QString &businessId, const QString &userId, const QString &status)
{
    auto db = TestBackend::admin();
    insertRow(*db, "business_memberships",
              {{"business_id", businessId.toUtf8()}, {"user_id", userId.toUtf8()}, {"status", status.toUtf8()}});
}

void setMemberStatus(const QString &businessId, const QString &userId, const QString &status, bool quietly)
{
    auto db = TestBackend::admin();
    // Replica mode keeps ordinary triggers from firing. It is a session setting, so it must go out
    // on the same connection, ahead of the update.
    if (quietly)
        db->exec("SET session_replication_role = replica");
    db->exec("UPDATE public.business_memberships SET status = $3 WHERE business_id = $1 AND user_id = $2",
             {businessId.toUtf8(), userId.toUtf8(), status.toUtf8()});
}

QString insertItem(const QString &businessId, const QString &userId, const QString &name, const QByteArray &note)
{
    auto db = TestBackend::admin();
    // An empty id must not be sent as empty text, which PostgreSQL rejects for a uuid.
    const PgResult row = db->exec("INSERT INTO public.realtime_test_items (business_id, user_id, name, qty, note)"
                                  " VALUES ($1, $2, $3, 2.5, $4) RETURNING id::text",
                                  {businessId.isEmpty() ? PgParam() : PgParam(businessId.toUtf8()),
                                   userId.isEmpty() ? PgParam() : PgParam(userId.toUtf8()), name.toUtf8(),
                                   note.isEmpty() ? PgParam() : PgParam(note)});
    return row.text(0, 0);
}

QString insertItemWith(const QList<QPair<QString, QByteArray>> &values)
{
    auto db = TestBackend::admin();
    // The item table's NOT NULL columns have defaults, so insertRow() adds no filler here and
    // `values` must name at least one column.
    return insertRow(*db, kTable, values);
}

bool insertUntilOneArrives(RealtimeTestClient &client, const QString &businessId, const QString &userId,
                           const QString &prefix)
{
    for (int attempt = 0; attempt < 40; ++attempt) {
        const QString name = QStringLiteral("%1 %2").arg(prefix).arg(attempt);
        insertItem(businessId, userId, name);
        // Only this attempt's name counts. Messages of another shape yield empty JSON values along
        // the path and do not match.
        const auto sent = client.waitFor([&](const QJsonObject &m) {
            return m.value("event") == "postgres_changes" &&
                   m.value("payload").toObject().value("data").toObject().value("record").toObject().value("name").toString() ==
                       name;
        }, 500);
        if (sent)
            return true;
    }
    return false;
}

bool joinItemsAt(RealtimeTestClient &client, const QString &serverUrl, const QString &businessId,
                 const QString &ownerId)
{
    // The join is sent only if the socket opened. The key opens the socket; the owner's token goes
    // with the join.
    return client.open(RealtimeTestClient::socketUrl(serverUrl, TestBackend::publishableKey())) &&
           client.joinChanges("items", kTable, "business_id=eq." + businessId, TestBackend::tokenFor(ownerId))
                   .value("status") == "ok";
}

} // namespace RealtimeFixtures
