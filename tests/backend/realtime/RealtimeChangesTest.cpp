// Table changes over the realtime socket: delivery to subscribers whose filter matches, never
// to others; which subscriptions can be made; tables joining the publication; rows as the
// database writes them, large ones too; token updates; and a subscriber that stops reading, which must not hold
// up the rest. Delivery by row policy is in RealtimeRowSecurityTest.
#include "RealtimeFixtures.h"
#include "RealtimeTestClient.h"
#include "TestBackend.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>
#include <functional>
#include <memory>
#include <vector>
#include <gtest/gtest.h>

namespace {

QString status(const QJsonObject &replyPayload) { return replyPayload.value("status").toString(); }
QString businessFilter(const QString &id) { return "business_id=eq." + id; }

QJsonObject dataOf(const QJsonObject &message)
{
    return message.value("payload").toObject().value("data").toObject();
}

// The next change on `topic` whose new or old row has `name`.
RealtimeTestClient::Match changeNamed(const QString &topic, const QString &name)
{
    return [topic, name](const QJsonObject &message) {
        if (!RealtimeTestClient::event(topic, "postgres_changes")(message))
            return false;
        const QJsonObject data = dataOf(message);
        return data.value("record").toObject().value("name").toString() == name ||
               data.value("old_record").toObject().value("name").toString() == name;
    };
}

struct Business {
    QString owner;
    QString id;
};

Business makeBusiness()
{
    RealtimeFixtures::ensureTables();
    Business business;
    business.owner = TestBackend::createUser();
    business.id = RealtimeFixtures::createBusiness(business.owner);
    return business;
}

QString unique(const QString &tag) { return tag + "-" + QUuid::createUuid().toString(QUuid::Id128).left(10); }

} // namespace

TEST(RealtimeChanges, AChangeReachesItsBusinessSubscriberAndNoOther)
{
    ZENTU_REQUIRE_BACKEND();
    const Business mine = makeBusiness(), other = makeBusiness();
    const QString name = QString(RealtimeFixtures::kTable) + "_business_id_" + mine.id;
    const QString topic = "realtime:" + name;

    RealtimeTestClient client;
    ASSERT_TRUE(client.open());
    const QJsonObject reply =
        client.joinChanges(name, RealtimeFixtures::kTable, businessFilter(mine.id), TestBackend::tokenFor(mine.owner));
    ASSERT_EQ(status(reply), "ok") << QJsonDocument(reply).toJson().toStdString();
    // The reply echoes the subscription with its id, as the official client checks.
    const QJsonArray bindings = reply.value("response").toObject().value("postgres_changes").toArray();
    ASSERT_EQ(bindings.size(), 1);
    const QJsonObject binding = bindings.at(0).toObject();
    EXPECT_EQ(binding.value("event").toString(), "*");
    EXPECT_EQ(binding.value("schema").toString(), "public");
    EXPECT_EQ(binding.value("table").toString(), RealtimeFixtures::kTable);
    EXPECT_EQ(binding.value("filter").toString(), businessFilter(mine.id));
    ASSERT_TRUE(binding.value("id").isDouble());
    const auto system = client.waitFor(RealtimeTestClient::event(topic, "system"));
    ASSERT_TRUE(system);
    EXPECT_EQ(system->value("payload").toObject().value("message").toString(), "Subscribed to PostgreSQL");

    // The other business's change goes first; the change of ours after it arrives, and by then
    // the other one would have too (changes are delivered in commit order).
    RealtimeFixtures::insertItem(other.id, other.owner, "theirs");
    const QString id = RealtimeFixtures::insertItem(mine.id, mine.owner, "ours");
    const auto change = client.waitFor(changeNamed(topic, "ours"));
    ASSERT_TRUE(change);
    EXPECT_TRUE(client.received(changeNamed(topic, "theirs")).isEmpty());

    const QJsonObject payload = change->value("payload").toObject();
    EXPECT_EQ(payload.value("ids").toArray(), QJsonArray{binding.value("id")});
    const QJsonObject data = payload.value("data").toObject();
    EXPECT_EQ(data.value("type").toString(), "INSERT");
    EXPECT_EQ(data.value("eventType").toString(), "INSERT");
    EXPECT_EQ(data.value("schema").toString(), "public");
    EXPECT_EQ(data.value("table").toString(), RealtimeFixtures::kTable);
    EXPECT_FALSE(data.value("commit_timestamp").toString().isEmpty());
    EXPECT_TRUE(data.value("errors").isNull());
    EXPECT_EQ(data.value("record").toObject().value("id").toString(), id);
    EXPECT_EQ(data.value("record").toObject().value("qty").toDouble(), 2.5);
    EXPECT_EQ(data.value("new").toObject(), data.value("record").toObject());
    QStringList columns;
    for (const QJsonValue &column : data.value("columns").toArray())
        columns << column.toObject().value("name").toString() + ":" + column.toObject().value("type").toString();
    // The columns the subscriber may select ("secret" is not among them).
    EXPECT_EQ(columns, (QStringList{"id:uuid", "business_id:uuid", "user_id:uuid", "name:text", "qty:numeric",
                                    "note:text", "restricted:bool"}));
    EXPECT_FALSE(data.value("record").toObject().contains("secret"));
}

