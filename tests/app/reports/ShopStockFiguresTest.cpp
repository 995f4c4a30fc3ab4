// Stock changed by hand: an item opened with stock at one cost, a second batch added through the
// adjust-stock sheet at another, a decrease that spans both batches oldest first, the purchase
// price edited, then a sale of what is left. After each step the item's batches and every figure
// the screens show are read back and checked to the paisa against figures worked out by hand;
// refused adjustments must change nothing.
#include "SmallShop.h"
#include "TaskFailure.h"
#include "TestBackend.h"
#include "items/ItemsTestWorld.h"
#include "services/items/ItemService.h"
#include "services/items/StockReportService.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace SmallShop;

struct Batch {
    double remaining;
    qint64 rate; // paise
    bool operator==(const Batch &) const = default;
};

// The item detail: its open batches oldest first, its stock and its valuation, and the items
// list's stock for it.
void expectDetail(const Item &item, const QList<Batch> &expected)
{
    QList<Batch> batches;
    qint64 value = 0;
    double held = 0;
    for (const OpenStockBatch &batch : awaitTask(ItemService::getOpenBatchesForItem(*item.id))) {
        batches.append({batch.remainingQuantity, paise(batch.purchasePrice)});
        held += batch.remainingQuantity;
        // The batch row's value is its remaining units at the rate it shows.
        value += std::llround(batch.remainingQuantity * paise(batch.purchasePrice));
    }
    EXPECT_EQ(batches, expected);
    const std::optional<Item> stored = awaitTask(ItemService::getItemById(*item.id));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->stock, held);
    const PaginatedResult<Item> page = awaitTask(ItemService::getItemsPaginated(50, item.name));
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items.first().stock, held);
    const QHash<qint64, ItemStockValuation> valued = awaitTask(ItemService::getOpenBatchValuations(QList<qint64>{*item.id}));
    EXPECT_EQ(valued.contains(*item.id) ? paise(valued.value(*item.id).value) : 0, value);
    EXPECT_EQ(valued.contains(*item.id) ? std::llround(valued.value(*item.id).quantity * 1000) : 0,
              std::llround(held * 1000));
}

// The value of stock moves every screen's stock value and net worth by the same amount; a
// manual movement posts nothing to the money accounts or to the period's profit and loss.
Books stockMoves(const QString &item, double units, qint64 value)
{
    return {{"stock:" + item, std::llround(units * 1000)},
            {"stockValue", value},
            {"report:stockValue", value},
            {"report:netWorth", value},
            {"dashboard:netWorth", value}};
}

TEST(ShopStock, ManualMovementsAgreeOnEveryScreenToThePaisa)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const QDateTime from = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const auto [rice, soap, supplier, away, near] = SmallShop::open(world);
    const QList<Customer> customers{away, near};
    Books before = books(customers, from);

    // Opening stock: 10 at 40.10, the first batch.
    const Item dal = world.addItem(QStringLiteral("Dal"), 10, 40.10, 60);
    ASSERT_TRUE(dal.id.has_value());
    expectDetail(dal, {{10, 4010}});
    Books after = books(customers, from);
    expectMoved(before, after, stockMoves("Dal", 10, 40100));
    before = after;

    // An increase of 6 at 45.55, a second batch.
    EXPECT_EQ(awaitTask(ItemService::adjustStock(*dal.id, 6, 45.55, "found_stock", "Back room")), 16);
    expectDetail(dal, {{10, 4010}, {6, 4555}});
    after = books(customers, from);
    expectMoved(before, after, stockMoves("Dal", 6, 27330));
    before = after;

    // The owner edits the purchase price: the batches keep their costs.
    Item edited = awaitTask(ItemService::getItemById(*dal.id)).value();
    edited.purchasePrice = 52;
    awaitTask(ItemService::updateItem(edited));
    expectDetail(dal, {{10, 4010}, {6, 4555}});
    expectMoved(before, books(customers, from), {});

    // A decrease of 12 takes the first batch and 2 of the second: 401.00 + 91.10.
    EXPECT_EQ(awaitTask(ItemService::adjustStock(*dal.id, -12, std::nullopt, "damage", "")), 4);
    expectDetail(dal, {{4, 4555}});
    after = books(customers, from);
    expectMoved(before, after, stockMoves("Dal", -12, -(40100 + 9110)));
    before = after;

    // Archived, the item leaves the items list but its stock still counts in every value; it
    // cannot be deleted while it holds stock. Restored, it is listed again.
    awaitTask(ItemService::archiveItem(*dal.id));
    expectMoved(before, books(customers, from), {{"stock:Dal", -4000}});
    EXPECT_TRUE(failureOf(ItemService::deleteItem(*dal.id)).contains(ItemService::deleteWithStockMessage));
    awaitTask(ItemService::restoreItem(*dal.id));
    expectDetail(dal, {{4, 4555}});
    expectMoved(before, books(customers, from), {});

    // The history newest first, each with its rate where it added stock.
    const QList<StockAdjustmentEntry> history = awaitTask(ItemService::getRecentAdjustmentsForItem(*dal.id));
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[0].adjustmentType, "decrease");
    EXPECT_EQ(history[0].quantity, 12);
    EXPECT_FALSE(history[0].unitCost.has_value());
    EXPECT_EQ(history[1].adjustmentType, "increase");
    EXPECT_EQ(paise(history[1].unitCost.value_or(-1)), 4555);
    EXPECT_EQ(paise(history[2].unitCost.value_or(-1)), 4010);

    // The rest sold: 4 x 60 + 5% = 252 with 12 of tax, at the second batch's cost 182.20.
    const qint64 sale = sell(near, {{dal, 4, 60, "exclusive", gst5}});
    expectInvoice(sale, 25200, 1200, 18220);
    expectDetail(dal, {});
    after = books(customers, from);
    Books sold = stockMoves("Dal", -4, -18220);
    const Books money{{"sales:Asha Traders", 25200}, {"due:Asha Traders", 25200}, {"unpaid", 25200},
                      {"dashboard:sales", 25200}, {"dashboard:profit", 24000 - 18220},
                      {"dashboard:receivable", 25200}, {"report:receivable", 25200},
                      {"report:outputTax", 1200}, {"period:revenue", 24000}, {"period:taxCollected", 1200},
                      {"period:cogs", 18220}, {"period:grossProfit", 24000 - 18220},
                      {"ledger:receivable", 25200}, {"ledger:output_cgst_payable", 600}, {"ledger:output_sgst_payable", 600}};
    for (auto figure = money.begin(); figure != money.end(); ++figure)
        sold.insert(figure.key(), figure.value());
    // The net worth gains the sale's profit: receivable less tax owed less the stock gone.
    sold["report:netWorth"] = 25200 - 1200 - 18220;
    sold["dashboard:netWorth"] = 25200 - 1200 - 18220;
    expectMoved(before, after, sold);
}

