// Stock held in batches: opening stock, adjustments up and down, first-in-first-out
// consumption, refusals that leave every batch as it was, and what the stock is worth.
#include "../business/BusinessWorld.h"
#include "ItemsClient.h"
#include "TestBackend.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

class ItemsStock : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        owner = BusinessWorld::newUser();
        business = BusinessWorld::createBusiness(owner, "Stock Shop");
        client.emplace(owner, business);
    }

    static QList<double> remaining(const QJsonArray &batches)
    {
        QList<double> quantities;
        for (const QJsonValue &batch : batches)
            quantities << batch.toObject().value("remaining_quantity").toDouble();
        return quantities;
    }
    QJsonArray adjustments(qint64 itemId) const
    {
        return client->rows(QStringLiteral("stock_adjustments_with_figures?select=id,item_id,adjustment_type,quantity,unit_cost,"
                                           "reason,note,created_at&business_id=eq.%1&item_id=eq.%2&order=id.desc&limit=12")
                                .arg(business)
                                .arg(itemId));
    }

    QString owner, business;
    std::optional<ItemsClient> client;
};

TEST_F(ItemsStock, OpeningStockBecomesTheFirstBatchAtThePurchasePrice)
{
    const qint64 tea = client->addOk(itemPayload("Assam Tea", {{"purchase_price", 120.5}, {"stock", 8.0}}));
    const qint64 empty = client->addOk(itemPayload("Green Tea", {{"purchase_price", 90.0}}));

    const QJsonArray batches = client->batches(tea);
    ASSERT_EQ(batches.size(), 1);
    const QJsonObject first = batches.first().toObject();
    EXPECT_EQ(first.value("purchase_price").toDouble(), 120.5);
    EXPECT_EQ(first.value("original_quantity").toDouble(), 8.0);
    EXPECT_EQ(first.value("remaining_quantity").toDouble(), 8.0);
    EXPECT_TRUE(first.value("purchase_bill_id").isNull());
    EXPECT_TRUE(first.value("bill_number").isNull());
    EXPECT_EQ(client->item(tea).value("stock").toDouble(), 8.0);

    // No opening stock: no batch at all.
    EXPECT_TRUE(client->batches(empty).isEmpty());
    EXPECT_EQ(client->item(empty).value("stock").toDouble(), 0.0);
}

TEST_F(ItemsStock, DecreasesConsumeTheOldestOpenBatchesFirst)
{
    const qint64 rice = client->addOk(itemPayload("Basmati Rice", {{"purchase_price", 10.0}, {"stock", 5.0}}));
    ASSERT_EQ(client->adjust(rice, 4, 12.0, "found_stock").status, 200);
    ASSERT_EQ(client->adjust(rice, 3, 15.0, "opening_correction").status, 200);
    EXPECT_EQ(remaining(client->batches(rice)), (QList<double>{5, 4, 3}));

    // 7 units: all 5 of the first batch, then 2 of the second.
    TestReply reply = client->adjust(rice, -7, std::nullopt, "damage", "  water leak  ");
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_EQ(reply.json().object().value("stock").toDouble(), 5.0);
    EXPECT_EQ(remaining(client->batches(rice)), (QList<double>{0, 2, 3}));

    // Across the boundary of the next two batches, in fractions.
    reply = client->adjust(rice, -2.5, std::nullopt, "expired");
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_EQ(reply.json().object().value("stock").toDouble(), 2.5);
    EXPECT_EQ(remaining(client->batches(rice)), (QList<double>{0, 0, 2.5}));
    EXPECT_EQ(client->item(rice).value("stock").toDouble(), 2.5);

    // The history, newest first, as the detail screen reads it.
    const QJsonArray history = adjustments(rice);
    ASSERT_EQ(history.size(), 5);
    const QJsonObject latest = history.at(0).toObject(), damage = history.at(1).toObject();
    EXPECT_EQ(latest.value("adjustment_type").toString(), "decrease");
    EXPECT_EQ(latest.value("quantity").toDouble(), 2.5);
    EXPECT_EQ(damage.value("reason").toString(), "damage");
    EXPECT_EQ(damage.value("note").toString(), "water leak");
    EXPECT_TRUE(damage.value("unit_cost").isNull());
    EXPECT_EQ(history.at(2).toObject().value("unit_cost").toDouble(), 15.0);
    EXPECT_EQ(history.at(4).toObject().value("reason").toString(), "opening_stock");

    // The decrease was worth 5 x 10 + 2 x 12 at batch cost.
    auto db = TestBackend::admin();
    EXPECT_EQ(db->exec("SELECT total_cost FROM stock_adjustments WHERE id = $1",
                       {QByteArray::number(damage.value("id").toInteger())})
                  .text(0, 0)
                  .toDouble(),
              74.0);
}