// The server keeps the subscriptions a table's changes concern from one change to the next: a
// channel that joins or leaves in between must count from the next change on.
TEST(RealtimeChanges, ChannelsJoiningAndLeavingBetweenChangesCountFromTheNextChange)
{
    ZENTU_REQUIRE_BACKEND();
    const Business shop = makeBusiness();
    const QString name = QString(RealtimeFixtures::kTable) + "_business_id_" + shop.id;
    const QString topic = "realtime:" + name;
    const QByteArray token = TestBackend::tokenFor(shop.owner);

    RealtimeTestClient early, late;
    ASSERT_TRUE(early.open());
    ASSERT_EQ(status(early.joinChanges(name, RealtimeFixtures::kTable, businessFilter(shop.id), token)), "ok");
    RealtimeFixtures::insertItem(shop.id, shop.owner, "first");
    ASSERT_TRUE(early.waitFor(changeNamed(topic, "first")));

    ASSERT_TRUE(late.open());
    ASSERT_EQ(status(late.joinChanges(name, RealtimeFixtures::kTable, businessFilter(shop.id), token)), "ok");
    RealtimeFixtures::insertItem(shop.id, shop.owner, "second");
    EXPECT_TRUE(early.waitFor(changeNamed(topic, "second")));
    EXPECT_TRUE(late.waitFor(changeNamed(topic, "second")));

    // The early one leaves its channel; the late one goes on hearing, the early one does not.
    const QString ref = early.push(topic, "phx_leave", {}, early.joinRefOf(name));
    ASSERT_TRUE(early.waitReply(ref));
    RealtimeFixtures::insertItem(shop.id, shop.owner, "third");
    EXPECT_TRUE(late.waitFor(changeNamed(topic, "third")));
    RealtimeFixtures::insertItem(shop.id, shop.owner, "fourth");
    EXPECT_TRUE(late.waitFor(changeNamed(topic, "fourth")));
    EXPECT_TRUE(early.received(changeNamed(topic, "third")).isEmpty());
    EXPECT_TRUE(early.received(changeNamed(topic, "fourth")).isEmpty());
}

// With many subscribers the server makes a change's frames on several threads and writes them
// from several more: each subscriber still gets each change once, in commit order.
TEST(RealtimeChanges, ManySubscribersEachGetEveryChangeOnceInCommitOrder)
{
    ZENTU_REQUIRE_BACKEND();
    const Business shop = makeBusiness();
    const QString name = QString(RealtimeFixtures::kTable) + "_business_id_" + shop.id;
    const QString topic = "realtime:" + name;
    const QByteArray token = TestBackend::tokenFor(shop.owner);
    constexpr int kSubscribers = 80;   // more than the server makes frames for on its own thread
    std::vector<std::unique_ptr<RealtimeTestClient>> clients;
    QList<QJsonValue> bindingIds;   // each client's own subscription, which its messages name
    for (int i = 0; i < kSubscribers; ++i) {
        clients.push_back(std::make_unique<RealtimeTestClient>());
        ASSERT_TRUE(clients.back()->open());
        const QJsonObject reply =
            clients.back()->joinChanges(name, RealtimeFixtures::kTable, businessFilter(shop.id), token);
        ASSERT_EQ(status(reply), "ok");
        bindingIds << reply.value("response").toObject().value("postgres_changes").toArray().at(0).toObject().value("id");
    }
    for (const QString &item : {"one", "two", "three"})
        RealtimeFixtures::insertItem(shop.id, shop.owner, item);
    for (int i = 0; i < kSubscribers; ++i) {
        SCOPED_TRACE(i);
        const auto last = clients[size_t(i)]->waitFor(changeNamed(topic, "three"));
        ASSERT_TRUE(last);
        QList<QJsonObject> messages = clients[size_t(i)]->received(RealtimeTestClient::event(topic, "postgres_changes"));
        messages << *last;
        QStringList names;
        for (const QJsonObject &message : messages) {
            names << dataOf(message).value("record").toObject().value("name").toString();
            EXPECT_EQ(message.value("payload").toObject().value("ids").toArray(), QJsonArray{bindingIds.at(i)});
        }
        EXPECT_EQ(names, (QStringList{"one", "two", "three"}));
    }
}

TEST(RealtimeChanges, UpdatesAndDeletesCarryTheOldRowAndARowMovingAwayShowsOnlyItsKey)
{
    ZENTU_REQUIRE_BACKEND();
    const Business first = makeBusiness(), second = makeBusiness();
    RealtimeTestClient firstClient, secondClient;
    ASSERT_TRUE(firstClient.open());
    ASSERT_TRUE(secondClient.open());
    const QString firstTopic = "realtime:first", secondTopic = "realtime:second";
    ASSERT_EQ(status(firstClient.joinChanges("first", RealtimeFixtures::kTable, businessFilter(first.id),
                                             TestBackend::tokenFor(first.owner))), "ok");
    ASSERT_EQ(status(secondClient.joinChanges("second", RealtimeFixtures::kTable, businessFilter(second.id),
                                              TestBackend::tokenFor(second.owner))), "ok");

    const QString id = RealtimeFixtures::insertItem(first.id, first.owner, "moving", "first's secret");
    auto db = TestBackend::admin();
    db->exec("UPDATE public.realtime_test_items SET name = 'renamed' WHERE id = $1", {id.toUtf8()});
    const auto update = firstClient.waitFor(changeNamed(firstTopic, "renamed"));
    ASSERT_TRUE(update);
    EXPECT_EQ(dataOf(*update).value("type").toString(), "UPDATE");
    EXPECT_EQ(dataOf(*update).value("old_record").toObject().value("name").toString(), "moving");

    // Moved to the second business: the first sees the old row whole and only the key of the
    // new one; the second the other way round.
    db->exec("UPDATE public.realtime_test_items SET business_id = $2, note = 'second''s now' WHERE id = $1",
             {id.toUtf8(), second.id.toUtf8()});
    const auto movedAway = firstClient.waitFor([&](const QJsonObject &m) {
        return RealtimeTestClient::event(firstTopic, "postgres_changes")(m) &&
               dataOf(m).value("old_record").toObject().value("name").toString() == "renamed";
    });
    ASSERT_TRUE(movedAway);
    EXPECT_EQ(dataOf(*movedAway).value("record").toObject(), (QJsonObject{{"id", id}}));
    const auto movedIn = secondClient.waitFor(changeNamed(secondTopic, "renamed"));
    ASSERT_TRUE(movedIn);
    EXPECT_EQ(dataOf(*movedIn).value("record").toObject().value("note").toString(), "second's now");
    EXPECT_EQ(dataOf(*movedIn).value("old_record").toObject(), (QJsonObject{{"id", id}}));

    db->exec("DELETE FROM public.realtime_test_items WHERE id = $1", {id.toUtf8()});
    const auto deleted = secondClient.waitFor([&](const QJsonObject &m) {
        return RealtimeTestClient::event(secondTopic, "postgres_changes")(m) && dataOf(m).value("type") == "DELETE";
    });
    ASSERT_TRUE(deleted);
    EXPECT_EQ(dataOf(*deleted).value("old_record").toObject().value("id").toString(), id);
    EXPECT_FALSE(dataOf(*deleted).contains("record"));
}

