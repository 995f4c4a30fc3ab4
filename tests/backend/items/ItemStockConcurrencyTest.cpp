// Stock changes of one item that arrive at the same time run one after another: nothing is
// lost, nothing is counted twice, and stock never goes below zero.
#include "../business/BusinessWorld.h"
#include "ItemsClient.h"
#include "TestBackend.h"

#include <QJsonDocument>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class ItemsStockConcurrency : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        owner = BusinessWorld::newUser();
        business = BusinessWorld::createBusiness(owner, "Busy Shop");
        client.emplace(owner, business);
    }

    double openStock(qint64 itemId) const
    {
        auto db = TestBackend::admin();
        return db->exec("SELECT coalesce(sum(remaining_quantity), 0) FROM stock_batches WHERE item_id = $1",
                        {QByteArray::number(itemId)})
            .text(0, 0)
            .toDouble();
    }

    QString owner, business;
    std::optional<ItemsClient> client;
};

// A connection acting as the owner inside an open transaction, as the REST layer runs a call.
std::unique_ptr<PgConnection> ownerSession(const QString &userId)
{
    auto db = TestBackend::admin();
    db->exec("BEGIN");
    db->exec("SELECT set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)",
             {QJsonDocument(QJsonObject{{"sub", userId}, {"role", "authenticated"}}).toJson(QJsonDocument::Compact)});
    return db;
}

TEST_F(ItemsStockConcurrency, TheSecondDecreaseOfTheLastUnitsWaitsThenFindsThemGone)
{
    const qint64 item = client->addOk(itemPayload("Last Kettle", {{"purchase_price", 800.0}, {"stock", 1.0}}));
    ASSERT_EQ(client->adjust(item, 1, 820.0).status, 200);
    const QList<PgParam> takeBoth{QByteArray::number(item), QByteArray("-2"), business.toUtf8()};
    const QByteArray decrease =
        "SELECT adjust_item_stock_secure($1::bigint, $2::numeric, NULL, 'damage', '', $3::uuid)::text";

    // The first takes both units and keeps its transaction open.
    auto first = ownerSession(owner);
    first->exec(decrease, takeBoth);

    // The second asks for the same units on another connection and must wait for the first.
    auto second = ownerSession(owner);
    const int secondPid = second->exec("SELECT pg_backend_pid()").text(0, 0).toInt();
    QString secondState = "not run";
    std::unique_ptr<QThread> racer(QThread::create([&] {
        try {
            second->exec(decrease, takeBoth);
            second->exec("COMMIT");
            secondState = "succeeded";
        } catch (const PgError &error) {
            secondState = error.message;
            try {
                second->exec("ROLLBACK");
            } catch (const PgError &) {
            }
        }
    }));
    racer->start();
    auto watcher = TestBackend::admin();
    bool waiting = false;
    for (int i = 0; i < 1000 && !waiting && !racer->isFinished(); ++i) {
        waiting = watcher->exec("SELECT wait_event_type = 'Lock' FROM pg_stat_activity WHERE pid = $1",
                                {QByteArray::number(secondPid)})
                      .text(0, 0) == "t";
        if (!waiting)
            QThread::msleep(10);
    }
    EXPECT_TRUE(waiting) << "the second decrease did not wait for the first";

    first->exec("COMMIT");
    racer->wait();
    EXPECT_EQ(secondState, "Insufficient stock");
    EXPECT_EQ(openStock(item), 0.0);
    EXPECT_EQ(client->item(item).value("stock").toDouble(), 0.0);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM stock_adjustments WHERE item_id = $1 AND adjustment_type = 'decrease'",
                                   {QByteArray::number(item)}),
              1);
}

TEST_F(ItemsStockConcurrency, SimultaneousRequestsNeverLoseOrDoubleCountStock)
{
    // Five units in three batches; eight requests of one unit each at once: exactly five go.
    const qint64 scarce = client->addOk(itemPayload("Saffron", {{"purchase_price", 500.0}, {"stock", 2.0}}));
    ASSERT_EQ(client->adjust(scarce, 2, 520.0).status, 200);
    ASSERT_EQ(client->adjust(scarce, 1, 540.0).status, 200);
    // Ten units; five increases and five decreases of two at once: ten remain.
    const qint64 busy = client->addOk(itemPayload("Cardamom", {{"purchase_price", 50.0}, {"stock", 10.0}}));

    struct Request { qint64 item; double delta; };
    std::vector<Request> requests(8, Request{scarce, -1});
    for (int i = 0; i < 5; ++i) {
        requests.push_back({busy, 2});
        requests.push_back({busy, -2});
    }
    std::vector<TestReply> replies(requests.size());
    std::vector<std::unique_ptr<QThread>> threads;
    for (size_t i = 0; i < requests.size(); ++i)
        threads.emplace_back(QThread::create([&, i] {
            replies[i] = client->adjust(requests[i].item, requests[i].delta, 55.0, "physical_count");
        }));
    for (auto &thread : threads)
        thread->start();
    for (auto &thread : threads)
        thread->wait();

    int scarceTaken = 0, scarceRefused = 0;
    for (size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].item == scarce) {
            if (replies[i].status == 200)
                ++scarceTaken;
            else if (errorMessage(replies[i]) == "Insufficient stock")
                ++scarceRefused;
            else
                ADD_FAILURE() << replies[i].status << " " << replies[i].body.toStdString();
        } else {
            EXPECT_EQ(replies[i].status, 200) << replies[i].body.toStdString();
        }
    }
    EXPECT_EQ(scarceTaken, 5);
    EXPECT_EQ(scarceRefused, 3);
    EXPECT_EQ(openStock(scarce), 0.0);
    EXPECT_EQ(client->item(scarce).value("stock").toDouble(), 0.0);
    EXPECT_EQ(openStock(busy), 10.0);
    EXPECT_EQ(client->item(busy).value("stock").toDouble(), 10.0);
    // Every batch stays within its bounds.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM stock_batches WHERE item_id IN ($1, $2) "
                                   "AND (remaining_quantity < 0 OR remaining_quantity > original_quantity)",
                                   {QByteArray::number(scarce), QByteArray::number(busy)}),
              0);
}

} // namespace
