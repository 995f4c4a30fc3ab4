// ItemService against the local backend, in a fresh business per test.
#include "ItemsTestWorld.h"
#include "TaskFailure.h"
#include "TestBackend.h"
#include "services/items/ItemService.h"
#include "services/team/TeamService.h"
#include "utils/AppException.h"

#include <QSet>
#include <gtest/gtest.h>

// Of the nine items added, eight match. Coffee is found through its SKU alone, and the hits on
// "Tea" and "TEA-CODE" show that the search ignores case and the blanks around the term.
TEST(ItemService, SearchPagesWithExactTotals)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    for (int i = 0; i < 7; ++i)
        world.addItem(QStringLiteral("Green Tea %1").arg(i));
    world.addItem(QStringLiteral("Coffee"), 0, 0, 0, QStringLiteral("TEA-CODE"));
    world.addItem(QStringLiteral("Sugar"));

    QSet<qint64> seen;
    // The offsets step by the page size of 3, so eight matches come as pages of 3, 3 and 2. Offset
    // 9 lies past the end: its page is empty, yet the total must still be 8.
    for (int offset : {0, 3, 6, 9}) {
        const PaginatedResult<Item> page = awaitTask(ItemService::getItemsPaginated(3, QStringLiteral("  tea "), offset));
        EXPECT_EQ(page.totalCount, 8) << offset;   // seven names and one SKU
        EXPECT_EQ(page.items.size(), offset < 6 ? 3 : offset == 6 ? 2 : 0) << offset;
        for (const Item &item : page.items) {
            // Ids are collected across the pages. No repeat here, together with eight distinct ids
            // at the end, proves that paging neither repeats nor skips an item.
            EXPECT_FALSE(seen.contains(*item.id)) << "page overlap at " << offset;
            seen.insert(*item.id);
        }
    }
    EXPECT_EQ(seen.size(), 8);
    EXPECT_EQ(awaitTask(ItemService::getItemsPaginated(50, QString())).totalCount, 9);
}

TEST(ItemService, StockMovesThroughBatchesAndValuations)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item tea = world.addItem(QStringLiteral("Tea"), 2, 100, 150);
    const qint64 id = *tea.id;
    EXPECT_EQ(tea.stock, 2);
    // The answer is the new total, not the change: 2 + 2 = 4. The rate of 110 differs from the
    // opening 100, so these units are kept apart from the opening stock.
    EXPECT_EQ(awaitTask(ItemService::adjustStock(id, 2, 110, "found_stock", "shelf")), 4);
    EXPECT_EQ(awaitTask(ItemService::adjustStock(id, 1, 100, "physical_count", "")), 5);

    const auto suggestions = awaitTask(ItemService::getOpenBatchRateSuggestions(id));
    ASSERT_EQ(suggestions.size(), 2);
    // Quantities are summed per rate: the 2 opening units and the 1 added later at 100 make 3.
    EXPECT_EQ(suggestions[0], (BatchRateSuggestion{100, 3}));
    EXPECT_EQ(suggestions[1], (BatchRateSuggestion{110, 2}));
    QList<qint64> ids{id};
    const auto valuations = awaitTask(ItemService::getOpenBatchValuations(ids));
    EXPECT_DOUBLE_EQ(valuations.value(id).quantity, 5);
    // 3 × 100 + 2 × 110 = 520.
    EXPECT_DOUBLE_EQ(valuations.value(id).value, 520);
    EXPECT_TRUE(awaitTask(ItemService::getOpenBatchValuations(QList<qint64>{})).isEmpty());

    // A decrease larger than the open batches is refused and changes nothing.
    EXPECT_TRUE(failureOf(ItemService::adjustStock(id, -6, std::nullopt, "damage", "")).contains("Insufficient stock"));
    EXPECT_EQ(awaitTask(ItemService::getItemById(id))->stock, 5);
    // FIFO: the opening batch goes first.
    EXPECT_EQ(awaitTask(ItemService::adjustStock(id, -3, std::nullopt, "damage", "")), 2);
    // Removing three takes both opening units at 100 and one of the two at 110. That leaves one
    // unit at 110, followed by the later single unit at 100.
    const auto batches = awaitTask(ItemService::getOpenBatchesForItem(id));
    ASSERT_EQ(batches.size(), 2);
    EXPECT_EQ(batches[0].purchasePrice, 110);
    EXPECT_EQ(batches[0].remainingQuantity, 1);
    const auto history = awaitTask(ItemService::getRecentAdjustmentsForItem(id));
    // Two increases and one decrease were accepted. The lower bound leaves room for further
    // entries, and the newest must come first.
    ASSERT_GE(history.size(), 3);
    EXPECT_EQ(history[0].adjustmentType, "decrease");
    EXPECT_EQ(history[0].reason, "damage");

    // Updating never changes stock; deleting waits until the stock is gone.
    Item changed = *awaitTask(ItemService::getItemById(id));
    changed.stock = 99;
    changed.name = QStringLiteral("Black Tea");
    awaitTask(ItemService::updateItem(changed));
    EXPECT_EQ(awaitTask(ItemService::getItemById(id))->stock, 2);
    EXPECT_EQ(failureOf(ItemService::deleteItem(id)), "Exception: " + ItemService::deleteWithStockMessage);
    awaitTask(ItemService::adjustStock(id, -2, std::nullopt, "lost_stock", ""));
    awaitTask(ItemService::archiveItem(id));
    // Finding the item by "BLACK" shows that the new name was saved and that the archive search
    // ignores case too.
    EXPECT_EQ(awaitTask(ItemService::getArchivedItems(QStringLiteral("BLACK"))).size(), 1);
    awaitTask(ItemService::deleteItem(id));
    EXPECT_FALSE(awaitTask(ItemService::getItemById(id)).has_value());
}

TEST(ItemService, NothingIsSentWithoutAnActiveBusiness)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    // The client stays signed in, so the failures below come from the missing business and not
    // from a missing session.
    TeamService::clearPersistedState();
    EXPECT_EQ(failureOf(ItemService::getItemsPaginated(10, "tea")), "Exception: No active business selected");
    // With a business, an empty list gave an empty result. Here it must fail, so the business
    // check has to come before any shortcut for empty input.
    EXPECT_EQ(failureOf(ItemService::getOpenBatchValuations(QList<qint64>{})), "Exception: No active business selected");
    EXPECT_EQ(failureOf(ItemService::adjustStock(1, 1, 1, "x", "")), "Exception: No active business selected");
}