TEST(RealtimeChanges, OnlySubscriptionsThatCannotBeMadeAreRefused)
{
    ZENTU_REQUIRE_BACKEND();
    const Business business = makeBusiness();
    const QString member = TestBackend::createUser(), stranger = TestBackend::createUser();
    RealtimeFixtures::addMember(business.id, member);
    const QString table = RealtimeFixtures::kTable;
    const QByteArray owner = TestBackend::tokenFor(business.owner);
    QStringList manyValues;
    for (int i = 0; i < 101; ++i)
        manyValues << QString::number(i);
    // Whose rows arrive is the row policies' business at delivery: a join only checks that the
    // subscription can be made at all.
    const struct {
        const char *what;
        QString table;
        QString filter;
        QByteArray token;
        bool joins;
    } cases[] = {
        {"a stranger, another business's filter", table, businessFilter(business.id), TestBackend::tokenFor(stranger), true},
        {"a member, no filter", table, {}, TestBackend::tokenFor(member), true},
        {"filter on another column", table, "name=eq.x", owner, true},
        {"several conditions", table, "qty=gte.1,name=not.in.(a,\"b,c\")", owner, true},
        {"every published table of the schema", {}, {}, owner, true},
        {"anonymous", table, {}, {}, true},
        {"the service role", table, {}, TestBackend::serviceRoleKey(), true},
        {"unpublished table", RealtimeFixtures::kUnpublishedTable, {}, owner, false},
        {"missing table", "no_such_table", {}, owner, false},
        {"unknown column", table, "nope=eq.1", owner, false},
        {"a column the role may not read", table, "secret=eq.x", owner, false},
        {"a value of the wrong type", table, "business_id=eq.'; drop table x; --", owner, false},
        {"a list value of the wrong type", table, "qty=in.(1,x)", owner, false},
        {"too many values", table, "qty=in.(" + manyValues.join(',') + ")", owner, false},
        {"an operator not offered", table, "name=match.^a", owner, false},
        {"malformed condition", table, "name", owner, false},
        {"unclosed list", table, "name=in.(a", owner, false},
        {"is with a value", table, "note=is.x", owner, false},
        {"a filter without a table", {}, "name=eq.x", owner, false},
        {"expired token", table, {}, TestBackend::tokenFor(business.owner, {}, "authenticated", -5), false},
    };
    RealtimeTestClient client;
    ASSERT_TRUE(client.open());
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QJsonObject reply = client.joinChanges(QStringLiteral("case-%1").arg(++n), c.table, c.filter, c.token);
        EXPECT_EQ(status(reply), c.joins ? "ok" : "error") << QJsonDocument(reply).toJson().toStdString();
        if (!c.joins) {
            EXPECT_FALSE(reply.value("response").toObject().value("reason").toString().isEmpty());
        }
    }
    // A table channel named as the application names them is no team topic, though it starts alike.
    EXPECT_EQ(status(client.joinChanges("business_memberships_business_id_" + business.id, "business_memberships",
                                        businessFilter(business.id), owner)), "ok");
}

