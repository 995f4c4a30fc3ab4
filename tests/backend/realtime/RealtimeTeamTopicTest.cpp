// The team topic "business_<id>": only the business's members (or its owner) join it and
// send on it, over the socket and over the HTTP broadcast interface.
#include "RealtimeFixtures.h"
#include "RealtimeTestClient.h"
#include "TestBackend.h"
#include "TestHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// With self off a sender never gets its own broadcast back, so a message on the owner's socket has
// to come from someone else. With ack on the server answers each broadcast push, which the
// waitReply calls after a push depend on. The private flag is off by default because the
// membership check on a team topic has to hold without it.
QJsonObject teamConfig(bool isPrivate = false)
{
    return QJsonObject{{"broadcast", QJsonObject{{"self", false}, {"ack", true}}},
                       {"presence", QJsonObject{{"key", ""}}},
                       {"postgres_changes", QJsonArray{}},
                       {"private", isPrivate}};
}

QString status(const QJsonObject &replyPayload) { return replyPayload.value("status").toString(); }

// The action sits one level down: a receiver reads the message's payload, then that object's own
// payload, then action. The tests give refused and accepted sends different actions, so the action
// heard tells which send came through.
QJsonObject teamChange(const QString &action)
{
    return QJsonObject{{"type", "broadcast"}, {"event", "team_change"}, {"payload", QJsonObject{{"action", action}}}};
}

// POST to the HTTP broadcast interface; answers the status.
int postBroadcast(const QString &path, const QByteArray &body, const QByteArray &bearer)
{
    // An empty bearer stands for a caller without a token. Only the status is kept, as the tests
    // tell a refused send (403) from an accepted one (202) by it.
    return TestHttp(bearer).header("Content-Type", "application/json").post(path, body).status;
}

// The ids of one business and of four users who stand differently to it. Joins, joinRefOf and the
// HTTP interface take name(), while messages on the socket carry topic(): for a business id of 42
// these are "business_42" and "realtime:business_42".
struct Team {
    QString owner, member, outsider, invited;
    QString business;
    QString name() const { return "business_" + business; }
    QString topic() const { return "realtime:business_" + business; }
};

// Each call makes new users and a new business, so no two tests share a topic. The outsider gets
// no membership at all, whereas the invited user has one with status "invited"; that separates
// having a membership from being an active member. The users come first because the business and
// the memberships are made from their ids.
Team makeTeam()
{
    RealtimeFixtures::ensureTables();
    Team team;
    team.owner = TestBackend::createUser();
    team.member = TestBackend::createUser();
    team.outsider = TestBackend::createUser();
    team.invited = TestBackend::createUser();
    team.business = RealtimeFixtures::createBusiness(team.owner);
    RealtimeFixtures::addMember(team.business, team.member);
    RealtimeFixtures::addMember(team.business, team.invited, "invited");
    return team;
}

} // namespace

