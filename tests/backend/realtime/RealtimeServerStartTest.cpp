// A server started while a transaction is open: the database makes the slot it reads the
// changes through only once the transactions running then have ended. Alone in the suite, since
// every server that starts or reconnects meanwhile waits too.
#include "BackendProcess.h"
#include "RealtimeFixtures.h"
#include "RealtimeTestClient.h"
#include "TestBackend.h"

#include <gtest/gtest.h>

// One transaction forgotten open must not keep the server from starting: it serves after a
// while, and sends the changes once that transaction has ended.
TEST(RealtimeSecondServer, AServerStartsBesideAnOpenTransactionAndSendsChangesOnceItEnds)
{
    ZENTU_REQUIRE_BACKEND();
    RealtimeFixtures::ensureTables();
    const QString owner = TestBackend::createUser();
    const QString business = RealtimeFixtures::createBusiness(owner);
    RealtimeTestClient client;   // also makes the application object QProcess needs
    auto open = TestBackend::admin();
    open->exec("BEGIN");
    open->exec("SELECT txid_current()");   // a transaction that has written, as far as the slot knows

    BackendProcess server;
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    ASSERT_TRUE(RealtimeFixtures::joinItemsAt(client, server.url(), business, owner));
    open->exec("COMMIT");

    EXPECT_TRUE(RealtimeFixtures::insertUntilOneArrives(client, business, owner, "after the wait"));
}
