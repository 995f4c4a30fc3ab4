// The realtime socket against the real local server: table changes, broadcasts, and the
// connection coming back after it was cut.
#include "ClientTestSupport.h"
#include "TcpRelay.h"
#include "TestBackend.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace {

using ClientTest::await;
using ClientTest::spin;
using ClientTest::waitUntil;

// Each test runs as a user made just for it. The user's id goes into both the filter and the
// channel name, so rows written by tests running side by side never match this test's
// subscription.
class ClientRealtimeBackend : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestBackend::available())
            GTEST_SKIP() << "needs the local backend: run through ./test.sh";
        ClientTest::ensureApp();
        ClientTest::ensureFixtureSchema();
        user = ClientTest::createPasswordUser("live");
    }

    // An empty `baseUrl` means the test backend itself; the reconnect test passes its relay's
    // address instead. Callers declare `dir` before the client, so the client is destroyed first
    // and its preference file's directory goes last.
    std::unique_ptr<BackendClient> signedInClient(QTemporaryDir &dir, const QString &baseUrl = {})
    {
        auto client = ClientTest::makeClient(dir, baseUrl);
        await(client->auth().signInWithPassword(user.email, ClientTest::TestUser::password()));
        return client;
    }

    // Inserts a row of this user through a separate client, as another window would.
    void insertItem(const QString &name)
    {
        QTemporaryDir writerDir;
        // The row carries no "user_id": the column's default takes it from the signed-in session,
        // which is what makes the row match filter(). `await` returns only when the insert has
        // been answered.
        auto writer = signedInClient(writerDir);
        await(writer->from("client_fixture_items").insert(QJsonObject{{"name", name}}).execute());
    }

    // Column, operator and value as the REST filters write them: id "ab" gives "user_id=eq.ab".
    QString filter() const { return "user_id=eq." + user.id; }
    QString channelName() const { return "client_fixture_items_user_id_" + user.id; }

    ClientTest::TestUser user;
};

TEST_F(ClientRealtimeBackend, ChangeReachesBothCallbacksOfASharedChannelAndNoneAfterUnsubscribe)
{
    QTemporaryDir dir;
    auto client = signedInClient(dir);
    QList<QJsonObject> first, second;
    RealtimeChannel *channel = client->channel(channelName());
    // Both callbacks ask for the same event, table and filter, and both are registered before
    // subscribe(), so a single join has to serve the two.
    channel->onPostgresChanges("*", "public", "client_fixture_items", filter(), [&](const QJsonObject &c) { first.append(c); })
        .onPostgresChanges("*", "public", "client_fixture_items", filter(), [&](const QJsonObject &c) { second.append(c); });
    // Filled only by a ChannelError, so a join that fails shows the server's reason in the
    // assertion below instead of a bare timeout.
    QString error;
    channel->subscribe([&](RealtimeChannel::Status status, const QString &reason) {
        if (status == RealtimeChannel::Status::ChannelError)
            error = reason;
    });
    // The insert has to wait for the join, since a change made before the subscription stands may
    // not be delivered.
    ASSERT_TRUE(waitUntil([&] { return channel->state() == RealtimeChannel::State::Joined; })) << error.toStdString();

    insertItem("Live tea");
    ASSERT_TRUE(waitUntil([&] { return first.size() == 1 && second.size() == 1; }));
    EXPECT_EQ(first[0].value("eventType").toString(), "INSERT");
    EXPECT_EQ(first[0].value("table").toString(), "client_fixture_items");
    EXPECT_EQ(first[0].value("new").toObject().value("name").toString(), "Live tea");

    client->removeChannel(channel);
    insertItem("Unheard tea");
    // There is no condition to wait for when nothing should come, so the loop runs for 1.5 seconds
    // and both lists must still hold just the first change.
    spin(1500);
    EXPECT_EQ(first.size(), 1);
    EXPECT_EQ(second.size(), 1);
}

