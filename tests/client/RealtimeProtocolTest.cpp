// The realtime socket's side of the Phoenix protocol, against a scripted server.
#include "ClientTestSupport.h"
#include "FakePhoenixServer.h"

#include <gtest/gtest.h>

namespace {

using ClientTest::spin;
using ClientTest::waitUntil;

// Builds a change message as the server would push it. The table is fixed to invoices, yet the
// reconnection test uses it for a binding on items and expects delivery: the ids decide who is
// called, not the table name.
QJsonObject change(const QString &topic, const QJsonArray &ids, const QString &type, const QJsonObject &record)
{
    return QJsonObject{{"topic", topic},
                       {"event", "postgres_changes"},
                       {"payload", QJsonObject{{"ids", ids},
                                               {"data", QJsonObject{{"schema", "public"},
                                                                    {"table", "invoices"},
                                                                    {"type", type},
                                                                    {"commit_timestamp", "2026-01-01T00:00:00Z"},
                                                                    {"record", record},
                                                                    {"old_record", QJsonValue::Null},
                                                                    {"errors", QJsonValue::Null}}}}},
                       {"ref", QJsonValue::Null}};
}

// joinIndex is added as it is, which assumes one binding for each earlier join. Binding 1 of the
// first join gives 1000 + 0 + 1 = 1001.
qint64 serverIdOf(const FakePhoenixServer &server, int joinIndex, int binding)
{
    // The fake hands out ids in order from 1000.
    Q_UNUSED(server);
    return 1000 + joinIndex + binding;
}

// The application must exist before the scripted server opens its port.
struct WithApp {
    WithApp() { ClientTest::ensureApp(); }
};

// WithApp is a base class because bases are constructed before members; as a member declared after
// the server it would come too late. Each test gets its own fixture, so ids start again at 1000
// and the counters at zero.
class ClientRealtimeProtocol : public ::testing::Test, protected WithApp {
protected:
    FakePhoenixServer server;
};

TEST_F(ClientRealtimeProtocol, JoinCarriesConfigAndTokenAndChangesReachTheirBindingsOnly)
{
    RealtimeClient socket(server.url(), "token-1", 25000);
    RealtimeChannel *channel = socket.channel("invoices_business_id_b1");
    QList<QJsonObject> all, inserts;
    QList<QJsonObject> broadcasts;
    QList<RealtimeChannel::Status> statuses;
    // Handlers are registered before subscribe() because the join message carries the bindings.
    // Their order matters too: the fake numbers them as listed, so the "*" handler gets id 1000
    // and the INSERT handler 1001.
    channel->onPostgresChanges("*", "public", "invoices", "business_id=eq.b1", [&](const QJsonObject &c) { all.append(c); })
        .onPostgresChanges("INSERT", "public", "invoices", "business_id=eq.b1",
                           [&](const QJsonObject &c) { inserts.append(c); })
        .onBroadcast("team_change", [&](const QJsonObject &p) { broadcasts.append(p); });
    channel->subscribe([&](RealtimeChannel::Status status, const QString &) { statuses.append(status); });
    ASSERT_TRUE(waitUntil([&] { return channel->state() == RealtimeChannel::State::Joined; }));
    EXPECT_EQ(statuses, QList<RealtimeChannel::Status>{RealtimeChannel::Status::Subscribed});

    const QJsonObject join = server.receivedEvents("phx_join").first();
    EXPECT_EQ(join.value("topic").toString(), "realtime:invoices_business_id_b1");
    // The join opens its own reference: its ref doubles as the join_ref that marks which join a
    // message belongs to.
    EXPECT_EQ(join.value("ref"), join.value("join_ref"));
    const QJsonObject payload = join.value("payload").toObject();
    EXPECT_EQ(payload.value("access_token").toString(), "token-1");
    const QJsonArray bindings = payload.value("config").toObject().value("postgres_changes").toArray();
    // Three handlers were registered but only two bindings are sent, because a broadcast handler
    // is not a database change binding.
    ASSERT_EQ(bindings.size(), 2);
    EXPECT_EQ(bindings.at(0).toObject(), (QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "invoices"},
                                                      {"filter", "business_id=eq.b1"}}));
    EXPECT_TRUE(payload.value("config").toObject().contains("broadcast"));

    // A change for the first binding only, then one for both.
    server.sendToAll(change(channel->topic(), QJsonArray{serverIdOf(server, 0, 0)}, "UPDATE", QJsonObject{{"id", 1}}));
    server.sendToAll(change(channel->topic(), QJsonArray{serverIdOf(server, 0, 0), serverIdOf(server, 0, 1)}, "INSERT",
                            QJsonObject{{"id", 2}}));
    // No handler was registered for this event name, so it must not reach the team_change handler
    // although the topic is the same.
    server.sendToAll(QJsonObject{{"topic", channel->topic()}, {"event", "broadcast"},
                                 {"payload", QJsonObject{{"type", "broadcast"}, {"event", "other"}, {"payload", QJsonObject{}}}}});
    server.sendToAll(QJsonObject{{"topic", channel->topic()}, {"event", "broadcast"},
                                 {"payload", QJsonObject{{"type", "broadcast"}, {"event", "team_change"},
                                                         {"payload", QJsonObject{{"action", "member_left"}}}}}});
    // Messages on one socket arrive in order, so once team_change is in, everything sent before it
    // has arrived as well.
    ASSERT_TRUE(waitUntil([&] { return all.size() == 2 && broadcasts.size() == 1; }));
    // Leaves time for a surplus delivery to show up before the counts are checked.
    spin(100);
    ASSERT_EQ(inserts.size(), 1);
    // The handler sees a reshaped change: the wire's type arrives as eventType and its record as
    // new.
    EXPECT_EQ(inserts[0].value("eventType").toString(), "INSERT");
    EXPECT_EQ(inserts[0].value("new").toObject().value("id").toInt(), 2);
    EXPECT_EQ(all[0].value("eventType").toString(), "UPDATE");
    EXPECT_EQ(all[0].value("table").toString(), "invoices");
    EXPECT_EQ(broadcasts[0].value("action").toString(), "member_left");
}