TEST(RealtimeChanges, ATableTakesPartWhileItIsInThePublication)
{
    ZENTU_REQUIRE_BACKEND();
    const Business business = makeBusiness();
    const QByteArray token = TestBackend::tokenFor(business.owner);
    const QString table = "realtime_test_pub_" + QUuid::createUuid().toString(QUuid::Id128).left(10);
    auto db = TestBackend::admin();
    db->execScript(QStringLiteral(R"SQL(
CREATE TABLE public.%1 (id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, business_id uuid, name text);
ALTER TABLE public.%1 ENABLE ROW LEVEL SECURITY;
CREATE POLICY members_read ON public.%1 FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.member_business_ids()));
)SQL").arg(table).toUtf8());
    // A published table logs the whole old row of an update or delete ("f"), which filters,
    // policies and the old record read.
    const auto identity = [&] {
        return db->exec("SELECT relreplident FROM pg_class WHERE oid = $1::regclass", {("public." + table).toUtf8()})
            .value(0, 0);
    };
    RealtimeTestClient client;
    ASSERT_TRUE(client.open());
    EXPECT_EQ(status(client.joinChanges("before", table, businessFilter(business.id), token)), "error");
    EXPECT_EQ(identity(), "d");

    // The statement a migration written for the hosted backend uses.
    db->exec(QStringLiteral("ALTER PUBLICATION supabase_realtime ADD TABLE public.%1").arg(table).toUtf8());
    EXPECT_EQ(identity(), "f");
    ASSERT_EQ(status(client.joinChanges("after", table, businessFilter(business.id), token)), "ok");
    db->exec(QStringLiteral("INSERT INTO public.%1 (business_id, name) VALUES ($1, 'published')").arg(table).toUtf8(),
             {business.id.toUtf8()});
    EXPECT_TRUE(client.waitFor(changeNamed("realtime:after", "published")));

    // Taken out again: its rows are no longer announced.
    db->exec(QStringLiteral("ALTER PUBLICATION supabase_realtime DROP TABLE public.%1").arg(table).toUtf8());
    db->exec(QStringLiteral("INSERT INTO public.%1 (business_id, name) VALUES ($1, 'unpublished')").arg(table).toUtf8(),
             {business.id.toUtf8()});
    ASSERT_EQ(status(client.joinChanges("marker", RealtimeFixtures::kTable, businessFilter(business.id), token)), "ok");
    RealtimeFixtures::insertItem(business.id, {}, "marker");
    ASSERT_TRUE(client.waitFor(changeNamed("realtime:marker", "marker")));
    EXPECT_TRUE(client.received(changeNamed("realtime:after", "unpublished")).isEmpty());
    db->exec(QStringLiteral("DROP TABLE public.%1").arg(table).toUtf8());
}

// A table's columns are kept per session: a change after DDL must carry the columns as they
// are then, whichever session changed them and also within the transaction that did.
TEST(RealtimeChanges, TheColumnsAnnouncedFollowTheTablesDdlInEverySession)
{
    ZENTU_REQUIRE_BACKEND();
    const Business business = makeBusiness();
    const QString table = "realtime_test_shape_" + QUuid::createUuid().toString(QUuid::Id128).left(10);
    auto writer = TestBackend::admin();
    auto other = TestBackend::admin();
    writer->execScript(QStringLiteral(R"SQL(
CREATE TABLE public.%1 (id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, business_id uuid, name text, size int);
ALTER TABLE public.%1 ENABLE ROW LEVEL SECURITY;
CREATE POLICY members_read ON public.%1 FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.member_business_ids()));
ALTER PUBLICATION supabase_realtime ADD TABLE public.%1;
)SQL").arg(table).toUtf8());
    RealtimeTestClient client;
    ASSERT_TRUE(client.open());
    ASSERT_EQ(status(client.joinChanges("shape", table, businessFilter(business.id), TestBackend::tokenFor(business.owner))),
              "ok");
    const QByteArray insert = QStringLiteral("INSERT INTO public.%1 (business_id, name) VALUES ($1, $2)").arg(table).toUtf8();
    const auto columnsOf = [&](const QString &name) {
        QStringList columns;
        const auto change = client.waitFor(changeNamed("realtime:shape", name));
        if (change)
            for (const QJsonValue &column : dataOf(*change).value("columns").toArray())
                columns << column.toObject().value("name").toString() + ":" + column.toObject().value("type").toString();
        else
            columns << "no change named " + name;
        return columns;
    };

    writer->exec(insert, {business.id.toUtf8(), "first"});
    EXPECT_EQ(columnsOf("first"), QStringList({"id:int8", "business_id:uuid", "name:text", "size:int4"}));

    struct Step {
        const char *ddl;
        bool sameTransaction;
        QStringList columns;
    };
    const std::vector<Step> steps{
        {"ALTER TABLE public.%1 ADD COLUMN note text", false,
         {"id:int8", "business_id:uuid", "name:text", "size:int4", "note:text"}},
        {"ALTER TABLE public.%1 RENAME COLUMN note TO remark", false,
         {"id:int8", "business_id:uuid", "name:text", "size:int4", "remark:text"}},
        {"ALTER TABLE public.%1 ALTER COLUMN size TYPE bigint", false,
         {"id:int8", "business_id:uuid", "name:text", "size:int8", "remark:text"}},
        {"ALTER TABLE public.%1 DROP COLUMN size", true, {"id:int8", "business_id:uuid", "name:text", "remark:text"}},
        {"ALTER TABLE public.%1 ADD COLUMN size numeric", true,
         {"id:int8", "business_id:uuid", "name:text", "remark:text", "size:numeric"}},
    };
    int n = 0;
    for (const Step &step : steps) {
        const QByteArray ddl = QString::fromLatin1(step.ddl).arg(table).toUtf8();
        const QString name = "after-" + QString::number(++n);
        SCOPED_TRACE(step.ddl);
        if (step.sameTransaction) {
            // The writer has kept the columns in this very transaction before it changes them.
            writer->transaction([&] {
                writer->exec(insert, {business.id.toUtf8(), (name + "-before").toUtf8()});
                writer->exec(ddl);
                writer->exec(insert, {business.id.toUtf8(), name.toUtf8()});
            });
        } else {
            other->exec(ddl);
            writer->exec(insert, {business.id.toUtf8(), name.toUtf8()});
        }
        EXPECT_EQ(columnsOf(name), step.columns);
    }
    writer->exec(QStringLiteral("DROP TABLE public.%1").arg(table).toUtf8());
}

