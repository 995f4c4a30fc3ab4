// The stock report screen against the real backend: the list grows 50 rows at a time as it is
// scrolled and stops at the last item, the figures are the database's, a member who may not see
// costs sees none, and the PDF export previews or reports its failure.
#include "AwaitTask.h"
#include "ItemsTestWorld.h"
#include "LiveChannels.h"
#include "TestBackend.h"
#include "WidgetTest.h"
#include "documents/DocumentFiles.h"
#include "screens/documents/InvoicePreviewScreen.h"
#include "screens/items/ItemsScreen.h"
#include "screens/items/StockReportScreen.h"
#include "services/items/ItemService.h"
#include "utils/CurrencyFormat.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Hosts the navigator's screens. The tests declare it after their ItemsTestWorld, so it is
// destroyed first and the screens go while the client is still there.
struct Window {
    NavigatorHost host;
    Window()
    {
        host.resize(1000, 800);
        host.show();
    }
};

// `count` items named "Item 000".., every fifth without SKU or category, every seventh out of
// stock.
void makeItems(const QString &business, int count)
{
    // Writes straight to the table in one statement, bypassing ItemService. n starts at 0: item 0
    // has no SKU, no stock and price 10, while item 8 has SKU-8, category Grocery, stock 8 % 13 +
    // 1 = 9 and price 18.
    auto db = TestBackend::admin();
    // The zero padding makes text order equal number order, so "Item 002" sorts before "Item 010".
    db->exec("INSERT INTO items (business_id, name, sku, category, stock, purchase_price)"
             " SELECT $1, 'Item ' || lpad(n::text, 3, '0'), CASE WHEN n % 5 = 0 THEN '' ELSE 'SKU-' || n END,"
             "        CASE WHEN n % 5 = 0 THEN '' ELSE 'Grocery' END,"
             "        CASE WHEN n % 7 = 0 THEN 0 ELSE n % 13 + 1 END, 10 + n"
             "   FROM generate_series(0, $2::int - 1) AS n",
             {business.toUtf8(), QByteArray::number(count)});
}

// Takes the user's way in, through the button on the items screen. If another screen is on top,
// the failure is recorded and null returned, so callers must check the result.
StockReportScreen *openFromItems()
{
    auto *items = new ItemsScreen;
    Navigator::push(items);
    settleEvents();
    click(items, QStringLiteral("stockReportButton"));
    auto *report = qobject_cast<StockReportScreen *>(Navigator::top());
    EXPECT_NE(report, nullptr);
    return report;
}

// Pending events are handled first, so that the bar's maximum already counts the rows just added.
// Otherwise the bar would stop at the old end and might not ask for the next page.
void scrollToEnd(StockReportScreen *screen)
{
    settleEvents();
    QScrollBar *bar = screen->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
}

