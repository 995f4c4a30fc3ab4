// Several server processes on one database: a change committed once reaches the subscribers
// of every process, since each reads the database's log itself.
#include "BackendProcess.h"
#include "RealtimeFixtures.h"
#include "RealtimeTestClient.h"
#include "TestBackend.h"

#include <gtest/gtest.h>

TEST(RealtimeSecondServer, AChangeReachesSubscribersOfBothProcesses)
{
    ZENTU_REQUIRE_BACKEND();
    RealtimeFixtures::ensureTables();
    const QString owner = TestBackend::createUser();
    const QString business = RealtimeFixtures::createBusiness(owner);
    const QString filter = "business_id=eq." + business;
    const QByteArray token = TestBackend::tokenFor(owner);

    RealtimeTestClient onFirst;   // also makes the application object QProcess needs
    BackendProcess second;
    ASSERT_TRUE(second.start()) << second.output().toStdString();

    RealtimeTestClient onSecond;
    ASSERT_TRUE(onFirst.open());
    ASSERT_TRUE(onSecond.open(RealtimeTestClient::socketUrl(second.url(), TestBackend::publishableKey())));
    ASSERT_EQ(onFirst.joinChanges("first", RealtimeFixtures::kTable, filter, token).value("status"), "ok");
    ASSERT_EQ(onSecond.joinChanges("second", RealtimeFixtures::kTable, filter, token).value("status"), "ok");

    const QString id = RealtimeFixtures::insertItem(business, owner, "shared");
    for (auto [client, topic] : {std::pair{&onFirst, "realtime:first"}, std::pair{&onSecond, "realtime:second"}}) {
        const auto change = client->waitFor(RealtimeTestClient::event(topic, "postgres_changes"));
        ASSERT_TRUE(change) << topic;
        EXPECT_EQ(change->value("payload").toObject().value("data").toObject().value("record").toObject().value("id"),
                  id);
    }
}

TEST(RealtimeSecondServer, LostConnectionsToTheDatabaseAreOpenedAgain)
{
    ZENTU_REQUIRE_BACKEND();
    RealtimeFixtures::ensureTables();
    const QString owner = TestBackend::createUser();
    const QString business = RealtimeFixtures::createBusiness(owner);
    RealtimeTestClient client;   // also makes the application object QProcess needs
    // A server of its own, so cutting its connections disturbs no other test.
    BackendProcess server;
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    ASSERT_TRUE(RealtimeFixtures::joinItemsAt(client, server.url(), business, owner));

    auto db = TestBackend::admin();
    // The stream of table changes and the listener for the database's broadcasts.
    const QByteArray pid = QByteArray::number(server.pid());
    const PgResult cut = db->exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name IN ($1, $2)",
                                  {"zentu realtime changes " + pid, "zentu realtime listener " + pid});
    ASSERT_EQ(cut.rows(), 2);

    // Changes committed while it reconnects are lost; one committed after it is delivered.
    EXPECT_TRUE(RealtimeFixtures::insertUntilOneArrives(client, business, owner, "after cut"));
}