// A rate past the paisa is taken to the paisa, so a batch's value is its units at the rate the
// screens show for it, on the item detail and in every total.
TEST(ShopStock, AnAdjustmentRateIsTakenToThePaisa)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item tea = world.addItem(QStringLiteral("Tea"), 0, 120, 150);
    ASSERT_TRUE(tea.id.has_value());
    ASSERT_EQ(awaitTask(ItemService::adjustStock(*tea.id, 3, 130.125, "found_stock", "")), 3);
    expectDetail(tea, {{3, 13013}});
    EXPECT_EQ(paise(awaitTask(StockReportService::open(50)).summary.totalStockValue), 3 * 13013);
}

// Adjustments no shop owner means, sent as a caller may send them: each is refused with a clear
// message and leaves the item's batches, history and figures as they were.
TEST(ShopStock, RefusedAdjustmentsChangeNothing)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item tea = world.addItem(QStringLiteral("Tea"), 5, 120, 150);
    ASSERT_TRUE(tea.id.has_value());
    ASSERT_EQ(awaitTask(ItemService::adjustStock(*tea.id, 3, 130, "found_stock", "")), 8);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *what;
        double delta;
        std::optional<double> rate;
        const char *message;
    } refused[] = {
        {"a decrease beyond the stock", -8.5, std::nullopt, "Insufficient stock"},
        {"zero", 0, 100, "Quantity must not be zero"},
        {"no quantity", nan, 100, "Adjustment Quantity must be a number"},
        {"an endless increase", inf, 100, "Adjustment Quantity must be a number"},
        {"an endless decrease", -inf, std::nullopt, "Adjustment Quantity must be a number"},
        {"an absurd increase", 1e15, 100, "Adjustment Quantity is too large"},
        {"an absurd decrease", -1e15, std::nullopt, "Adjustment Quantity is too large"},
        {"a negative rate", 1, -5, "cannot be negative"},
        {"no rate", 1, nan, "Adjustment Rate must be a number"},
        {"an endless rate", 1, inf, "Adjustment Rate must be a number"},
        {"an absurd rate", 1, 1e15, "Adjustment Rate is too large"},
    };
    for (const auto &adjustment : refused) {
        SCOPED_TRACE(adjustment.what);
        const QString failure = failureOf(
            ItemService::adjustStock(*tea.id, adjustment.delta, adjustment.rate, "physical_count", ""));
        EXPECT_TRUE(failure.contains(adjustment.message)) << failure.toStdString();
        expectDetail(tea, {{5, 12000}, {3, 13000}});
        EXPECT_EQ(awaitTask(ItemService::getRecentAdjustmentsForItem(*tea.id)).size(), 2);
    }
}

} // namespace
