// Which table changes reach whom: a subscriber receives a change only when it could select the
// row under the table's row policies at that moment, and only the columns it may select;
// filters narrow that further, with the documented operators typed by the columns.
#include "RealtimeFixtures.h"
#include "RealtimeTestClient.h"
#include "TestBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

QString status(const QJsonObject &replyPayload) { return replyPayload.value("status").toString(); }

QJsonObject dataOf(const QJsonObject &message)
{
    return message.value("payload").toObject().value("data").toObject();
}

QString nameOf(const QJsonObject &message)
{
    const QJsonObject data = dataOf(message);
    const QString name = data.value("record").toObject().value("name").toString();
    return name.isEmpty() ? data.value("old_record").toObject().value("name").toString() : name;
}

RealtimeTestClient::Match changeNamed(const QString &topic, const QString &name)
{
    return [topic, name](const QJsonObject &message) {
        return RealtimeTestClient::event(topic, "postgres_changes")(message) && nameOf(message) == name;
    };
}

// The names of the rows delivered on `topic` so far.
QSet<QString> namesOn(const RealtimeTestClient &client, const QString &topic)
{
    QSet<QString> names;
    for (const QJsonObject &message : client.received(RealtimeTestClient::event(topic, "postgres_changes")))
        names.insert(nameOf(message));
    return names;
}

QString tagged(const QString &name) { return name + "-" + QUuid::createUuid().toString(QUuid::Id128).left(8); }

} // namespace

TEST(RealtimeRowSecurity, EachSubscriberReceivesTheRowsAndColumnsItMaySelectNow)
{
    ZENTU_REQUIRE_BACKEND();
    RealtimeFixtures::ensureTables();
    const QString owner = TestBackend::createUser(), member = TestBackend::createUser(),
                  invited = TestBackend::createUser(), stranger = TestBackend::createUser(),
                  removed = TestBackend::createUser();
    // The owner owns two businesses; the member, the invited and the removed one belong to the first.
    const QString shop = RealtimeFixtures::createBusiness(owner), warehouse = RealtimeFixtures::createBusiness(owner);
    RealtimeFixtures::addMember(shop, member);
    RealtimeFixtures::addMember(shop, invited, "invited");
    RealtimeFixtures::addMember(shop, removed);

    const QString open = tagged("shop-open"), other = tagged("warehouse-open"), restricted = tagged("shop-restricted");
    const QSet<QString> all{open, other, restricted};
    const struct {
        const char *what;
        QByteArray token;
        QString filter;
        QSet<QString> receives;
        bool seesSecret;
    } cases[] = {
        // Filtered on the owner's id, as the application filters by the effective user: the
        // member's business only, never the owner's other business.
        {"member, the owner's user id", TestBackend::tokenFor(member), "user_id=eq." + owner, {open}, false},
        {"member, own business", TestBackend::tokenFor(member), "business_id=eq." + shop, {open}, false},
        {"member, the owner's other business", TestBackend::tokenFor(member), "business_id=eq." + warehouse, {}, false},
        {"member, no filter", TestBackend::tokenFor(member), {}, {open}, false},
        {"owner, no filter", TestBackend::tokenFor(owner), {}, all, false},
        {"stranger, the shop's filter", TestBackend::tokenFor(stranger), "business_id=eq." + shop, {}, false},
        {"invited, not yet a member", TestBackend::tokenFor(invited), "business_id=eq." + shop, {}, false},
        {"removed after joining", TestBackend::tokenFor(removed), "business_id=eq." + shop, {}, false},
        {"anonymous", {}, {}, {}, false},
        // (The service role reads every row of the table, also those of tests running beside this one.)
        {"service role", TestBackend::serviceRoleKey(), "business_id=in.(" + shop + "," + warehouse + ")", all, true},
    };
    RealtimeTestClient client;
    ASSERT_TRUE(client.open());
    for (int i = 0; i < int(std::size(cases)); ++i)
        ASSERT_EQ(status(client.joinChanges(QStringLiteral("case-%1").arg(i), RealtimeFixtures::kTable, cases[i].filter,
                                            cases[i].token)), "ok") << cases[i].what;
    // Removed while its channel stays open: from now on it is shown nothing.
    RealtimeFixtures::setMemberStatus(shop, removed, "revoked");

    RealtimeFixtures::insertItemWith({{"business_id", shop.toUtf8()}, {"user_id", owner.toUtf8()},
                                      {"name", open.toUtf8()}, {"secret", "s1"}});
    RealtimeFixtures::insertItemWith({{"business_id", warehouse.toUtf8()}, {"user_id", owner.toUtf8()},
                                      {"name", other.toUtf8()}, {"secret", "s2"}});
    RealtimeFixtures::insertItemWith({{"business_id", shop.toUtf8()}, {"user_id", owner.toUtf8()},
                                      {"name", restricted.toUtf8()}, {"restricted", "true"}});
    const QString marker = tagged("marker");
    RealtimeFixtures::insertItemWith({{"business_id", warehouse.toUtf8()}, {"name", marker.toUtf8()}});
    // The service role sees every row: once it has the marker, every channel of this socket
    // has been sent what it gets of the rows before it.
    const int serviceCase = int(std::size(cases)) - 1;
    ASSERT_TRUE(client.waitFor(changeNamed(QStringLiteral("realtime:case-%1").arg(serviceCase), marker), 10000));
    ASSERT_TRUE(client.waitReply(client.push("phoenix", "heartbeat", {})));

    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.what);
        const QString topic = QStringLiteral("realtime:case-%1").arg(i);
        QSet<QString> names = namesOn(client, topic);
        names.remove(marker);
        EXPECT_EQ(names, c.receives);
        for (const QJsonObject &message : client.received(RealtimeTestClient::event(topic, "postgres_changes"))) {
            const QJsonObject record = dataOf(message).value("record").toObject();
            EXPECT_EQ(record.contains("secret"), c.seesSecret);
            EXPECT_TRUE(record.contains("name"));
        }
    }
}