TEST(StockReport, GrowsFiftyRowsAtATimeUntilTheLastItem)
{
    ZENTU_REQUIRE_BACKEND();
    struct Case {
        int items;
        QList<int> pages; // rows after the first load and after each scroll to the end
    };
    // 120 items end on a short page of 20. Exactly 50 fill the first page, so the screen cannot
    // yet know that it has them all: hasMore stays true until a second read brings nothing, hence
    // 50 twice.
    for (const Case &c : {Case{120, {50, 100, 120}}, Case{50, {50, 50}}}) {
        SCOPED_TRACE(c.items);
        ItemsTestWorld world;
        makeItems(world.businessId, c.items);
        Window window;
        StockReportScreen *screen = openFromItems();
        ASSERT_NE(screen, nullptr);
        WAIT_UNTIL(!screen->isLoading(), 15000);
        for (int i = 0; i < c.pages.size(); ++i) {
            // The first entry is the initial load, which needs no scrolling.
            if (i > 0) {
                scrollToEnd(screen);
                // With 50 items the row count is right even before the scroll, so in that case the
                // wait rests on isLoadingMore alone.
                WAIT_UNTIL(!screen->isLoadingMore() && screen->rows().size() == c.pages[i], 15000)
                    << " rows " << screen->rows().size() << " max " << screen->scrollArea()->verticalScrollBar()->maximum()
                    << " value " << screen->scrollArea()->verticalScrollBar()->value() << " more " << screen->hasMore();
            }
            EXPECT_EQ(screen->findChildren<QWidget *>(QStringLiteral("stockRowCard")).size(), c.pages[i]);
            EXPECT_EQ(screen->hasMore(), i + 1 < c.pages.size());
        }
        // Once the last page is in, scrolling reads nothing more.
        scrollToEnd(screen);
        // Gives a read wrongly started by the scroll the chance to show before the checks.
        settleEvents();
        EXPECT_FALSE(screen->isLoadingMore());
        EXPECT_EQ(screen->rows().size(), c.pages.last());

        // In name order, each once; the figures are the database's over every item.
        QStringList names;
        for (const auto &row : screen->rows())
            names << row.name;
        QStringList sorted = names;
        sorted.sort();
        sorted.removeDuplicates();
        // One comparison covers both rules: a wrong order differs from the sorted copy, and a
        // repeated name makes that copy shorter.
        EXPECT_EQ(names, sorted);
        auto db = TestBackend::admin();
        // Counts over the whole business, not the loaded rows. Of 120 items, the 18 whose number
        // divides by 7 are out of stock, which leaves 102 in stock.
        const PgResult sums = db->exec(
            "SELECT count(*), count(*) FILTER (WHERE stock > 0), sum(stock * purchase_price) FROM items WHERE business_id = $1",
            {world.businessId.toUtf8()});
        EXPECT_EQ(screen->summary().totalItems, sums.text(0, 0).toLongLong());
        EXPECT_EQ(screen->summary().inStock, sums.text(0, 1).toLongLong());
        EXPECT_EQ(screen->summary().outOfStock, c.items - sums.text(0, 1).toLongLong());
        // These items had no stock added at another rate, so stock times purchase price is the
        // expected value.
        EXPECT_EQ(child<QLabel>(screen, "totalStockValue")->text(), CurrencyFormat::format(sums.text(0, 2).toDouble()));
    }
}

TEST(StockReport, FollowsItemsChangedElsewhere)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    world.addItem(QStringLiteral("Oil"), 2, 100, 150, QStringLiteral("OIL-1"));
    Window window;
    auto *screen = new StockReportScreen;
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    ASSERT_EQ(screen->rows().size(), 1);
    // The second item may be added only once the channel is joined; a change made earlier might
    // not be announced, and the wait below would time out.
    ASSERT_TRUE(channelsJoined(1)) << "the items channel was never joined";

    // Added through the service and not the screen, so only the realtime channel can tell the open
    // report about it.
    world.addItem(QStringLiteral("Ghee"), 4, 500, 600, QStringLiteral("GHEE-1"));
    WAIT_EQ(screen->rows().size(), 2, 20000);
    EXPECT_FALSE(screen->isLoading());
    EXPECT_EQ(screen->summary().totalItems, 2);
    EXPECT_EQ(screen->findChildren<QWidget *>(QStringLiteral("stockRowCard")).size(), 2);
    // 2 × 100 + 4 × 500 = 2,200.
    EXPECT_EQ(child<QLabel>(screen, "totalStockValue")->text(), "Rs. 2,200.00");
}

