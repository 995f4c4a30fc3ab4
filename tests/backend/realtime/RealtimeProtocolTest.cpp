// The Phoenix channel protocol on its own: heartbeats, refused sockets, broadcasts between
// members of a public topic, leaving, and the 2.0.0 serialisation with binary broadcasts.
#include "Jwt.h"
#include "RealtimeTestClient.h"
#include "TestBackend.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

QString uniqueName(const QString &tag)
{
    return tag + "-" + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

QJsonObject broadcastConfig(bool self = false, bool ack = false)
{
    return QJsonObject{{"broadcast", QJsonObject{{"self", self}, {"ack", ack}}},
                       {"presence", QJsonObject{{"key", ""}}},
                       {"postgres_changes", QJsonArray{}},
                       {"private", false}};
}

QJsonObject broadcast(const QString &event, const QJsonObject &payload)
{
    return QJsonObject{{"type", "broadcast"}, {"event", event}, {"payload", payload}};
}

QString status(const QJsonObject &replyPayload) { return replyPayload.value("status").toString(); }

} // namespace

TEST(RealtimeProtocol, HeartbeatIsAnsweredOnTopicPhoenix)
{
    ZENTU_REQUIRE_BACKEND();
    for (const QString vsn : {"1.0.0", "2.0.0"}) {
        SCOPED_TRACE(vsn.toStdString());
        RealtimeTestClient client(vsn);
        ASSERT_TRUE(client.open());
        const QString ref = client.push("phoenix", "heartbeat", {});
        const auto reply = client.waitReply(ref);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->value("topic").toString(), "phoenix");
        EXPECT_EQ(reply->value("payload").toObject().value("status").toString(), "ok");
        EXPECT_TRUE(client.isOpen());
    }
}

