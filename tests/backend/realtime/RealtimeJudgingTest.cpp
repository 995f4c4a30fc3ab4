// The database judges a burst of table changes for every subscriber of the server in one call
// (realtime.judge_changes): each distinct token is tested once, for all the rows at once. That
// must decide exactly what judging each change for each subscriber alone decides.
#include "PgConnection.h"
#include "RealtimeFixtures.h"
#include "TestBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

QJsonObject claimsOf(const QString &userId)
{
    return {{"role", "authenticated"}, {"sub", userId}, {"aud", "authenticated"}};
}

QJsonArray filter(const QString &column, const QString &op, const QString &value)
{
    return {QJsonObject{{"column", column}, {"op", op}, {"not", false}, {"value", value}}};
}

QJsonObject row(const QString &business, const QString &user, const QString &name, bool restricted = false)
{
    return {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"business_id", business},
            {"user_id", user.isEmpty() ? QJsonValue() : QJsonValue(user)},
            {"name", name},
            {"qty", 1},
            {"note", QJsonValue()},
            {"restricted", restricted},
            {"secret", "s"}};
}

QJsonObject change(const QString &type, const QJsonValue &record, const QJsonValue &oldRecord)
{
    return {{"schema", "public"}, {"table", RealtimeFixtures::kTable}, {"type", type},
            {"record", record}, {"old_record", oldRecord}};
}

QByteArray compact(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

struct Subscriber {
    const char *who;
    QJsonObject claims;
    QJsonArray filters;
};

// What the answer lets through, as "change/subscription/record|old".
QSet<QString> decisions(PgConnection &db, const QJsonArray &changes, const QJsonArray &claims,
                        const QJsonArray &subscriptions, int firstChange = 0)
{
    const PgResult result = db.exec("SELECT realtime.judge_changes($1::jsonb, $2::jsonb, $3::jsonb)::text",
                                    {compact(changes), compact(claims), compact(subscriptions)});
    QSet<QString> seen;
    const QJsonObject answer = QJsonDocument::fromJson(result.value(0, 0)).object();
    for (const QJsonValue &group : answer.value("visible").toArray())
        for (const QJsonValue &slot : group.toArray().at(0).toArray())
            for (const QJsonValue &id : group.toArray().at(1).toArray())
                seen.insert(QStringLiteral("%1/%2/%3")
                                .arg(firstChange + slot.toInt() / 2)
                                .arg(id.toInt())
                                .arg(slot.toInt() % 2 == 0 ? "record" : "old"));
    return seen;
}

} // namespace

