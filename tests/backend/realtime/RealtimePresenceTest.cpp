// Presence as the hosted backend's clients speak it: a channel that asks for presence gets the
// topic's state after it joins and a diff whenever someone tracks, changes, untracks or goes;
// on a team topic only members may track or hear it.
#include "RealtimeFixtures.h"
#include "RealtimeTestClient.h"
#include "TestBackend.h"

#include <QJsonArray>
#include <QUuid>
#include <memory>
#include <gtest/gtest.h>

namespace {

QString status(const QJsonObject &replyPayload) { return replyPayload.value("status").toString(); }

QJsonObject presenceConfig(const QString &key, bool enabled = true, bool isPrivate = false)
{
    return QJsonObject{{"broadcast", QJsonObject{{"self", false}}},
                       {"presence", QJsonObject{{"key", key}, {"enabled", enabled}}},
                       {"postgres_changes", QJsonArray{}},
                       {"private", isPrivate}};
}

QJsonObject track(const QJsonObject &meta)
{
    return QJsonObject{{"type", "presence"}, {"event", "track"}, {"payload", meta}};
}

QJsonObject untrack() { return QJsonObject{{"type", "presence"}, {"event", "untrack"}}; }

// The metas listed under `key` in a state or in one side of a diff.
QJsonArray metasOf(const QJsonObject &presences, const QString &key)
{
    return presences.value(key).toObject().value("metas").toArray();
}

// Sends a presence event and answers the reply's status.
QString pushPresence(RealtimeTestClient &client, const QString &name, const QJsonObject &payload)
{
    const auto reply = client.waitReply(client.push("realtime:" + name, "presence", payload, client.joinRefOf(name)));
    return reply ? status(reply->value("payload").toObject()) : QStringLiteral("no reply");
}

} // namespace

TEST(RealtimePresence, TrackUpdateUntrackAndLeaveReachEveryChannelThatAsked)
{
    ZENTU_REQUIRE_BACKEND();
    const QString name = "room-" + QUuid::createUuid().toString(QUuid::Id128).left(10);
    const QString topic = "realtime:" + name;
    auto ashaSocket = std::make_unique<RealtimeTestClient>();
    RealtimeTestClient &asha = *ashaSocket;
    RealtimeTestClient bilal, quiet;
    for (RealtimeTestClient *client : {&asha, &bilal, &quiet})
        ASSERT_TRUE(client->open());

    ASSERT_EQ(status(asha.join(name, presenceConfig("asha"))), "ok");
    const auto empty = asha.waitFor(RealtimeTestClient::event(topic, "presence_state"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->value("payload").toObject().isEmpty());

    ASSERT_EQ(pushPresence(asha, name, track({{"status", "online"}})), "ok");
    // The tracker hears its own join too.
    const auto ownJoin = asha.waitFor(RealtimeTestClient::event(topic, "presence_diff"));
    ASSERT_TRUE(ownJoin);
    const QJsonArray joined = metasOf(ownJoin->value("payload").toObject().value("joins").toObject(), "asha");
    ASSERT_EQ(joined.size(), 1);
    EXPECT_EQ(joined.at(0).toObject().value("status").toString(), "online");
    const QString firstRef = joined.at(0).toObject().value("phx_ref").toString();
    EXPECT_FALSE(firstRef.isEmpty());

    // Who joins later is told the state; a channel that did not ask for presence hears none of it.
    ASSERT_EQ(status(bilal.join(name, presenceConfig(""))), "ok");
    ASSERT_EQ(status(quiet.join(name, presenceConfig("quiet", false))), "ok");
    const auto state = bilal.waitFor(RealtimeTestClient::event(topic, "presence_state"));
    ASSERT_TRUE(state);
    EXPECT_EQ(metasOf(state->value("payload").toObject(), "asha").at(0).toObject().value("phx_ref").toString(), firstRef);

    // A second track replaces the first: one diff leaves the old and joins the new.
    ASSERT_EQ(pushPresence(asha, name, track({{"status", "away"}})), "ok");
    const auto update = bilal.waitFor(RealtimeTestClient::event(topic, "presence_diff"));
    ASSERT_TRUE(update);
    const QJsonObject diff = update->value("payload").toObject();
    EXPECT_EQ(metasOf(diff.value("leaves").toObject(), "asha").at(0).toObject().value("phx_ref").toString(), firstRef);
    const QJsonObject replaced = metasOf(diff.value("joins").toObject(), "asha").at(0).toObject();
    EXPECT_EQ(replaced.value("status").toString(), "away");
    EXPECT_EQ(replaced.value("phx_ref_prev").toString(), firstRef);

    ASSERT_EQ(pushPresence(asha, name, untrack()), "ok");
    const auto gone = bilal.waitFor(RealtimeTestClient::event(topic, "presence_diff"));
    ASSERT_TRUE(gone);
    EXPECT_EQ(metasOf(gone->value("payload").toObject().value("leaves").toObject(), "asha").size(), 1);
    EXPECT_TRUE(gone->value("payload").toObject().value("joins").toObject().isEmpty());

    // Tracked again, then the socket goes away: the others see it leave.
    ASSERT_EQ(pushPresence(asha, name, track({{"status", "back"}})), "ok");
    ASSERT_TRUE(bilal.waitFor(RealtimeTestClient::event(topic, "presence_diff")));
    ashaSocket.reset();
    const auto left = bilal.waitFor(RealtimeTestClient::event(topic, "presence_diff"));
    ASSERT_TRUE(left);
    EXPECT_EQ(metasOf(left->value("payload").toObject().value("leaves").toObject(), "asha").at(0).toObject()
                  .value("status").toString(), "back");

    ASSERT_TRUE(quiet.waitReply(quiet.push("phoenix", "heartbeat", {})));
    EXPECT_TRUE(quiet.received([](const QJsonObject &m) {
        return m.value("event").toString().startsWith("presence");
    }).isEmpty());
}

TEST(RealtimePresence, OnATeamTopicOnlyMembersTrackAndHear)
{
    ZENTU_REQUIRE_BACKEND();
    RealtimeFixtures::ensureTables();
    const QString owner = TestBackend::createUser(), member = TestBackend::createUser();
    const QString business = RealtimeFixtures::createBusiness(owner);
    RealtimeFixtures::addMember(business, member);
    const QString name = "business_" + business;
    const QString topic = "realtime:" + name;
    RealtimeTestClient ownerClient, memberClient, outsider;
    for (RealtimeTestClient *client : {&ownerClient, &memberClient, &outsider})
        ASSERT_TRUE(client->open());
    ASSERT_EQ(status(ownerClient.join(name, presenceConfig(owner, true, true), TestBackend::tokenFor(owner))), "ok");
    ASSERT_EQ(status(memberClient.join(name, presenceConfig(member, true, true), TestBackend::tokenFor(member))), "ok");
    ASSERT_EQ(status(outsider.join(name, presenceConfig("x", true, true), TestBackend::tokenFor(TestBackend::createUser()))),
              "error");

    ASSERT_EQ(pushPresence(memberClient, name, track({{"screen", "items"}})), "ok");
    const auto seen = ownerClient.waitFor(RealtimeTestClient::event(topic, "presence_diff"));
    ASSERT_TRUE(seen);
    EXPECT_EQ(metasOf(seen->value("payload").toObject().value("joins").toObject(), member).size(), 1);

    // Removed: the next track is refused.
    RealtimeFixtures::setMemberStatus(business, member, "revoked");
    EXPECT_EQ(pushPresence(memberClient, name, track({{"screen", "parties"}})), "error");
}