TEST(RealtimeProtocol, SocketsWithoutAValidKeyPathOrVersionAreClosed)
{
    ZENTU_REQUIRE_BACKEND();
    const struct {
        const char *what;
        QByteArray key;
        QString vsn;
        QString path;
    } cases[] = {
        {"wrong key", "sb_publishable_not_ours", "1.0.0", "/realtime/v1/websocket"},
        {"no key", "", "1.0.0", "/realtime/v1/websocket"},
        {"key signed by someone else", "eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoic2VydmljZV9yb2xlIn0.c2lnbmF0dXJl", "1.0.0",
         "/realtime/v1/websocket"},
        {"other path", TestBackend::publishableKey(), "1.0.0", "/realtime/v1/elsewhere"},
        {"unknown protocol version", TestBackend::publishableKey(), "9.9.9", "/realtime/v1/websocket"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RealtimeTestClient client;
        client.open(RealtimeTestClient::socketUrl(TestBackend::url(), c.key, c.vsn, c.path));
        EXPECT_TRUE(client.waitClosed());
    }
}

TEST(RealtimeProtocol, MessagesOnATopicNotJoinedAreAnsweredWithAnError)
{
    ZENTU_REQUIRE_BACKEND();
    RealtimeTestClient client;
    ASSERT_TRUE(client.open());
    const QString topic = "realtime:" + uniqueName("nobody");
    for (const QString event : {"broadcast", "access_token", "something_else"}) {
        const auto reply = client.waitReply(client.push(topic, event, broadcast("e", {})));
        ASSERT_TRUE(reply) << event.toStdString();
        EXPECT_EQ(status(reply->value("payload").toObject()), "error");
        EXPECT_EQ(reply->value("payload").toObject().value("response").toObject().value("reason").toString(),
                  "unmatched topic");
    }
}

TEST(RealtimeProtocol, ClientsLeavingWhileTheirJoinIsBeingCheckedLeaveTheServerServing)
{
    ZENTU_REQUIRE_BACKEND();
    // Each join is checked in the database; the socket closes before the answer, so the check
    // finishes after its connection is gone (a debug build of the server used to abort here).
    for (int i = 0; i < 25; ++i) {
        RealtimeTestClient leaving;
        ASSERT_TRUE(leaving.open());
        for (int j = 0; j < 3; ++j)
            leaving.push("realtime:" + uniqueName("leaving"), "phx_join", {{"config", broadcastConfig()}},
                         QString::number(j + 1));
    }
    RealtimeTestClient staying;
    ASSERT_TRUE(staying.open());
    EXPECT_EQ(status(staying.join(uniqueName("staying"), broadcastConfig())), "ok");
    const auto reply = staying.waitReply(staying.push("phoenix", "heartbeat", {}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(status(reply->value("payload").toObject()), "ok");
}

TEST(RealtimeProtocol, MalformedJoinsAreRefusedWithAReason)
{
    ZENTU_REQUIRE_BACKEND();
    RealtimeTestClient client;
    ASSERT_TRUE(client.open());
    const auto changes = [](QJsonObject change) {
        QJsonObject config = broadcastConfig();
        config.insert("postgres_changes", QJsonArray{change});
        return config;
    };
    const struct {
        const char *what;
        QString topic;
        QJsonObject config;
        QByteArray token;
    } cases[] = {
        {"bad filter", "realtime:a", changes({{"event", "*"}, {"schema", "public"}, {"table", "x"}, {"filter", "x"}}), {}},
        {"unsupported operator", "realtime:a",
         changes({{"event", "*"}, {"schema", "public"}, {"table", "x"}, {"filter", "name=match.^a"}}), {}},
        {"unknown event", "realtime:a", changes({{"event", "TRUNCATE"}, {"schema", "public"}, {"table", "x"}}), {}},
        {"no schema", "realtime:a", changes({{"event", "*"}, {"table", "x"}}), {}},
        {"forged token", "realtime:a", broadcastConfig(), "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4In0.bm9wZQ"},
        {"expired token", "realtime:a", broadcastConfig(),
         TestBackend::tokenFor(QUuid::createUuid().toString(QUuid::WithoutBraces), {}, "authenticated", -10)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject payload{{"config", c.config}};
        if (!c.token.isEmpty())
            payload.insert("access_token", QString::fromUtf8(c.token));
        const auto reply = client.waitReply(client.push(c.topic, "phx_join", payload));
        ASSERT_TRUE(reply);
        EXPECT_EQ(status(reply->value("payload").toObject()), "error");
        EXPECT_FALSE(reply->value("payload").toObject().value("response").toObject().value("reason").toString().isEmpty());
    }
    // The socket stays usable after refusals.
    EXPECT_TRUE(client.waitReply(client.push("phoenix", "heartbeat", {})));

    // A token that expires beyond any real date is valid, not expired from the start.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QByteArray farFuture = Jwt::sign({{"sub", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                            {"role", "authenticated"}, {"aud", "authenticated"},
                                            {"iat", now}, {"exp", 1e300}},
                                           TestBackend::jwtSecret());
    QJsonObject payload{{"config", broadcastConfig()}, {"access_token", QString::fromUtf8(farFuture)}};
    const auto joined = client.waitReply(client.push("realtime:far-future", "phx_join", payload));
    ASSERT_TRUE(joined);
    EXPECT_EQ(status(joined->value("payload").toObject()), "ok");
    EXPECT_TRUE(client.waitReply(client.push("phoenix", "heartbeat", {})));
}

TEST(RealtimeProtocol, BroadcastReachesTheOtherMembersOfThePublicTopic)
{
    ZENTU_REQUIRE_BACKEND();
    const QString name = uniqueName("room");
    const QString topic = "realtime:" + name;
    RealtimeTestClient sender, listener, selfListener, elsewhere;
    for (RealtimeTestClient *client : {&sender, &listener, &selfListener, &elsewhere})
        ASSERT_TRUE(client->open());
    ASSERT_EQ(status(sender.join(name, broadcastConfig(false, true))), "ok");
    ASSERT_EQ(status(listener.join(name, broadcastConfig())), "ok");
    ASSERT_EQ(status(selfListener.join(name, broadcastConfig(true))), "ok");
    ASSERT_EQ(status(elsewhere.join(uniqueName("other-room"), broadcastConfig())), "ok");

    // With ack the sender gets its push answered.
    const QString ref = sender.push(topic, "broadcast", broadcast("cursor", {{"x", 1}}), sender.joinRefOf(name));
    const auto ack = sender.waitReply(ref);
    ASSERT_TRUE(ack);
    EXPECT_EQ(status(ack->value("payload").toObject()), "ok");

    const auto heard = listener.waitFor(RealtimeTestClient::event(topic, "broadcast"));
    ASSERT_TRUE(heard);
    const QJsonObject payload = heard->value("payload").toObject();
    EXPECT_EQ(payload.value("type").toString(), "broadcast");
    EXPECT_EQ(payload.value("event").toString(), "cursor");
    EXPECT_EQ(payload.value("payload").toObject().value("x").toInt(), 1);

    // A client whose config asks for its own broadcasts hears them; the sender without it does not.
    selfListener.push(topic, "broadcast", broadcast("mine", {{"n", 2}}), selfListener.joinRefOf(name));
    const auto own = selfListener.waitFor([&](const QJsonObject &m) {
        return RealtimeTestClient::event(topic, "broadcast")(m) &&
               m.value("payload").toObject().value("event").toString() == "mine";
    });
    EXPECT_TRUE(own);
    ASSERT_TRUE(listener.waitFor([&](const QJsonObject &m) {
        return m.value("payload").toObject().value("event").toString() == "mine";
    }));
    // The sender hears the later "mine" but never its own "cursor" (same socket, so in order).
    ASSERT_TRUE(sender.waitFor([&](const QJsonObject &m) {
        return m.value("payload").toObject().value("event").toString() == "mine";
    }));
    EXPECT_TRUE(sender.received(RealtimeTestClient::event(topic, "broadcast")).isEmpty());
    EXPECT_TRUE(elsewhere.received([](const QJsonObject &m) { return m.value("event") == "broadcast"; }).isEmpty());
}

TEST(RealtimeProtocol, LeaveClosesTheChannelAndStopsItsMessages)
{
    ZENTU_REQUIRE_BACKEND();
    const QString name = uniqueName("leave");
    const QString topic = "realtime:" + name;
    RealtimeTestClient leaver, sender;
    ASSERT_TRUE(leaver.open());
    ASSERT_TRUE(sender.open());
    ASSERT_EQ(status(leaver.join(name, broadcastConfig())), "ok");
    ASSERT_EQ(status(sender.join(name, broadcastConfig())), "ok");

    const QString joinRef = leaver.joinRefOf(name);
    const auto reply = leaver.waitReply(leaver.push(topic, "phx_leave", {}, joinRef));
    ASSERT_TRUE(reply);
    EXPECT_EQ(status(reply->value("payload").toObject()), "ok");
    const auto close = leaver.waitFor(RealtimeTestClient::event(topic, "phx_close"));
    ASSERT_TRUE(close);
    EXPECT_EQ(close->value("join_ref").toString(), joinRef);

    // What the other member sends now reaches nobody on the left socket; a marker on a channel the
    // leaver still has shows the server has handled everything sent before it.
    const QString marker = uniqueName("marker");
    ASSERT_EQ(status(leaver.join(marker, broadcastConfig())), "ok");
    ASSERT_EQ(status(sender.join(marker, broadcastConfig())), "ok");
    sender.push(topic, "broadcast", broadcast("after-leave", {}), sender.joinRefOf(name));
    sender.push("realtime:" + marker, "broadcast", broadcast("marker", {}), sender.joinRefOf(marker));
    ASSERT_TRUE(leaver.waitFor(RealtimeTestClient::event("realtime:" + marker, "broadcast")));
    EXPECT_TRUE(leaver.received(RealtimeTestClient::event(topic, "broadcast")).isEmpty());

    // And the left topic no longer takes its messages.
    const auto refused = leaver.waitReply(leaver.push(topic, "broadcast", broadcast("late", {}), joinRef));
    ASSERT_TRUE(refused);
    EXPECT_EQ(status(refused->value("payload").toObject()), "error");
}

TEST(RealtimeProtocol, Version2SerialisationCarriesBinaryAndJsonBroadcasts)
{
    ZENTU_REQUIRE_BACKEND();
    const QString name = uniqueName("v2");
    const QString topic = "realtime:" + name;
    RealtimeTestClient sender("2.0.0"), listenerV2("2.0.0"), listenerV1("1.0.0");
    for (RealtimeTestClient *client : {&sender, &listenerV2, &listenerV1})
        ASSERT_TRUE(client->open());
    for (RealtimeTestClient *client : {&sender, &listenerV2, &listenerV1})
        ASSERT_EQ(status(client->join(name, broadcastConfig())), "ok");

    // A "user broadcast push": kind 3, sizes of join_ref, ref, topic, event, metadata, encoding.
    const auto frame = [&](const QByteArray &event, const QByteArray &body, bool json) {
        const QByteArray joinRef = sender.joinRefOf(name).toUtf8(), ref = "77", topicBytes = topic.toUtf8();
        QByteArray bytes;
        bytes.append(char(3)).append(char(joinRef.size())).append(char(ref.size())).append(char(topicBytes.size()));
        bytes.append(char(event.size())).append(char(0)).append(char(json ? 1 : 0));
        return bytes + joinRef + ref + topicBytes + event + body;
    };
    sender.sendBinary(frame("json-event", R"({"action":"member_left"})", true));
    sender.sendBinary(frame("raw-event", QByteArray("\x00\x01\xff", 3), false));

    const auto isEvent = [&](const QString &event) {
        return [&, event](const QJsonObject &m) {
            return m.value("topic").toString() == topic && m.value("payload").toObject().value("event") == event;
        };
    };
    const auto jsonV2 = listenerV2.waitFor(isEvent("json-event"));
    ASSERT_TRUE(jsonV2);
    EXPECT_EQ(jsonV2->value("payload").toObject().value("payload").toObject().value("action").toString(), "member_left");
    const auto rawV2 = listenerV2.waitFor(isEvent("raw-event"));
    ASSERT_TRUE(rawV2);
    EXPECT_EQ(QByteArray::fromBase64(rawV2->value("payload").toObject().value("bytes").toString().toLatin1()),
              QByteArray("\x00\x01\xff", 3));

    // A 1.0.0 client gets the JSON broadcast as JSON; raw bytes have no form in that protocol.
    const auto jsonV1 = listenerV1.waitFor(isEvent("json-event"));
    ASSERT_TRUE(jsonV1);
    EXPECT_EQ(jsonV1->value("payload").toObject().value("payload").toObject().value("action").toString(), "member_left");
}