TEST(RealtimeJudging, ABurstJudgedForAllSubscribersAtOnceDecidesAsEachChangeAndSubscriberAlone)
{
    ZENTU_REQUIRE_BACKEND();
    RealtimeFixtures::ensureTables();
    const QString owner = TestBackend::createUser(), member = TestBackend::createUser(),
                  manager = TestBackend::createUser(), removed = TestBackend::createUser(),
                  stranger = TestBackend::createUser();
    const QString shop = RealtimeFixtures::createBusiness(owner), warehouse = RealtimeFixtures::createBusiness(owner);
    RealtimeFixtures::addMember(shop, member);
    RealtimeFixtures::addMember(shop, manager);
    RealtimeFixtures::addMember(shop, removed);
    auto db = TestBackend::admin();
    // The manager holds full control: the restricted rows are theirs to read, not the member's.
    db->exec("UPDATE public.business_memberships SET permissions = '{full_control}' WHERE business_id = $1 AND user_id = $2",
             {shop.toUtf8(), manager.toUtf8()});
    RealtimeFixtures::setMemberStatus(shop, removed, "revoked", true);

    const QJsonObject moving = row(shop, {}, "moving");
    QJsonObject moved = moving;
    moved.insert("business_id", warehouse);
    const QJsonArray changes{
        change("INSERT", row(shop, owner, "open"), {}),
        change("INSERT", row(shop, owner, "restricted", true), {}),
        change("INSERT", row(warehouse, owner, "warehouse"), {}),
        change("UPDATE", moved, moving),                                   // leaves the shop
        change("DELETE", {}, row(shop, owner, "restricted-gone", true)),
        change("INSERT", row(warehouse, member, "the member's own"), {}),  // readable by its user
    };
    const QString shopId = shop;
    const Subscriber subscribers[] = {
        {"owner", claimsOf(owner), {}},
        {"owner, the shop", claimsOf(owner), filter("business_id", "eq", shopId)},
        {"member", claimsOf(member), {}},
        {"member, the shop", claimsOf(member), filter("business_id", "eq", shopId)},
        {"member, by name", claimsOf(member), filter("name", "like", "open%")},
        {"member, a column it may not read", claimsOf(member), filter("secret", "eq", "s")},
        {"manager", claimsOf(manager), {}},
        {"removed member", claimsOf(removed), filter("business_id", "eq", shopId)},
        {"stranger", claimsOf(stranger), {}},
        {"anonymous", QJsonObject{{"role", "anon"}}, {}},
        {"service role", QJsonObject{{"role", "service_role"}}, {}},
    };

    // All at once: each distinct token listed once, every subscription, every change.
    QJsonArray claimsList, subscriptions;
    QHash<QString, int> claimsIndex;
    for (int id = 0; id < int(std::size(subscribers)); ++id) {
        const QString key = compact(subscribers[id].claims);
        if (!claimsIndex.contains(key)) {
            claimsIndex.insert(key, int(claimsList.size()));
            claimsList.append(subscribers[id].claims);
        }
        subscriptions.append(QJsonObject{{"id", id}, {"claims", claimsIndex.value(key)}, {"filters", subscribers[id].filters}});
    }
    const QSet<QString> together = decisions(*db, changes, claimsList, subscriptions);

    // One by one: each change for each subscriber alone.
    QSet<QString> alone;
    for (int c = 0; c < int(changes.size()); ++c)
        for (int id = 0; id < int(std::size(subscribers)); ++id)
            alone += decisions(*db, QJsonArray{changes.at(c)}, QJsonArray{subscribers[id].claims},
                               QJsonArray{QJsonObject{{"id", id}, {"claims", 0}, {"filters", subscribers[id].filters}}},
                               c);
    EXPECT_EQ(together, alone);

    // And what they decide is what each may read.
    const auto seenBy = [&](int id) {
        QSet<QString> seen;
        for (const QString &decision : together)
            if (decision.section('/', 1, 1).toInt() == id)
                seen.insert(decision.section('/', 0, 0) + "/" + decision.section('/', 2, 2));
        return seen;
    };
    const QSet<QString> everything{"0/record", "1/record", "2/record", "3/record", "3/old", "4/old", "5/record"};
    EXPECT_EQ(seenBy(0), everything);
    EXPECT_EQ(seenBy(1), (QSet<QString>{"0/record", "1/record", "3/old", "4/old"}));
    EXPECT_EQ(seenBy(2), (QSet<QString>{"0/record", "3/old", "5/record"}));
    EXPECT_EQ(seenBy(3), (QSet<QString>{"0/record", "3/old"}));
    EXPECT_EQ(seenBy(4), (QSet<QString>{"0/record"}));
    EXPECT_EQ(seenBy(5), QSet<QString>());
    EXPECT_EQ(seenBy(6), (QSet<QString>{"0/record", "1/record", "3/old", "4/old"}));
    EXPECT_EQ(seenBy(7), QSet<QString>());
    EXPECT_EQ(seenBy(8), QSet<QString>());
    EXPECT_EQ(seenBy(9), QSet<QString>());
    EXPECT_EQ(seenBy(10), everything);
}