TEST(RealtimeChanges, ChangesMadeThroughTheApiRolesAndOversizedRowsArriveWhole)
{
    ZENTU_REQUIRE_BACKEND();
    const Business business = makeBusiness();
    RealtimeTestClient client;
    ASSERT_TRUE(client.open());
    ASSERT_EQ(status(client.joinChanges("big", RealtimeFixtures::kTable, businessFilter(business.id),
                                        TestBackend::tokenFor(business.owner))), "ok");

    // Far beyond what one notification carries.
    const QByteArray note(20000, 'n');
    RealtimeFixtures::insertItem(business.id, business.owner, "big", note);
    const auto big = client.waitFor(changeNamed("realtime:big", "big"));
    ASSERT_TRUE(big);
    EXPECT_EQ(dataOf(*big).value("record").toObject().value("note").toString().toUtf8(), note);

    // A row written by the role the REST interface uses is announced too.
    auto db = TestBackend::admin();
    db->transaction([&] {
        db->exec("SET LOCAL ROLE authenticated");
        db->exec("INSERT INTO public.realtime_test_items (business_id, name) VALUES ($1, 'by api role')",
                 {business.id.toUtf8()});
    });
    EXPECT_TRUE(client.waitFor(changeNamed("realtime:big", "by api role")));
}

// A subscriber is sent a row as the database's to_jsonb writes the stored row, whatever its
// columns' types; an update that leaves a large stored value alone (which the log does not
// repeat) still carries it, in the new row and in the old.
TEST(RealtimeChanges, ARowArrivesAsTheDatabaseWritesItAsJson)
{
    ZENTU_REQUIRE_BACKEND();
    const Business business = makeBusiness();
    const QString table = "realtime_test_types_" + QUuid::createUuid().toString(QUuid::Id128).left(10);
    auto db = TestBackend::admin();
    db->execScript(QStringLiteral(R"SQL(
CREATE TABLE public.%1 (id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, business_id uuid, name text,
                        settings jsonb, raw json, tags text[], amounts numeric[], price numeric(12, 2),
                        ratio double precision, paid boolean, due date, at timestamptz, lasting interval,
                        picture bytea, remark text);
ALTER TABLE public.%1 ENABLE ROW LEVEL SECURITY;
CREATE POLICY members_read ON public.%1 FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.member_business_ids()));
ALTER PUBLICATION supabase_realtime ADD TABLE public.%1;
)SQL").arg(table).toUtf8());
    RealtimeTestClient client;
    ASSERT_TRUE(client.open());
    ASSERT_EQ(status(client.joinChanges("types", table, businessFilter(business.id), TestBackend::tokenFor(business.owner))),
              "ok");

    // The remark is stored apart from the row: too long, and too varied to compress below that.
    const QByteArray id =
        db->exec(QStringLiteral(R"SQL(
INSERT INTO public.%1 (business_id, name, settings, raw, tags, amounts, price, ratio, paid, due, at, lasting, picture, remark)
VALUES ($1, 'typed', '{"a": [1, 2.50, null], "b": "x"}', '{"k": 1}', '{one,"two, three",NULL}', '{1.50,2}', 12.5,
        0.1, true, '2026-12-16', '2026-12-16 10:20:30.123456+05:30', '1 day 02:03:04', '\xdeadbeef',
        (SELECT string_agg(md5(i::text), '') FROM generate_series(1, 400) AS i))
RETURNING id)SQL").arg(table).toUtf8(), {business.id.toUtf8()}).value(0, 0);
    const auto stored = [&] {
        return QJsonDocument::fromJson(
                   db->exec(QStringLiteral("SELECT to_jsonb(t)::text FROM public.%1 t WHERE id = $1").arg(table).toUtf8(), {id})
                       .value(0, 0))
            .object();
    };
    // Compared as text, so that a failure shows both rows.
    const auto text = [](const QJsonValue &row) {
        return QJsonDocument(row.toObject()).toJson(QJsonDocument::Compact).toStdString();
    };
    const QJsonObject inserted = stored();
    ASSERT_EQ(inserted.value("remark").toString().size(), 12800);
    const auto insert = client.waitFor(changeNamed("realtime:types", "typed"));
    ASSERT_TRUE(insert);
    EXPECT_EQ(text(dataOf(*insert).value("record")), text(inserted));

    db->exec(QStringLiteral("UPDATE public.%1 SET name = 'retyped' WHERE id = $1").arg(table).toUtf8(), {id});
    const auto update = client.waitFor(changeNamed("realtime:types", "retyped"));
    ASSERT_TRUE(update);
    EXPECT_EQ(text(dataOf(*update).value("record")), text(stored()));
    EXPECT_EQ(text(dataOf(*update).value("old_record")), text(inserted));
    db->exec(QStringLiteral("DROP TABLE public.%1").arg(table).toUtf8());
}