TEST_F(ItemsStock, AnIncreaseWithoutARateTakesTheItemsPurchasePrice)
{
    const qint64 oil = client->addOk(itemPayload("Mustard Oil", {{"purchase_price", 140.0}}));
    ASSERT_EQ(client->adjust(oil, 2, std::nullopt, "found_stock").status, 200);
    ASSERT_EQ(client->adjust(oil, 1, 0.0, "found_stock").status, 200);
    const QJsonArray batches = client->batches(oil);
    ASSERT_EQ(batches.size(), 2);
    EXPECT_EQ(batches.at(0).toObject().value("purchase_price").toDouble(), 140.0);
    EXPECT_EQ(batches.at(1).toObject().value("purchase_price").toDouble(), 0.0);
}

TEST_F(ItemsStock, InsufficientStockIsRefusedAndLeavesEveryBatchAsItWas)
{
    const qint64 dal = client->addOk(itemPayload("Toor Dal", {{"purchase_price", 100.0}, {"stock", 3.0}}));
    ASSERT_EQ(client->adjust(dal, 2, 110.0).status, 200);
    ASSERT_EQ(client->adjust(dal, -1).status, 200);
    const QJsonArray before = client->batches(dal);
    const QJsonObject itemBefore = client->item(dal);
    const qsizetype historyBefore = adjustments(dal).size();

    for (const double asked : {-4.5, -5.0, -1000.0}) {
        const TestReply reply = client->adjust(dal, asked, std::nullopt, "lost_stock");
        EXPECT_EQ(reply.status, 400) << asked;
        EXPECT_EQ(errorMessage(reply), "Insufficient stock") << asked;
    }
    EXPECT_EQ(client->batches(dal), before);
    EXPECT_EQ(client->item(dal), itemBefore);
    EXPECT_EQ(adjustments(dal).size(), historyBefore);

    // Exactly what is left still goes.
    const TestReply all = client->adjust(dal, -4);
    ASSERT_EQ(all.status, 200) << all.body.toStdString();
    EXPECT_EQ(all.json().object().value("stock").toDouble(), 0.0);
    EXPECT_EQ(remaining(client->batches(dal)), (QList<double>{0, 0}));
    EXPECT_EQ(errorMessage(client->adjust(dal, -0.001)), "Insufficient stock");
}

TEST_F(ItemsStock, AdjustmentsOfMissingItemsAndBadInputAreRefused)
{
    const qint64 salt = client->addOk(itemPayload("Rock Salt", {{"stock", 2.0}}));
    const QString other = BusinessWorld::createBusiness(owner, "Second Shop");
    const qint64 elsewhere = ItemsClient(owner, other).addOk(itemPayload("Sugar", {{"stock", 9.0}}));

    struct Case {
        const char *what;
        qint64 item;
        double delta;
        std::optional<double> rate;
        QString reason;
        int status;
        const char *message;
    };
    const Case cases[] = {
        {"unknown item", 987654321, 1, 5.0, "found_stock", 400, "Item not found"},
        {"item of another business", elsewhere, -1, std::nullopt, "damage", 400, "Item not found"},
        {"no change", salt, 0, std::nullopt, "damage", 400, "Quantity must not be zero"},
        {"negative rate", salt, 1, -3.0, "found_stock", 400, "Numeric values cannot be negative"},
        {"over-long reason", salt, 1, 1.0, QString(101, 'x'), 400, "Reason is too long (at most 100 characters)"},
    };
    for (const Case &c : cases) {
        const TestReply reply = client->adjust(c.item, c.delta, c.rate, c.reason);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply), c.message) << c.what;
    }
    EXPECT_EQ(remaining(client->batches(salt)), (QList<double>{2}));
    EXPECT_EQ(ItemsClient(owner, other).item(elsewhere).value("stock").toDouble(), 9.0);
}