// One owner of one business, and tables its members may read, judged for the owner alone.
class RealtimeJudgingOneTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        owner = TestBackend::createUser();
        shop = RealtimeFixtures::createBusiness(owner);
        db = TestBackend::admin();
    }

    // A new published table of `columns` (after its id and business_id) that members may read
    // where `condition` also holds.
    void createTable(const QString &prefix, const QString &columns, const QString &condition)
    {
        table = prefix + QUuid::createUuid().toString(QUuid::Id128).left(10);
        db->execScript(QStringLiteral(R"SQL(
CREATE TABLE public.%1 (id bigint PRIMARY KEY, business_id uuid, %2);
ALTER TABLE public.%1 ENABLE ROW LEVEL SECURITY;
CREATE POLICY members_read ON public.%1 FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.member_business_ids()) AND (%3));
ALTER PUBLICATION supabase_realtime ADD TABLE public.%1;
)SQL").arg(table, columns, condition).toUtf8());
    }
    void TearDown() override
    {
        if (!table.isEmpty())
            db->exec(QStringLiteral("DROP TABLE public.%1").arg(table).toUtf8());
    }

    QJsonObject insert(const QJsonObject &fields) const
    {
        QJsonObject record = fields;
        record.insert("business_id", shop);
        return {{"schema", "public"}, {"table", table}, {"type", "INSERT"}, {"record", record}, {"old_record", QJsonValue()}};
    }
    QSet<QString> judged(const QJsonArray &changes) const
    {
        return decisions(*db, changes, QJsonArray{claimsOf(owner)},
                         QJsonArray{QJsonObject{{"id", 0}, {"claims", 0}, {"filters", QJsonArray()}}});
    }

    QString owner, shop, table;
    std::unique_ptr<PgConnection> db;
};

// The session keeps its row tests planned. A plan kept from before a column was dropped or
// added must not be run on the new row layout: it fails on every run, and the subscribers of
// that table would hear nothing more until the server restarts.
TEST_F(RealtimeJudgingOneTable, ATableWhoseColumnsChangedIsJudgedWithItsNewLayout)
{
    createTable("realtime_test_layout_", "name text, size int", "true");
    const QSet<QString> seen{"0/0/record"};
    // Enough runs that the kept statement settles on one plan for every run.
    for (int run = 0; run < 8; ++run)
        ASSERT_EQ(judged({insert({{"id", run}, {"name", "n"}})}), seen) << "run " << run;
    for (const char *ddl : {"ALTER TABLE public.%1 DROP COLUMN size", "ALTER TABLE public.%1 ADD COLUMN size numeric",
                            "ALTER TABLE public.%1 ALTER COLUMN name TYPE varchar(20)"}) {
        SCOPED_TRACE(ddl);
        db->exec(QString::fromLatin1(ddl).arg(table).toUtf8());
        for (int run = 0; run < 8; ++run)
            ASSERT_EQ(judged({insert({{"id", 100 + run}, {"name", "n"}})}), seen) << "run " << run;
    }
}

// A row the table's policy cannot judge (the policy raises on it) is withheld, and only that
// row: the other changes of its burst still reach the subscriber.
TEST_F(RealtimeJudgingOneTable, ARowThePolicyCannotJudgeIsWithheldAloneFromItsBurst)
{
    createTable("realtime_test_raising_", "size int", "100 / size > 0");
    // The second row divides by zero in the policy.
    EXPECT_EQ(judged({insert({{"id", 1}, {"size", 5}}), insert({{"id", 2}, {"size", 0}}), insert({{"id", 3}, {"size", 7}})}),
              (QSet<QString>{"0/0/record", "2/0/record"}));
}

// A session is readied for a table's judging (as the server asks when a table's first subscriber
// of a role joins): it makes the role's test on a row of nulls. A policy that cannot judge that
// row, or a table that is not published, must neither fail the readying nor spoil the judging
// that follows.
TEST_F(RealtimeJudgingOneTable, ReadyingASessionMakesItsRoleTestAndSpoilsNoJudging)
{
    createTable("realtime_test_ready_", "size int", "100 / coalesce(size, 0) > 0");
    const QByteArray claims = compact(claimsOf(owner));
    const auto judgeFunctions = [&] {
        return db->exec("SELECT count(*) FROM pg_proc WHERE pronamespace = pg_my_temp_schema() "
                        "AND proname LIKE 'zentu\\_judge\\_%'").value(0, 0);
    };
    ASSERT_EQ(judgeFunctions(), "0");
    for (const QByteArray &name : {table.toUtf8(), QByteArray("no_such_table")})
        db->exec("SELECT realtime.prepare_judging('public', $1, $2::jsonb, $3::jsonb)",
                 {name, claims, compact(filter("business_id", "eq", shop))});
    EXPECT_EQ(judgeFunctions(), "1");
    EXPECT_EQ(judged({insert({{"id", 1}, {"size", 5}}), insert({{"id", 2}, {"size", 0}})}), QSet<QString>{"0/0/record"});
}