TEST(RealtimeRowSecurity, AnOrdinaryMemberNeverReceivesTheTeamsInvites)
{
    ZENTU_REQUIRE_BACKEND();
    RealtimeFixtures::ensureTables();
    const QString owner = TestBackend::createUser(), member = TestBackend::createUser();
    const QString business = RealtimeFixtures::createBusiness(owner);
    RealtimeFixtures::addMember(business, member);
    const QString filter = "business_id=eq." + business;
    RealtimeTestClient client;
    ASSERT_TRUE(client.open());
    ASSERT_EQ(status(client.joinChanges("owner", "business_memberships", filter, TestBackend::tokenFor(owner))), "ok");
    ASSERT_EQ(status(client.joinChanges("member", "business_memberships", filter, TestBackend::tokenFor(member))), "ok");

    auto db = TestBackend::admin();
    const QString code = "INV" + QUuid::createUuid().toString(QUuid::Id128).left(6).toUpper();
    db->exec("INSERT INTO public.business_memberships (business_id, status, invite_email, invite_code)"
             " VALUES ($1, 'invited', 'newcomer@example.test', $2)",
             {business.toUtf8(), code.toUtf8()});
    // The member's own record is theirs to see: it arrives after the invite, in commit order.
    db->exec("UPDATE public.business_memberships SET member_name = 'Asha' WHERE business_id = $1 AND user_id = $2",
             {business.toUtf8(), member.toUtf8()});

    const auto invite = client.waitFor([&](const QJsonObject &m) {
        return RealtimeTestClient::event("realtime:owner", "postgres_changes")(m) &&
               dataOf(m).value("record").toObject().value("invite_email") == "newcomer@example.test";
    });
    ASSERT_TRUE(invite);
    // The code itself is for the owner's own reading (business_invite_codes), never sent along.
    EXPECT_FALSE(dataOf(*invite).value("record").toObject().contains("invite_code"));
    EXPECT_FALSE(QJsonDocument(*invite).toJson().contains(code.toUtf8()));
    const auto own = client.waitFor([&](const QJsonObject &m) {
        return RealtimeTestClient::event("realtime:member", "postgres_changes")(m) &&
               dataOf(m).value("record").toObject().value("member_name") == "Asha";
    });
    ASSERT_TRUE(own);
    ASSERT_TRUE(client.waitReply(client.push("phoenix", "heartbeat", {})));
    // Whatever else of their own rows reaches the member (the fixture's earlier writes may still be
    // on their way when it joins), no invite row ever does.
    for (const QJsonObject &message : client.received(RealtimeTestClient::event("realtime:member", "postgres_changes"))) {
        const QJsonObject record = dataOf(message).value("record").toObject();
        EXPECT_EQ(record.value("user_id").toString(), member) << QJsonDocument(message).toJson().toStdString();
        EXPECT_FALSE(QJsonDocument(message).toJson().contains("newcomer@example.test"));
    }
}