TEST_F(ClientRealtimeBackend, ChannelRejoinsAfterTheConnectionIsCut)
{
    // Only the listening client goes through the relay. insertItem() gives no base address and so
    // writes straight to the server, untouched by the cut.
    TcpRelay relay{QUrl(TestBackend::url())};
    QTemporaryDir dir;
    auto client = signedInClient(dir, relay.url());
    int changes = 0;
    RealtimeChannel *channel = client->channel(channelName());
    channel->onPostgresChanges("*", "public", "client_fixture_items", filter(), [&](const QJsonObject &) { ++changes; });
    channel->subscribe();
    ASSERT_TRUE(waitUntil([&] { return channel->state() == RealtimeChannel::State::Joined; }));
    insertItem("before the cut");
    ASSERT_TRUE(waitUntil([&] { return changes == 1; }));

    relay.dropAll();
    // Wait for the loss first: without this step the next wait could pass at once on the old
    // Joined state, before the client has noticed the cut.
    ASSERT_TRUE(waitUntil([&] { return channel->state() != RealtimeChannel::State::Joined; }));
    // 15 seconds rather than the usual 10, as the client has to reconnect and then join again.
    ASSERT_TRUE(waitUntil([&] { return channel->state() == RealtimeChannel::State::Joined; }, 15000));
    insertItem("after the cut");
    // No callback is added after the cut, so the count going from 1 to 2 shows that the first
    // registration came through the rejoin.
    ASSERT_TRUE(waitUntil([&] { return changes == 2; }));
}

TEST_F(ClientRealtimeBackend, BroadcastReachesAnotherClientOnTheSameTopic)
{
    QTemporaryDir dirA, dirB;
    auto sender = signedInClient(dirA);
    auto receiver = signedInClient(dirB);
    // A topic is not tied to a user the way table rows are, so a random name keeps parallel runs
    // from hearing each other. Id128 writes the UUID as 32 hex digits without braces or dashes.
    const QString topic = "client_room_" + QUuid::createUuid().toString(QUuid::Id128);
    QList<QJsonObject> heard;
    RealtimeChannel *listening = receiver->channel(topic);
    listening->onBroadcast("team_change", [&](const QJsonObject &payload) { heard.append(payload); });
    listening->subscribe();
    // The message is sent once, so the listener must have joined before the sender speaks.
    ASSERT_TRUE(waitUntil([&] { return listening->state() == RealtimeChannel::State::Joined; }));

    RealtimeChannel *speaking = sender->channel(topic);
    speaking->subscribe();
    // The sender's own join is not waited for: the broadcast is asked for right after subscribe()
    // and must still end in Ok.
    EXPECT_EQ(await(speaking->sendBroadcast("team_change", QJsonObject{{"action", "permissions_changed"}})),
              RealtimeChannel::SendResult::Ok);
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 1; }));
    EXPECT_EQ(heard[0].value("action").toString(), "permissions_changed");
}

TEST_F(ClientRealtimeBackend, RefusedJoinIsReportedToTheChannel)
{
    QTemporaryDir dir;
    auto client = signedInClient(dir);
    // A filter on a column the table does not have: the server refuses the subscription.
    RealtimeChannel *channel = client->channel("client_fixture_items_owner_id_" + user.id);
    channel->onPostgresChanges("*", "public", "client_fixture_items", "owner_id=eq." + user.id, [](const QJsonObject &) {});
    QString error;
    channel->subscribe([&](RealtimeChannel::Status status, const QString &reason) {
        // Keeps the first reason if the error is reported again. The wait below looks at this
        // text, so a refusal without a reason would not satisfy it.
        if (status == RealtimeChannel::Status::ChannelError && error.isEmpty())
            error = reason;
    });
    ASSERT_TRUE(waitUntil([&] { return !error.isEmpty(); }));
    EXPECT_NE(channel->state(), RealtimeChannel::State::Joined);
}

} // namespace