TEST_F(ClientRealtimeProtocol, NewAccessTokenGoesToEveryJoinedChannel)
{
    RealtimeClient socket(server.url(), "token-1", 25000);
    RealtimeChannel *a = socket.channel("a");
    RealtimeChannel *b = socket.channel("b");
    RealtimeChannel *idle = socket.channel("never_subscribed");
    a->subscribe();
    b->subscribe();
    ASSERT_TRUE(waitUntil([&] { return a->state() == RealtimeChannel::State::Joined && b->state() == RealtimeChannel::State::Joined; }));
    // Both channels joined with token-1. The third one was never subscribed, so it must get no
    // message, which the exact list of topics below confirms.
    socket.setAccessToken("token-2");
    ASSERT_TRUE(waitUntil([&] { return server.receivedEvents("access_token").size() == 2; }));
    QStringList topics;
    for (const QJsonObject &message : server.receivedEvents("access_token")) {
        topics.append(message.value("topic").toString());
        EXPECT_EQ(message.value("payload").toObject().value("access_token").toString(), "token-2");
    }
    // Sorted because the order in which channels are told does not matter.
    topics.sort();
    EXPECT_EQ(topics, (QStringList{"realtime:a", "realtime:b"}));
    Q_UNUSED(idle);
}

TEST_F(ClientRealtimeProtocol, DroppedConnectionIsReopenedAndChannelsRejoinWithTheCurrentToken)
{
    RealtimeClient socket(server.url(), "token-1", 25000);
    RealtimeChannel *channel = socket.channel("items_user_id_u1");
    int calls = 0;
    channel->onPostgresChanges("*", "public", "items", "user_id=eq.u1", [&](const QJsonObject &) { ++calls; });
    channel->subscribe();
    ASSERT_TRUE(waitUntil([&] { return channel->state() == RealtimeChannel::State::Joined; }));
    // Set after the join, so the first join carried token-1 and only a rejoin that reads the
    // current token can carry token-2.
    socket.setAccessToken("token-2");

    server.dropAll();
    // First wait for the channel to leave Joined; otherwise the later wait for Joined could be met
    // by the state from before the drop.
    ASSERT_TRUE(waitUntil([&] { return channel->state() != RealtimeChannel::State::Joined; }));
    ASSERT_TRUE(waitUntil([&] { return server.receivedEvents("phx_join").size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return channel->state() == RealtimeChannel::State::Joined; }));
    EXPECT_EQ(server.connectionCount, 2);
    const QJsonObject rejoin = server.receivedEvents("phx_join").last();
    EXPECT_EQ(rejoin.value("payload").toObject().value("access_token").toString(), "token-2");
    // Each join needs a new reference, so that messages meant for the old join can be told apart.
    EXPECT_NE(rejoin.value("join_ref"), server.receivedEvents("phx_join").first().value("join_ref"));

    // The new join's ids are the ones that count now.
    server.sendToAll(change(channel->topic(), QJsonArray{1000}, "INSERT", {}));
    // The first join took id 1000 and the rejoin got 1001. The change for 1000 was sent first and
    // must be ignored, so exactly one call is left; if the old id still counted there would be
    // two.
    server.sendToAll(change(channel->topic(), QJsonArray{1001}, "INSERT", {}));
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    spin(100);
    EXPECT_EQ(calls, 1);
}