TEST(RealtimeRowSecurity, FiltersUseTheDocumentedOperatorsTypedByTheColumn)
{
    ZENTU_REQUIRE_BACKEND();
    RealtimeFixtures::ensureTables();
    const QString owner = TestBackend::createUser();
    const QString business = RealtimeFixtures::createBusiness(owner);
    const QByteArray token = TestBackend::tokenFor(owner);
    const QString name = tagged("Ramesh & Sons, Pune");
    // The row: qty 2.5, note NULL, restricted false.
    const struct {
        QString filter;
        bool matches;
    } cases[] = {
        {"qty=eq.2.50", true},   // compared as numbers, not texts
        {"qty=neq.2.5", false},
        {"qty=gt.2", true},
        {"qty=gt.10", false},    // as texts "2.5" > "10"
        {"qty=gte.2.5", true},
        {"qty=lt.2.5", false},
        {"qty=lte.2.5", true},
        {"qty=in.(1,2.5,3)", true},
        {"qty=not.in.(1,2)", true},
        {"name=in.(\"" + name + "\",other)", true},   // quoted: the value holds a comma
        {"name=in.(a,b)", false},
        {"name=eq.\"" + name + "\"", true},
        {"name=ilike.ramesh%", true},
        {"name=like.ramesh%", false},
        {"note=is.null", true},
        {"note=not.is.null", false},
        {"restricted=is.false", true},
        {"note=isdistinct.x", true},
        {"note=eq.x", false},    // NULL equals nothing
        {"note=not.eq.x", false},
        {"business_id=eq." + business.toUpper(), true},   // ids compared as ids
        {"qty=gt.1,restricted=eq.false", true},
        {"qty=gt.1,restricted=eq.true", false},            // every condition must hold
    };
    RealtimeTestClient client;
    ASSERT_TRUE(client.open());
    ASSERT_EQ(status(client.joinChanges("everything", RealtimeFixtures::kTable, "business_id=eq." + business, token)), "ok");
    for (int i = 0; i < int(std::size(cases)); ++i)
        ASSERT_EQ(status(client.joinChanges(QStringLiteral("case-%1").arg(i), RealtimeFixtures::kTable, cases[i].filter,
                                            token)), "ok") << cases[i].filter.toStdString();

    RealtimeFixtures::insertItemWith({{"business_id", business.toUtf8()}, {"name", name.toUtf8()}, {"qty", "2.5"}});
    ASSERT_TRUE(client.waitFor(changeNamed("realtime:everything", name)));
    ASSERT_TRUE(client.waitReply(client.push("phoenix", "heartbeat", {})));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].filter.toStdString());
        EXPECT_EQ(namesOn(client, QStringLiteral("realtime:case-%1").arg(i)).contains(name), cases[i].matches);
    }
}

TEST(RealtimeRowSecurity, ASubscriptionMayCoverAWholeSchemaOrChosenColumns)
{
    ZENTU_REQUIRE_BACKEND();
    RealtimeFixtures::ensureTables();
    const QString owner = TestBackend::createUser();
    const QString business = RealtimeFixtures::createBusiness(owner);
    const QByteArray token = TestBackend::tokenFor(owner);
    const auto config = [](const QJsonArray &changes) {
        return QJsonObject{{"broadcast", QJsonObject{{"self", false}}}, {"postgres_changes", changes}, {"private", false}};
    };
    RealtimeTestClient client;
    ASSERT_TRUE(client.open());
    // A column the role may not select cannot be chosen.
    EXPECT_EQ(status(client.join("secret", config({QJsonObject{{"event", "*"}, {"schema", "public"},
                                                                 {"table", RealtimeFixtures::kTable},
                                                                 {"select", QJsonArray{"id", "secret"}}}}), token)),
              "error");
    const QJsonObject reply =
        client.join("both", config({QJsonObject{{"event", "INSERT"}, {"schema", "public"}},
                                    QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", RealtimeFixtures::kTable},
                                                {"select", QJsonArray{"name", "id"}}}}),
                    token);
    ASSERT_EQ(status(reply), "ok");
    const QJsonArray bindings = reply.value("response").toObject().value("postgres_changes").toArray();
    ASSERT_EQ(bindings.size(), 2);
    EXPECT_FALSE(bindings.at(0).toObject().contains("table"));   // echoed as asked: no table
    const QJsonValue wholeSchema = bindings.at(0).toObject().value("id"), chosen = bindings.at(1).toObject().value("id");

    const QString name = tagged("both");
    RealtimeFixtures::insertItemWith({{"business_id", business.toUtf8()}, {"name", name.toUtf8()}, {"qty", "4"}});
    const auto forBinding = [&](const QJsonValue &id) {
        return client.waitFor([&](const QJsonObject &m) {
            return changeNamed("realtime:both", name)(m) &&
                   m.value("payload").toObject().value("ids").toArray().contains(id);
        });
    };
    const auto whole = forBinding(wholeSchema);
    ASSERT_TRUE(whole);
    EXPECT_EQ(dataOf(*whole).value("record").toObject().value("qty").toDouble(), 4);
    const auto narrow = forBinding(chosen);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(dataOf(*narrow).value("record").toObject().keys(), (QStringList{"id", "name"}));
    QStringList columns;
    for (const QJsonValue &column : dataOf(*narrow).value("columns").toArray())
        columns << column.toObject().value("name").toString();
    EXPECT_EQ(columns, (QStringList{"id", "name"}));
}