TEST(StockReport, RowCardsShowBatchCostAndHideCostsFromAMemberWhoMayNotSeeThem)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item oil = world.addItem(QStringLiteral("Oil"), 2, 100, 150, QStringLiteral("OIL-1"));
    // Now 2 units at 100 and 3 at 110 are worth 530, an average of 106 each, which differs from
    // the item's own purchase price of 100.
    awaitTask(ItemService::adjustStock(*oil.id, 3, 110, "found_stock", ""));
    makeItems(world.businessId, 1); // "Item 000": no stock, SKU or category
    const ItemsTestWorld::Person member = ItemsTestWorld::newPerson();
    // The last argument hides sensitive data from this member; the costs must disappear because of
    // it.
    ItemsTestWorld::join(world.owner, world.businessId, member, {QStringLiteral("add_item")}, true);

    // Signs in as the owner or the member, opens a new report and answers its total followed by
    // one line per card. The window is local, so it is gone before the next call changes the
    // signed-in person.
    const auto cardTexts = [&](bool asMember) {
        world.signIn(asMember ? member : world.owner, world.businessId);
        Window window;
        auto *screen = new StockReportScreen;
        Navigator::push(screen);
        QStringList texts;
        // On a timeout the marker text is returned, so the comparison below fails with a readable
        // reason.
        if (!waitUntil([&] { return !screen->isLoading(); }))
            return QStringList{"still loading"};
        texts << child<QLabel>(screen, "totalStockValue")->text();
        for (QWidget *card : screen->findChildren<QWidget *>(QStringLiteral("stockRowCard"))) {
            QStringList parts;
            // Labels come in the order of the widget tree, so rearranging a card changes the
            // expected texts.
            for (QLabel *label : card->findChildren<QLabel *>())
                parts << label->text();
            texts << parts.join(" / ");
        }
        return texts;
    };
    // Item 000 has no stock and so no batch to average; its cost of 10 is the purchase price
    // makeItems gave it.
    EXPECT_EQ(cardTexts(false),
              (QStringList{"Rs. 530.00",
                           "Item 000 / SKU: — / Category: — / Stock / 0 Piece / Avg Batch Cost / Rs. 10.00 / Stock Value / Rs. 0.00",
                           "Oil / SKU: OIL-1 / Category: — / Stock / 5 Piece / Avg Batch Cost / Rs. 106.00 / Stock Value / Rs. 530.00"}));
    // On the cards the cost labels are missing altogether, not masked. Only the total keeps its
    // place and reads "Hidden".
    EXPECT_EQ(cardTexts(true), (QStringList{"Hidden", "Item 000 / SKU: — / Category: — / Stock / 0 Piece",
                                            "Oil / SKU: OIL-1 / Category: — / Stock / 5 Piece"}));
}

TEST(StockReport, ExportPreviewsThePdfOrReportsWhyItCouldNot)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    world.addItem(QStringLiteral("Oil"), 2, 100, 150, QStringLiteral("OIL-1"));
    QTemporaryDir documents;
    // This setting holds for the whole process, so it is put back at the end of the test.
    DocumentFiles::setDocumentsFolderForTesting(documents.path());
    Window window;
    auto *screen = new StockReportScreen;
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);

    click(screen, QStringLiteral("exportPdfButton"));
    // Searched from the host, because the choice offered after the export need not be a child of
    // the report screen.
    WAIT_UNTIL(window.host.findChild<QWidget *>(QStringLiteral("previewPdfButton")), 30000);
    // The export counts as running while the choice is open, and ends only after the preview has
    // been picked.
    EXPECT_TRUE(screen->isExporting());
    click(&window.host, QStringLiteral("previewPdfButton"));
    WAIT_UNTIL(qobject_cast<InvoicePreviewScreen *>(Navigator::top()), 15000);
    EXPECT_EQ(qobject_cast<InvoicePreviewScreen *>(Navigator::top())->title(), "Stock Report");
    WAIT_UNTIL(!screen->isExporting(), 15000);
    Navigator::popTop();
    // The report must be on top again before its export button is clicked a second time.
    WAIT_UNTIL(Navigator::top() == screen, 15000);

    // A documents folder that cannot be made: the message says why, and export can run again.
    const QString blocked = documents.filePath("file");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A folder cannot be created beneath a regular file, so this path fails whatever rights the
    // user running the test has.
    DocumentFiles::setDocumentsFolderForTesting(blocked + "/inside");
    click(screen, QStringLiteral("exportPdfButton"));
    WAIT_UNTIL(MessageBar::currentText(screen).startsWith("PDF error: "), 30000);
    WAIT_UNTIL(!screen->isExporting(), 15000);
    // A failed export must release the button too, or the user could not try again.
    EXPECT_TRUE(child<QWidget>(screen, "exportPdfButton")->isEnabled());
    DocumentFiles::setDocumentsFolderForTesting(std::nullopt);
}

} // namespace