TEST_F(ClientRealtimeProtocol, UnansweredHeartbeatStartsAFreshConnection)
{
    // Joins are still answered, so the channel gets to Joined and the missing heartbeat replies
    // are what makes the client reconnect.
    server.answerHeartbeats = false;
    RealtimeClient socket(server.url(), "t", 150);
    RealtimeChannel *channel = socket.channel("c");
    channel->subscribe();
    ASSERT_TRUE(waitUntil([&] { return channel->state() == RealtimeChannel::State::Joined; }));
    // At least two, not exactly two: heartbeats stay unanswered on the new connection as well, so
    // the client may already have moved on to another.
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount >= 2; }, 8000));
    const QJsonObject heartbeat = server.receivedEvents("heartbeat").first();
    // Heartbeats belong to the connection, not to a channel, so they go out on the fixed topic
    // phoenix.
    EXPECT_EQ(heartbeat.value("topic").toString(), "phoenix");
    ASSERT_TRUE(waitUntil([&] { return server.receivedEvents("phx_join").size() >= 2; }));
}

TEST_F(ClientRealtimeProtocol, RefusedJoinIsReportedAndStaleCloseIsIgnored)
{
    server.refuseJoinReason = "Unauthorized: only members of the business may use topic business_x";
    RealtimeClient socket(server.url(), "t", 25000);
    RealtimeChannel *channel = socket.channel("business_x");
    QString error;
    // Only the error status is kept, so the reason compared below comes from the refusal and not
    // from another status change.
    channel->subscribe([&](RealtimeChannel::Status status, const QString &reason) {
        if (status == RealtimeChannel::Status::ChannelError)
            error = reason;
    });
    ASSERT_TRUE(waitUntil([&] { return !error.isEmpty(); }));
    EXPECT_EQ(error, server.refuseJoinReason);
    EXPECT_EQ(channel->state(), RealtimeChannel::State::Errored);

    // From here the fake accepts joins. subscribe() is not called again, so the channel has to
    // retry by itself to reach Joined.
    server.refuseJoinReason.clear();
    ASSERT_TRUE(waitUntil([&] { return channel->state() == RealtimeChannel::State::Joined; }, 5000));
    // A close from an earlier join does not end the current one.
    server.sendToAll(QJsonObject{{"topic", channel->topic()}, {"event", "phx_close"}, {"payload", QJsonObject{}},
                                 {"ref", "1"}, {"join_ref", "no-such-join"}});
    // An ignored message leaves no sign to wait for, so the test gives it time to arrive and then
    // checks that the state is unchanged.
    spin(150);
    EXPECT_EQ(channel->state(), RealtimeChannel::State::Joined);
}

TEST_F(ClientRealtimeProtocol, RemovingTheLastChannelLeavesAndClosesTheSocket)
{
    RealtimeClient socket(server.url(), "t", 25000);
    RealtimeChannel *channel = socket.channel("c");
    int calls = 0;
    channel->onPostgresChanges("*", "public", "items", "", [&](const QJsonObject &) { ++calls; });
    channel->subscribe();
    ASSERT_TRUE(waitUntil([&] { return channel->state() == RealtimeChannel::State::Joined; }));
    socket.removeChannel(channel);
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
    // Can be checked without another wait: the leave was sent ahead of the close on the same
    // socket, so it is recorded before the connection count falls to zero.
    EXPECT_EQ(server.receivedEvents("phx_leave").size(), 1);
    EXPECT_TRUE(socket.channels().isEmpty());
    // Long enough for a reconnection timer to fire if one had been left running.
    spin(1500);
    EXPECT_EQ(server.connectionCount, 1);    // no reconnection after a deliberate close
    EXPECT_EQ(calls, 0);
}

TEST_F(ClientRealtimeProtocol, BroadcastSendsOnceJoined)
{
    RealtimeClient socket(server.url(), "t", 25000);
    RealtimeChannel *channel = socket.channel("business_b1");
    channel->subscribe();
    // Sent while still joining: it waits for the join.
    const RealtimeChannel::SendResult result =
        ClientTest::await(channel->sendBroadcast("team_change", QJsonObject{{"action", "permissions_changed"}}));
    EXPECT_EQ(result, RealtimeChannel::SendResult::Ok);
    // The fake records broadcasts but never answers them, so Ok cannot depend on a reply, and it
    // may come before the message has reached the server. Hence this separate wait.
    ASSERT_TRUE(waitUntil([&] { return server.receivedEvents("broadcast").size() == 1; }));
    const QJsonObject sent = server.receivedEvents("broadcast").first();
    EXPECT_EQ(sent.value("topic").toString(), "realtime:business_b1");
    EXPECT_EQ(sent.value("payload").toObject(),
              (QJsonObject{{"type", "broadcast"}, {"event", "team_change"},
                           {"payload", QJsonObject{{"action", "permissions_changed"}}}}));

    // With no subscribe() there is no join to wait for, so the send must end in Error instead of
    // staying pending.
    RealtimeChannel *closed = socket.channel("never");
    EXPECT_EQ(ClientTest::await(closed->sendBroadcast("x", {})), RealtimeChannel::SendResult::Error);
}

} // namespace