TEST(RealtimeTeamTopic, OnlyMembersWithAValidTokenJoin)
{
    ZENTU_REQUIRE_BACKEND();
    const Team team = makeTeam();
    // The refused cases each lack one thing. The expired token belongs to the same member who is
    // admitted with a current one and the same flag, so only the token's age can explain that
    // refusal.
    const struct {
        const char *who;
        QByteArray token;
        bool isPrivate;
        bool joins;
    } cases[] = {
        {"owner", TestBackend::tokenFor(team.owner), false, true},
        {"active member", TestBackend::tokenFor(team.member), false, true},
        {"active member, private flag", TestBackend::tokenFor(team.member), true, true},
        {"service role", TestBackend::serviceRoleKey(), false, true},
        {"outsider", TestBackend::tokenFor(team.outsider), false, false},
        {"invited, not yet a member", TestBackend::tokenFor(team.invited), false, false},
        {"no token", {}, false, false},
        {"publishable key as token", TestBackend::publishableKey(), true, false},
        {"member with an expired token", TestBackend::tokenFor(team.member, {}, "authenticated", -5), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        // A new socket for each case, so that no earlier join on this same topic can influence the
        // next answer.
        RealtimeTestClient client;
        ASSERT_TRUE(client.open());
        const QJsonObject reply = client.join(team.name(), teamConfig(c.isPrivate), c.token);
        EXPECT_EQ(status(reply), c.joins ? "ok" : "error");
        if (!c.joins) {
            // A refusal has to say why: an error status with an empty reason fails the case.
            EXPECT_FALSE(reply.value("response").toObject().value("reason").toString().isEmpty());
        }
    }
    // Another topic asked for as private is refused to everyone but the service role.
    RealtimeTestClient client;
    ASSERT_TRUE(client.open());
    // The member used here may join the team's own topic as private, so the refusal is due to the
    // topic and not to the person.
    EXPECT_EQ(status(client.join("lobby", teamConfig(true), TestBackend::tokenFor(team.member))), "error");
}

TEST(RealtimeTeamTopic, ANonMemberCannotSendAndMembersHearEachOther)
{
    ZENTU_REQUIRE_BACKEND();
    const Team team = makeTeam();
    RealtimeTestClient owner, member, outsider;
    for (RealtimeTestClient *client : {&owner, &member, &outsider})
        ASSERT_TRUE(client->open());
    ASSERT_EQ(status(owner.join(team.name(), teamConfig(), TestBackend::tokenFor(team.owner))), "ok");
    ASSERT_EQ(status(member.join(team.name(), teamConfig(), TestBackend::tokenFor(team.member))), "ok");
    ASSERT_EQ(status(outsider.join(team.name(), teamConfig(), TestBackend::tokenFor(team.outsider))), "error");

    // The refused outsider's send is answered with an error and reaches nobody.
    const auto refused = outsider.waitReply(outsider.push(team.topic(), "broadcast", teamChange("member_removed")));
    ASSERT_TRUE(refused);
    EXPECT_EQ(status(refused->value("payload").toObject()), "error");

    // Over HTTP too: refused without membership, delivered with it.
    const QByteArray forged = QJsonDocument(QJsonObject{
        {"messages", QJsonArray{QJsonObject{{"topic", team.name()}, {"event", "team_change"},
                                            {"payload", QJsonObject{{"action", "member_deleted"}}}}}}})
                                  .toJson();
    EXPECT_EQ(postBroadcast("/realtime/v1/api/broadcast", forged, TestBackend::tokenFor(team.outsider)), 403);
    EXPECT_EQ(postBroadcast("/realtime/v1/api/broadcast", forged, {}), 403);
    // The second form of the interface names topic and event in the path, so its body is the inner
    // payload alone. It needs its own check, since the first form reads the topic from the body.
    EXPECT_EQ(postBroadcast("/realtime/v1/api/broadcast/" + team.name() + "/events/team_change",
                            R"({"action":"member_deleted"})", TestBackend::tokenFor(team.outsider)),
              403);

    const auto ack = owner.waitReply(owner.push(team.topic(), "broadcast", teamChange("permissions_changed"),
                                                owner.joinRefOf(team.name())));
    ASSERT_TRUE(ack);
    EXPECT_EQ(status(ack->value("payload").toObject()), "ok");
    // The refused sends carried member_removed and member_deleted. Had either been passed on, it
    // would have been waiting here ahead of permissions_changed.
    const auto heard = member.waitFor(RealtimeTestClient::event(team.topic(), "broadcast"));
    ASSERT_TRUE(heard);
    // Everything the member hears is the owner's: none of the refused sends came through first.
    EXPECT_EQ(heard->value("payload").toObject().value("payload").toObject().value("action").toString(),
              "permissions_changed");

    EXPECT_EQ(postBroadcast("/realtime/v1/api/broadcast/" + team.name() + "/events/team_change",
                            R"({"action":"member_left"})", TestBackend::tokenFor(team.member)),
              202);
    // The owner's own permissions_changed was not echoed to it, so the first broadcast it hears is
    // the member's, sent over HTTP.
    const auto overHttp = owner.waitFor(RealtimeTestClient::event(team.topic(), "broadcast"));
    ASSERT_TRUE(overHttp);
    EXPECT_EQ(overHttp->value("payload").toObject().value("payload").toObject().value("action").toString(),
              "member_left");
}

TEST(RealtimeTeamTopic, ARevokedMemberCanNoLongerSendNorKeepTheTopic)
{
    ZENTU_REQUIRE_BACKEND();
    const Team team = makeTeam();
    RealtimeTestClient owner, member;
    ASSERT_TRUE(owner.open());
    ASSERT_TRUE(member.open());
    ASSERT_EQ(status(owner.join(team.name(), teamConfig(), TestBackend::tokenFor(team.owner))), "ok");
    ASSERT_EQ(status(member.join(team.name(), teamConfig(), TestBackend::tokenFor(team.member))), "ok");

    // Revoked without an announcement: the server's own checks alone keep the member out.
    RealtimeFixtures::setMemberStatus(team.business, team.member, "revoked", true);
    // The push carries the reference of a join that succeeded, so the error comes from the
    // membership being looked at again on sending, not from a channel that was never joined.
    const auto refused = member.waitReply(
        member.push(team.topic(), "broadcast", teamChange("member_left"), member.joinRefOf(team.name())));
    ASSERT_TRUE(refused);
    EXPECT_EQ(status(refused->value("payload").toObject()), "error");

    // A new access token is checked again: the channel is closed with a reason.
    member.push(team.topic(), "access_token",
                QJsonObject{{"access_token", QString::fromUtf8(TestBackend::tokenFor(team.member))}},
                member.joinRefOf(team.name()));
    // The channel is closed before the owner sends, which is why the member hears nothing at all
    // here. In the next test the owner's message comes first and is still delivered.
    const auto system = member.waitFor(RealtimeTestClient::event(team.topic(), "system"));
    ASSERT_TRUE(system);
    EXPECT_EQ(system->value("payload").toObject().value("status").toString(), "error");
    EXPECT_TRUE(member.waitFor(RealtimeTestClient::event(team.topic(), "phx_close")));

    // The owner, still a member, sends; the revoked socket hears nothing of it.
    const auto ack = owner.waitReply(
        owner.push(team.topic(), "broadcast", teamChange("member_removed"), owner.joinRefOf(team.name())));
    ASSERT_TRUE(ack);
    EXPECT_EQ(status(ack->value("payload").toObject()), "ok");
    // Empty on two counts: the member's refused member_left was not passed on, and the owner's own
    // member_removed does not come back to it.
    EXPECT_TRUE(owner.received(RealtimeTestClient::event(team.topic(), "broadcast")).isEmpty());
    // Waiting for the heartbeat's answer gives a stray broadcast time to arrive. Without it the
    // check for an empty list could pass merely by being early.
    EXPECT_TRUE(member.waitReply(member.push("phoenix", "heartbeat", {})));
    EXPECT_TRUE(member.received(RealtimeTestClient::event(team.topic(), "broadcast")).isEmpty());
}

TEST(RealtimeTeamTopic, ARemovedMemberHearsOfItAndThenNothingMore)
{
    ZENTU_REQUIRE_BACKEND();
    const Team team = makeTeam();
    RealtimeTestClient owner, member;
    ASSERT_TRUE(owner.open());
    ASSERT_TRUE(member.open());
    ASSERT_EQ(status(owner.join(team.name(), teamConfig(true), TestBackend::tokenFor(team.owner))), "ok");
    ASSERT_EQ(status(member.join(team.name(), teamConfig(true), TestBackend::tokenFor(team.member))), "ok");

    // No new token, no periodic check, no announcement: the owner's next message, which tells
    // of the removal, is the last the member hears, then the channel closes.
    RealtimeFixtures::setMemberStatus(team.business, team.member, "revoked", true);
    const auto ack = owner.waitReply(
        owner.push(team.topic(), "broadcast", teamChange("member_removed"), owner.joinRefOf(team.name())));
    ASSERT_TRUE(ack);
    EXPECT_EQ(status(ack->value("payload").toObject()), "ok");
    const auto notice = member.waitFor(RealtimeTestClient::event(team.topic(), "broadcast"));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->value("payload").toObject().value("payload").toObject().value("action").toString(),
              "member_removed");
    // The notice is followed by a system message with status error and then by the close, the same
    // ending a renewed token brings about.
    const auto system = member.waitFor(RealtimeTestClient::event(team.topic(), "system"));
    ASSERT_TRUE(system);
    EXPECT_EQ(system->value("payload").toObject().value("status").toString(), "error");
    EXPECT_TRUE(member.waitFor(RealtimeTestClient::event(team.topic(), "phx_close")));

    // And what the removed member sends on the closed channel reaches nobody.
    const auto refused = member.waitReply(
        member.push(team.topic(), "broadcast", teamChange("member_left"), member.joinRefOf(team.name())));
    // A send on the closed channel still has to be answered; silence would fail here just as an
    // "ok" would fail below.
    ASSERT_TRUE(refused);
    EXPECT_EQ(status(refused->value("payload").toObject()), "error");
    // This time the heartbeat goes over the owner's socket, since that is where a leaked
    // member_left would show up.
    EXPECT_TRUE(owner.waitReply(owner.push("phoenix", "heartbeat", {})));
    EXPECT_TRUE(owner.received(RealtimeTestClient::event(team.topic(), "broadcast")).isEmpty());
}
