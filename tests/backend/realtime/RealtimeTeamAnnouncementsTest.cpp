// What the database announces on a team topic reaches the members who may read the topic then:
// the owner hears a member leave and a removal; the member who lost the business hears that
// one notice and nothing after it.
#include "RealtimeFixtures.h"
#include "RealtimeTestClient.h"
#include "TestBackend.h"
#include "TestHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

QJsonObject teamConfig()
{
    return QJsonObject{{"broadcast", QJsonObject{{"self", false}}}, {"postgres_changes", QJsonArray{}}, {"private", true}};
}

QString status(const QJsonObject &replyPayload) { return replyPayload.value("status").toString(); }

// The action of the next team broadcast the client hears on the topic, or "(none)".
std::string nextAction(RealtimeTestClient &client, const QString &topic)
{
    const auto heard = client.waitFor(RealtimeTestClient::event(topic, "broadcast"));
    if (!heard)
        return "(none)";
    const QJsonObject broadcast = heard->value("payload").toObject();
    return (broadcast.value("event").toString() + ":" + broadcast.value("payload").toObject().value("action").toString())
        .toStdString();
}

QByteArray membershipId(const QString &business, const QString &user)
{
    return TestBackend::admin()
        ->exec("SELECT id FROM business_memberships WHERE business_id = $1 AND user_id = $2",
               {business.toUtf8(), user.toUtf8()})
        .value(0, 0);
}

} // namespace

TEST(RealtimeTeamAnnouncements, TheOwnerHearsLeavesAndRemovalsAndTheRemovedHearNothingMore)
{
    ZENTU_REQUIRE_BACKEND();
    RealtimeFixtures::ensureTables();
    const QString owner = TestBackend::createUser(), leaver = TestBackend::createUser(),
                  removed = TestBackend::createUser(), kept = TestBackend::createUser();
    const QString business = RealtimeFixtures::createBusiness(owner);
    for (const QString &member : {leaver, removed, kept})
        RealtimeFixtures::addMember(business, member);
    const QString name = "business_" + business, topic = "realtime:business_" + business;

    RealtimeTestClient ownerClient, leaverClient, removedClient, keptClient;
    const struct {
        RealtimeTestClient *client;
        QString user;
    } joins[] = {{&ownerClient, owner}, {&leaverClient, leaver}, {&removedClient, removed}, {&keptClient, kept}};
    for (const auto &join : joins) {
        ASSERT_TRUE(join.client->open());
        ASSERT_EQ(status(join.client->join(name, teamConfig(), TestBackend::tokenFor(join.user))), "ok");
    }

    // A member leaves: they may not send on the topic any more, the database tells the team.
    TestHttp leaving(TestBackend::tokenFor(leaver));
    leaving.header("Content-Type", "application/json");
    const TestReply left = leaving.post("/rest/v1/rpc/leave_active_business",
                                        QJsonDocument(QJsonObject{{"p_business_id", business}}).toJson());
    ASSERT_EQ(left.status, 200) << left.body.toStdString();
    EXPECT_EQ(nextAction(ownerClient, topic), "team_change:member_left");
    EXPECT_EQ(nextAction(keptClient, topic), "team_change:member_left");
    EXPECT_EQ(nextAction(removedClient, topic), "team_change:member_left");
    EXPECT_EQ(nextAction(leaverClient, topic), "team_change:member_left") << "the leaver's last word";
    EXPECT_TRUE(leaverClient.waitFor(RealtimeTestClient::event(topic, "phx_close")));

    // The owner removes a member through the service.
    const TestReply removal = TestHttp(TestBackend::tokenFor(owner))
                                  .request("DELETE", "/api/v1/app/businesses/" + business + "/members/" +
                                                         QString::fromUtf8(membershipId(business, removed)));
    ASSERT_EQ(removal.status, 200) << removal.body.toStdString();
    EXPECT_EQ(nextAction(removedClient, topic), "team_change:member_removed");
    EXPECT_TRUE(removedClient.waitFor(RealtimeTestClient::event(topic, "phx_close")));
    EXPECT_EQ(nextAction(ownerClient, topic), "team_change:member_removed");
    EXPECT_EQ(nextAction(keptClient, topic), "team_change:member_removed");

    // Later changes reach those still in the team, and nobody who left.
    const TestReply changed = TestHttp(TestBackend::tokenFor(owner))
                                  .request("PUT", "/api/v1/app/businesses/" + business + "/members/" +
                                                      QString::fromUtf8(membershipId(business, kept)),
                                           R"({"permissions": ["create_invoice"]})");
    ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
    EXPECT_EQ(nextAction(keptClient, topic), "team_change:permissions_changed");
    EXPECT_EQ(nextAction(ownerClient, topic), "team_change:permissions_changed");
    for (RealtimeTestClient *gone : {&removedClient, &leaverClient}) {
        // Anything sent to the socket before the heartbeat's answer has arrived by then.
        ASSERT_TRUE(gone->waitReply(gone->push("phoenix", "heartbeat", {})));
        EXPECT_TRUE(gone->received(RealtimeTestClient::event(topic, "broadcast")).isEmpty());
    }
}