TEST(RealtimeChanges, AnUnusableAccessTokenClosesTheChannel)
{
    ZENTU_REQUIRE_BACKEND();
    const Business business = makeBusiness();
    const QString member = TestBackend::createUser();
    RealtimeFixtures::addMember(business.id, member);
    RealtimeTestClient client, observer;
    ASSERT_TRUE(client.open());
    ASSERT_TRUE(observer.open());
    ASSERT_EQ(status(observer.joinChanges("observer", RealtimeFixtures::kTable, businessFilter(business.id),
                                          TestBackend::tokenFor(business.owner))), "ok");

    // A fresh token of a member: the channel stays and goes on delivering.
    ASSERT_EQ(status(client.joinChanges("items", RealtimeFixtures::kTable, businessFilter(business.id),
                                        TestBackend::tokenFor(member))), "ok");
    client.push("realtime:items", "access_token",
                QJsonObject{{"access_token", QString::fromUtf8(TestBackend::tokenFor(member))}}, client.joinRefOf("items"));
    RealtimeFixtures::insertItem(business.id, {}, "still a member");
    ASSERT_TRUE(client.waitFor(changeNamed("realtime:items", "still a member")));

    const struct {
        const char *what;
        std::function<QByteArray()> token;
    } cases[] = {
        {"expired token", [&] { return TestBackend::tokenFor(member, {}, "authenticated", -5); }},
        {"forged token", [&] { return QByteArray("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4In0.bm9wZQ"); }},
        {"a role no API speaks for", [&] { return TestBackend::tokenFor(member, {}, "postgres"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString channel = unique("items");
        const QString channelTopic = "realtime:" + channel;
        ASSERT_EQ(status(client.joinChanges(channel, RealtimeFixtures::kTable, businessFilter(business.id),
                                            TestBackend::tokenFor(member))), "ok");
        const QByteArray token = c.token();
        client.push(channelTopic, "access_token",
                    QJsonObject{{"access_token", token.isEmpty() ? QJsonValue() : QJsonValue(QString::fromUtf8(token))}},
                    client.joinRefOf(channel));
        const auto system = client.waitFor([&](const QJsonObject &m) {
            return RealtimeTestClient::event(channelTopic, "system")(m) &&
                   m.value("payload").toObject().value("status") == "error";
        });
        ASSERT_TRUE(system) << QJsonDocument(QJsonArray::fromVariantList([&] {
            QVariantList all;
            for (const QJsonObject &m : client.received([](const QJsonObject &) { return true; }))
                all << m.toVariantMap();
            return all;
        }())).toJson().toStdString();
        ASSERT_TRUE(client.waitFor(RealtimeTestClient::event(channelTopic, "phx_close")));

        // Nothing more arrives on it: once the observer has the change, the server has sent it
        // to every subscriber, and a heartbeat answered after that comes behind it.
        const QString marker = unique("after");
        RealtimeFixtures::insertItem(business.id, {}, marker);
        ASSERT_TRUE(observer.waitFor(changeNamed("realtime:observer", marker)));
        ASSERT_TRUE(client.waitReply(client.push("phoenix", "heartbeat", {})));
        EXPECT_TRUE(client.received(changeNamed(channelTopic, marker)).isEmpty());
    }

    // Without a token (a client signing out) the channel speaks for the anonymous role, which
    // the table's policies show nothing.
    ASSERT_EQ(status(client.joinChanges("signed-out", RealtimeFixtures::kTable, businessFilter(business.id),
                                        TestBackend::tokenFor(member))), "ok");
    client.push("realtime:signed-out", "access_token", QJsonObject{{"access_token", QJsonValue()}},
                client.joinRefOf("signed-out"));
    ASSERT_TRUE(client.waitReply(client.push("phoenix", "heartbeat", {})));
    const QString marker = unique("anonymous");
    RealtimeFixtures::insertItem(business.id, {}, marker);
    ASSERT_TRUE(observer.waitFor(changeNamed("realtime:observer", marker)));
    ASSERT_TRUE(client.waitReply(client.push("phoenix", "heartbeat", {})));
    EXPECT_TRUE(client.received(changeNamed("realtime:signed-out", marker)).isEmpty());
    EXPECT_TRUE(client.received(RealtimeTestClient::event("realtime:signed-out", "phx_close")).isEmpty());
}

namespace {

// A published table whose row policy waits on an advisory lock the test holds: a change of it
// is still being judged until the test lets go. Dropped at the end.
class HeldPolicyTable {
public:
    explicit HeldPolicyTable(const QString &prefix)
        : name(prefix + QUuid::createUuid().toString(QUuid::Id128).left(10)),
          m_lockKey(1000000 + QUuid::createUuid().data1 % 1000000000), m_db(TestBackend::admin()),
          m_locker(TestBackend::admin())
    {
        m_db->execScript(QStringLiteral(R"SQL(
CREATE TABLE public.%1 (id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, business_id uuid, name text);
ALTER TABLE public.%1 ENABLE ROW LEVEL SECURITY;
CREATE POLICY members_read ON public.%1 FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.member_business_ids())
         AND (SELECT true FROM pg_advisory_xact_lock_shared(%2)));
ALTER PUBLICATION supabase_realtime ADD TABLE public.%1;
)SQL").arg(name).arg(m_lockKey).toUtf8());
        m_locker->exec("SELECT pg_advisory_lock($1::bigint)", {QByteArray::number(m_lockKey)});
    }
    ~HeldPolicyTable()
    {
        m_db->exec(QStringLiteral("ALTER PUBLICATION supabase_realtime DROP TABLE public.%1").arg(name).toUtf8());
        m_db->exec(QStringLiteral("DROP TABLE public.%1").arg(name).toUtf8());
    }

    void insert(const QString &business, const QString &rowName)
    {
        m_db->exec(QStringLiteral("INSERT INTO public.%1 (business_id, name) VALUES ($1, $2)").arg(name).toUtf8(),
                   {business.toUtf8(), rowName.toUtf8()});
    }
    // The database session of the judging call that waits on the policy (not the readying of a
    // session when the client joined), once there is one; empty if none came.
    QByteArray judgingSession()
    {
        QByteArray pid;
        QDeadlineTimer deadline(RealtimeTestClient::kPatienceMs);
        while ((pid = m_db->exec("SELECT coalesce(max(l.pid)::text, '') FROM pg_locks l JOIN pg_stat_activity a "
                                 "USING (pid) WHERE l.locktype = 'advisory' AND NOT l.granted AND l.objid = $1::bigint "
                                 "AND a.query LIKE '%judge_changes%'",
                                 {QByteArray::number(m_lockKey)}).value(0, 0))
                   .isEmpty() &&
               !deadline.hasExpired())
            QThread::msleep(20);
        return pid;
    }
    void endSession(const QByteArray &pid) { m_db->exec("SELECT pg_terminate_backend($1::int)", {pid}); }
    void letGo() { m_locker->exec("SELECT pg_advisory_unlock($1::bigint)", {QByteArray::number(m_lockKey)}); }

    const QString name;

private:
    const qint64 m_lockKey;
    std::unique_ptr<PgConnection> m_db, m_locker;
};

} // namespace

TEST(RealtimeChanges, AChangeStillBeingJudgedWhenTheTokenIsRenewedArrivesAllTheSame)
{
    ZENTU_REQUIRE_BACKEND();
    const Business business = makeBusiness();
    // The change is still being judged for the first token when the client sends the next one.
    HeldPolicyTable table("realtime_test_slow_");
    RealtimeTestClient client;
    ASSERT_TRUE(client.open());
    ASSERT_EQ(status(client.joinChanges("slow", table.name, businessFilter(business.id),
                                        TestBackend::tokenFor(business.owner, {}, "authenticated", 3600))), "ok");
    table.insert(business.id, "judged twice");
    ASSERT_FALSE(table.judgingSession().isEmpty());

    // A renewed token (another expiry, so other claims); the heartbeat's reply comes once the
    // server has taken it.
    client.push("realtime:slow", "access_token",
                QJsonObject{{"access_token",
                             QString::fromUtf8(TestBackend::tokenFor(business.owner, {}, "authenticated", 7200))}},
                client.joinRefOf("slow"));
    ASSERT_TRUE(client.waitReply(client.push("phoenix", "heartbeat", {})));
    table.letGo();

    EXPECT_TRUE(client.waitFor(changeNamed("realtime:slow", "judged twice")));
}

// A judging call whose connection ends while it runs (the database ended the session) is made
// again on another connection: the change still reaches its subscriber, once.
TEST(RealtimeChanges, AChangeWhoseJudgingLostItsConnectionArrivesAllTheSame)
{
    ZENTU_REQUIRE_BACKEND();
    const Business business = makeBusiness();
    HeldPolicyTable table("realtime_test_cut_");
    RealtimeTestClient client;
    ASSERT_TRUE(client.open());
    ASSERT_EQ(status(client.joinChanges("cut", table.name, businessFilter(business.id),
                                        TestBackend::tokenFor(business.owner))), "ok");
    table.insert(business.id, "judged again");
    const QByteArray pid = table.judgingSession();
    ASSERT_FALSE(pid.isEmpty());
    table.endSession(pid);
    table.letGo();

    EXPECT_TRUE(client.waitFor(changeNamed("realtime:cut", "judged again")));
    ASSERT_TRUE(client.waitReply(client.push("phoenix", "heartbeat", {})));
    EXPECT_TRUE(client.received(changeNamed("realtime:cut", "judged again")).isEmpty()) << "a second copy";
}

TEST(RealtimeChanges, ASubscriberThatStopsReadingIsDroppedAndOthersKeepReceiving)
{
    ZENTU_REQUIRE_BACKEND();
    const Business business = makeBusiness();
    const QByteArray token = TestBackend::tokenFor(business.owner);
    // Every wait below is for a state; the bounds only keep a broken server from hanging the run.
    constexpr int kPatienceMs = 60000;

    RealtimeTestClient healthy;
    ASSERT_TRUE(healthy.open());
    ASSERT_EQ(status(healthy.joinChanges("healthy", RealtimeFixtures::kTable, businessFilter(business.id), token)), "ok");

    // A raw websocket that joins, keeps sending heartbeats (so silence is never the reason it
    // is dropped) and never reads again.
    QTcpSocket stalled;
    const QUrl base(TestBackend::url());
    stalled.connectToHost(base.host(), base.port());
    ASSERT_TRUE(stalled.waitForConnected(kPatienceMs));
    stalled.write("GET /realtime/v1/websocket?apikey=" + TestBackend::publishableKey() +
                  "&vsn=1.0.0 HTTP/1.1\r\nHost: " + base.host().toUtf8() +
                  "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                  "Sec-WebSocket-Version: 13\r\n\r\n");
    QByteArray heard;
    const auto hear = [&](const QByteArray &what) {
        QDeadlineTimer deadline(kPatienceMs);
        while (!heard.contains(what) && !deadline.hasExpired() && stalled.state() == QAbstractSocket::ConnectedState) {
            stalled.waitForReadyRead(200);
            heard += stalled.readAll();
        }
        return heard.contains(what);
    };
    ASSERT_TRUE(hear("\r\n\r\n"));
    ASSERT_TRUE(heard.startsWith("HTTP/1.1 101")) << heard.toStdString();
    heard = heard.mid(heard.indexOf("\r\n\r\n") + 4);
    const auto sendText = [&](const QJsonObject &message) {
        const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
        // A masked client text frame (a mask of zeros leaves the bytes as they are).
        // The length in its shortest form, as the protocol demands.
        QByteArray frame;
        frame.append(char(0x81));
        if (text.size() < 126) {
            frame.append(char(0x80 | text.size()));
        } else {
            frame.append(char(0x80 | 126));
            frame.append(char(text.size() >> 8)).append(char(text.size() & 0xff));
        }
        frame.append(QByteArray(4, '\0'));
        frame.append(text);
        stalled.write(frame);
        stalled.flush();
    };
    sendText(QJsonObject{
        {"topic", "realtime:stalled"}, {"event", "phx_join"}, {"ref", "1"}, {"join_ref", "1"},
        {"payload", QJsonObject{{"access_token", QString::fromUtf8(token)},
                                {"config", QJsonObject{{"postgres_changes",
                                                        QJsonArray{QJsonObject{{"event", "*"},
                                                                               {"schema", "public"},
                                                                               {"table", RealtimeFixtures::kTable},
                                                                               {"filter", businessFilter(business.id)}}}}}}}}});
    // Subscribed before the changes begin, so every one of them is owed to it.
    ASSERT_TRUE(hear("\"status\":\"ok\"")) << heard.toStdString();
    // From here on nothing is read: the kernel's buffers fill, then the server's.
    stalled.setReadBufferSize(1);

    // Some 30 MB of changes: more than the kernel's buffers and the server's bound together.
    // Written in rounds that the healthy client reads before the next, so only a socket that
    // does not read at all falls behind by more than the bound.
    const QByteArray note(200000, 'x');
    auto db = TestBackend::admin();
    for (int round = 0; round < 15; ++round) {
        healthy.push("phoenix", "heartbeat", {});
        sendText(QJsonObject{{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", QJsonObject()},
                             {"ref", QStringLiteral("hb%1").arg(round)}});
        for (int i = 0; i < 10; ++i)
            db->exec("INSERT INTO public.realtime_test_items (business_id, name, note) VALUES ($1, 'bulk', $2)",
                     {business.id.toUtf8(), note});
        const QString marker = QStringLiteral("round %1").arg(round);
        RealtimeFixtures::insertItem(business.id, {}, marker);
        ASSERT_TRUE(healthy.waitFor(changeNamed("realtime:healthy", marker), kPatienceMs)) << marker.toStdString();
    }
    EXPECT_EQ(healthy.received(changeNamed("realtime:healthy", "bulk")).size(), 150);

    // The server has given up on the stalled socket: reading it now brings, after the messages
    // sent before it, a close frame that says why (policy violation, 1008). The heartbeats go on,
    // so a server that had kept it would keep sending to the end of the wait. One is sent before
    // reading starts: a server that shut the socket with it unread would reset the connection and
    // lose what the client had yet to receive, the close frame with it.
    // It reads as a slow client would, a little at a time, so the server's last bytes wait in
    // the kernel's buffers when the server is done writing.
    sendText(QJsonObject{{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", QJsonObject()}, {"ref", "hb-dropped"}});
    stalled.setReadBufferSize(64 * 1024);
    QDeadlineTimer deadline(2 * kPatienceMs);
    QElapsedTimer sinceHeartbeat;
    sinceHeartbeat.start();
    const QByteArray reason = "too slow: more than 8 MB of messages unread";
    QByteArray closeFrame;
    closeFrame.append(char(0x88)).append(char(2 + reason.size())).append(char(0x03)).append(char(0xf0)).append(reason);
    QByteArray tail;
    while (stalled.state() != QAbstractSocket::UnconnectedState && !tail.endsWith(closeFrame)
           && !deadline.hasExpired()) {
        if (sinceHeartbeat.hasExpired(5000)) {
            sendText(QJsonObject{{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", QJsonObject()},
                                 {"ref", "hb-drain"}});
            sinceHeartbeat.restart();
        }
        stalled.waitForReadyRead(200);
        tail = (tail + stalled.readAll()).right(4096);
        QThread::msleep(5);
    }
    tail += stalled.readAll();
    EXPECT_TRUE(tail.endsWith(closeFrame)) << tail.right(200).toStdString();
    // The server lets the socket go once its close frame is answered.
    stalled.write(QByteArray::fromHex("888000000000"));
    stalled.flush();
    EXPECT_TRUE(stalled.state() == QAbstractSocket::UnconnectedState || stalled.waitForDisconnected(kPatienceMs));
}

TEST(RealtimeChanges, TheSubscriptionsOfOneSocketAndOfOneUserAreBounded)
{
    ZENTU_REQUIRE_BACKEND();
    const Business business = makeBusiness();
    const QByteArray token = TestBackend::tokenFor(business.owner);
    // Every subscription is judged on each change of its table: one user cannot make that
    // work grow without bound, over one socket or several.
    const auto config = [](int count) {
        QJsonArray changes;
        for (int i = 0; i < count; ++i)
            changes.append(QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", RealtimeFixtures::kTable},
                                       {"filter", QStringLiteral("qty=eq.%1").arg(i)}});
        return QJsonObject{{"postgres_changes", changes}};
    };
    std::vector<std::unique_ptr<RealtimeTestClient>> sockets;
    for (int i = 0; i < 3; ++i) {
        sockets.push_back(std::make_unique<RealtimeTestClient>());
        ASSERT_TRUE(sockets.back()->open());
        ASSERT_EQ(status(sockets.back()->join("many", config(100), token)), "ok") << i;
    }
    // The first socket is full; a fourth socket finds the user's allowance spent.
    EXPECT_EQ(status(sockets.front()->join("one-more", config(1), token)), "error");
    RealtimeTestClient fourth;
    ASSERT_TRUE(fourth.open());
    EXPECT_EQ(status(fourth.join("many", config(1), token)), "error");
    // Another user is not held back by it.
    EXPECT_EQ(status(fourth.join("other", config(1), TestBackend::tokenFor(TestBackend::createUser()))), "ok");

    // A socket that goes gives its subscriptions back.
    sockets.pop_back();
    bool joined = false;
    for (int attempt = 0; attempt < 50 && !joined; ++attempt)
        joined = status(fourth.join(QStringLiteral("again-%1").arg(attempt), config(1), token)) == "ok";
    EXPECT_TRUE(joined);
}