TEST_F(ItemsStock, ValuationFollowsTheOpenBatchesAtTheirOwnCost)
{
    // Open batches after consumption: 2 at 12 and 3 at 15, so 5 units worth 69, 13.8 each.
    const qint64 ghee = client->addOk(itemPayload("Ghee", {{"purchase_price", 10.0}, {"stock", 5.0}}));
    ASSERT_EQ(client->adjust(ghee, 4, 12.0).status, 200);
    ASSERT_EQ(client->adjust(ghee, 3, 15.0).status, 200);
    ASSERT_EQ(client->adjust(ghee, -7).status, 200);
    // A second item, archived but still stock of the business; a third without stock.
    const qint64 jaggery = client->addOk(itemPayload("Jaggery", {{"purchase_price", 40.0}, {"stock", 2.5}}));
    ASSERT_EQ(client->rpc("archive_item_secure", {{"p_item_id", jaggery}}).status, 200);
    client->addOk(itemPayload("Honey", {{"purchase_price", 300.0}}));

    // What the valuation read of the item screens sums up.
    const QJsonArray open = client->rows(
        QStringLiteral("stock_batches_with_figures?select=item_id,purchase_price,remaining_quantity&business_id=eq.%1"
                       "&remaining_quantity=gt.0&item_id=in.(%2)")
            .arg(business)
            .arg(ghee));
    double quantity = 0, value = 0;
    for (const QJsonValue &row : open) {
        quantity += row.toObject().value("remaining_quantity").toDouble();
        value += row.toObject().value("remaining_quantity").toDouble() * row.toObject().value("purchase_price").toDouble();
    }
    EXPECT_EQ(open.size(), 2);
    EXPECT_DOUBLE_EQ(quantity, 5.0);
    EXPECT_DOUBLE_EQ(value, 69.0);
    EXPECT_DOUBLE_EQ(value / quantity, 13.8);

    const TestReply summary = client->rpc("get_stock_report_summary", {});
    ASSERT_EQ(summary.status, 200) << summary.body.toStdString();
    const QJsonObject figures = summary.json().object();
    EXPECT_EQ(figures.value("total_items").toInteger(), 3);
    EXPECT_EQ(figures.value("in_stock").toInteger(), 2);
    EXPECT_EQ(figures.value("out_of_stock").toInteger(), 1);
    EXPECT_DOUBLE_EQ(figures.value("total_stock_value").toDouble(), 69.0 + 2.5 * 40.0);
}

TEST_F(ItemsStock, ABatchFromAPurchaseBillEmbedsTheBillNumber)
{
    const qint64 soap = client->addOk(itemPayload("Neem Soap", {{"purchase_price", 20.0}, {"stock", 1.0}}));
    auto db = TestBackend::admin();
    const QByteArray bill = db->exec("INSERT INTO purchase_bills (business_id, bill_number) VALUES ($1, 'PB-0007') RETURNING id",
                                     {business.toUtf8()})
                                .value(0, 0);
    db->exec("SELECT open_stock_batch($1, $2, 6, 18.5, 'purchase_bill', $3)",
             {business.toUtf8(), QByteArray::number(soap), bill});

    const QJsonArray batches = client->batches(soap);
    ASSERT_EQ(batches.size(), 2);
    EXPECT_TRUE(batches.at(0).toObject().value("bill_number").isNull());
    const QJsonObject fromBill = batches.at(1).toObject();
    EXPECT_EQ(fromBill.value("purchase_bill_id").toInteger(), bill.toLongLong());
    EXPECT_EQ(fromBill.value("bill_number").toString(), "PB-0007");
    // The table embeds the bill as well.
    const QJsonArray embedded = client->rows(
        QStringLiteral("stock_batches?select=purchase_bills(bill_number)&purchase_bill_id=not.is.null&item_id=eq.%1").arg(soap));
    ASSERT_EQ(embedded.size(), 1);
    EXPECT_EQ(embedded.at(0).toObject().value("purchase_bills").toObject().value("bill_number").toString(), "PB-0007");
    EXPECT_EQ(client->item(soap).value("stock").toDouble(), 7.0);

    // The bill's batch is consumed after the older opening batch.
    ASSERT_EQ(client->adjust(soap, -2).status, 200);
    EXPECT_EQ(remaining(client->batches(soap)), (QList<double>{0, 5}));
}

} // namespace
