// The item screens against the local backend, driven as a person would on the offscreen
// platform: what they show, what they send and what they refuse.
#include "AwaitTask.h"
#include "ItemsTestWorld.h"
#include "TestBackend.h"
#include "WidgetTest.h"
#include "screens/items/AddItemScreen.h"
#include "screens/items/AdjustStockDialog.h"
#include "screens/items/ItemDetailScreen.h"
#include "screens/items/ItemsScreen.h"
#include "screens/items/LowStockItemsScreen.h"
#include "services/business/TaxService.h"
#include "services/core/RealtimeService.h"
#include "services/items/ItemService.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"
#include "widgets/PrimaryButton.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A window holding the screen stack, as the workspace does.
struct Window {
    // Navigator's functions are static and name no host, so each test here builds its Window
    // before the first push and keeps it in scope while it looks at the screens.
    NavigatorHost host;
    Window()
    {
        host.resize(1100, 800);
        host.show();
    }
};

// Searches the whole tree below parent and includes hidden labels, since findChildren does not
// look at visibility.
QStringList textsOf(QWidget *parent, const char *name)
{
    QStringList texts;
    for (QLabel *label : parent->findChildren<QLabel *>(QString::fromLatin1(name)))
        texts.append(label->text());
    return texts;
}

// Counts exact names, because the search may also return items that merely contain the text. It
// sees one page of 50 at most, which is enough for the few items its caller creates.
qint64 countNamed(const QString &name)
{
    qint64 count = 0;
    for (const Item &item : awaitTask(ItemService::getItemsPaginated(50, name)).items)
        count += item.name == name;
    return count;
}

// What the detail screen of `item` shows of costs, as "row=value" texts and markers.
void detailRows(const Item &item, QStringList *rows)
{
    Window window;
    auto *screen = new ItemDetailScreen(item);
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    EXPECT_FALSE(screen->errorText().has_value());
    // The prefix "overview:" is 9 characters long, so mid(9) leaves the row's own name:
    // "overview:SKU" becomes "SKU=OIL-1".
    for (QLabel *label : screen->findChildren<QLabel *>())
        if (label->objectName().startsWith("overview:"))
            rows->append(label->objectName().mid(9) + "=" + label->text());
    rows->append(textsOf(screen, "fifoLine"));
    // Batch and adjustment lines are reduced to one marker each: whether any of them mentions a
    // cost. The rest of their wording is not compared.
    rows->append(textsOf(screen, "batchMeta").join("|").contains("Value") ? "batch value" : "no batch value");
    rows->append(textsOf(screen, "adjustmentMeta").join("|").contains("Rate") ? "rate" : "no rate");
}

} // namespace

TEST(ItemsList, PagesOfFiftyFollowTheTableLiveAndSearch)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    // Five items more than one page holds. The two-digit padding makes name order the same as
    // number order, from "Item 00" to "Item 54".
    for (int i = 0; i < 55; ++i)
        world.addItem(QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')), 0, 10, 15);
    Window window;
    auto *screen = new ItemsScreen;
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    EXPECT_EQ(screen->items().size(), 50);
    EXPECT_EQ(child<QLabel>(screen, "loadedText")->text(), "50 of 55");
    // The indicator after the last card stands for pages still to be fetched.
    EXPECT_NE(child<QWidget>(screen, "moreIndicator"), nullptr);

    // Scrolling near the end fetches the rest; then nothing follows the last card.
    QScrollBar *bar = screen->findChild<QScrollArea *>()->verticalScrollBar();
    // Until the cards are laid out the maximum is 0, and setValue would clamp to it without
    // scrolling anywhere.
    WAIT_UNTIL(bar->maximum() > 0, 5000);
    bar->setValue(bar->maximum());
    WAIT_EQ(screen->items().size(), 55, 15000);
    EXPECT_FALSE(screen->hasMore());
    // Waited for rather than checked at once, since the indicator may go a moment after the new
    // items have arrived.
    WAIT_EQ(child<QWidget>(screen, "moreIndicator"), nullptr, 5000);
    EXPECT_EQ(screen->totalCount(), 55);

    // Another window adds an item: the list reloads on its own. A change is delivered once the
    // server has joined the screen's channel.
    WAIT_UNTIL(!RealtimeService::openChannelKeys().isEmpty() &&
                   RealtimeService::joinedChannelKeys().size() == RealtimeService::openChannelKeys().size(),
               15000);
    world.addItem(QStringLiteral("Arriving Live"));
    WAIT_EQ(screen->totalCount(), 56, 15000);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    // The list is in name order, so "Arriving Live" comes before "Item 00" and lands on the first
    // page.
    EXPECT_EQ(screen->items().first().name, "Arriving Live");

    type(screen, "searchField", QStringLiteral("no such thing"));
    WAIT_EQ(screen->totalCount(), 0, 15000);
    WAIT_UNTIL(!screen->isLoading(), 5000);
    EXPECT_TRUE(screen->findChildren<QLabel *>().size() > 0);
    // The empty panel is shown once its layout has taken it in.
    const auto visibleTexts = [&] {
        // Gathered anew at each poll. Hidden labels are left out because the panel's text counts
        // only once it can be seen.
        QStringList visible;
        for (QLabel *label : screen->findChildren<QLabel *>())
            if (label->isVisible())
                visible << label->text();
        return visible;
    };
    WAIT_UNTIL(visibleTexts().contains("No matching items found"), 5000) << visibleTexts().join(" | ").toStdString();
    // Channels belong to the static RealtimeService and not to the window, so they are closed here
    // rather than carried into the next test.
    RealtimeService::unsubscribeAll();
}

// A search most items match is not counted to its end: the list says "more than" in words, and
// scrolling still brings every match once, in name order, until the total is known.
TEST(ItemsList, ABroadSearchSaysMoreThanAndScrollsToEveryMatch)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    // Past the 1000 at which the count of a search stops, and not a multiple of 50, so the last of
    // the 22 pages holds 10 items.
    constexpr int count = 1060;
    // One statement inserts all rows instead of 1060 service calls. lpad gives four digits, so
    // "Salt 0002" sorts before "Salt 0010" and text order equals number order.
    TestBackend::admin()->exec("INSERT INTO public.items (business_id, name)"
                               " SELECT $1::uuid, 'Salt ' || lpad(n::text, 4, '0') FROM generate_series(1, $2::int) AS n",
                               {world.businessId.toUtf8(), QByteArray::number(count)});
    Window window;
    auto *screen = new ItemsScreen;
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    // Unfiltered, the list is counted exactly.
    EXPECT_EQ(child<QLabel>(screen, "loadedText")->text(), "50 of 1060");

    // The lower-case letter matches every "Salt" row. Waiting for the changed text, and not just
    // for the end of loading, makes sure the answer to the search is on screen and not the earlier
    // list.
    type(screen, "searchField", QStringLiteral("s"));
    WAIT_EQ(child<QLabel>(screen, "loadedText")->text(), "50 of more than 1000", 15000);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    EXPECT_EQ(child<QLabel>(screen, "countValue")->text(), "more than 1000");
    EXPECT_TRUE(screen->hasMore());

    QScrollBar *bar = screen->findChild<QScrollArea *>()->verticalScrollBar();
    // Each pass waits for at least one more page or for the end of the list.
    while (screen->hasMore()) {
        const qsizetype loaded = screen->items().size();
        // Back and to the end again, as often as it takes: a scroll while a page is still on its way
        // is ignored, and a page that failed is asked again by the next scroll.
        WAIT_UNTIL(bar->maximum() > 0, 5000);
        // This condition acts as well as asks: every poll scrolls again unless a page is on its
        // way. The bar goes to 0 first because setting a scroll bar to the value it already has
        // emits no valueChanged, so nothing would be requested.
        const auto scrolledToMore = [&] {
            if (!screen->isLoadingMore()) {
                bar->setValue(0);
                bar->setValue(bar->maximum());
            }
            // The second half ends the wait when the list learns that it is complete without
            // having grown.
            return screen->items().size() > loaded || !screen->hasMore();
        };
        WAIT_UNTIL(scrolledToMore(), 15000) << loaded;
        // More items than were inserted would mean that a page came twice; the assertion also
        // keeps the loop from running on.
        ASSERT_LE(screen->items().size(), count);
    }
    QStringList names;
    for (const Item &item : screen->items())
        names << item.name;
    QStringList expected;
    // Comparing with the full ordered list catches a gap, a repeat and a wrong order at once.
    for (int n = 1; n <= count; ++n)
        expected << QStringLiteral("Salt %1").arg(n, 4, 10, QLatin1Char('0'));
    EXPECT_EQ(names, expected);
    // With the last page loaded the total is known, so the words "more than" are gone from both
    // labels.
    EXPECT_EQ(child<QLabel>(screen, "loadedText")->text(), "1060 of 1060");
    EXPECT_EQ(child<QLabel>(screen, "countValue")->text(), "1060");
    RealtimeService::unsubscribeAll();
}

TEST(ItemEditor, RefusesBadInputAndWordsBackendRefusals)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    // The one item that exists beforehand. Its SKU is what the last case collides with, and the
    // count of 1 at the end shows that no case was saved.
    world.addItem(QStringLiteral("Existing"), 0, 0, 0, QStringLiteral("SKU-1"));
    Window window;

    // A name of spaces counts as missing, and "sku-1" collides with "SKU-1" despite the different
    // case. The first three cases fail on what was typed, the last on the duplicate already
    // stored.
    const struct {
        const char *name;
        const char *sku;
        const char *purchase;
        const char *opening;
        const char *shown;
    } cases[] = {
        {"   ", "", "", "", "Item name is required"},
        // A sign cannot be typed; a number left unfinished is named, never read as 0.
        {"Kettle", "", "1,", "", "Purchase Price must be a number, like 1250 or 1,250.50."},
        {"Kettle", "", "", "3,", "Opening Stock must be a number, like 1250 or 1,250.50."},
        {"Kettle", "sku-1", "", "", "An item with this SKU already exists in this business."},
    };
    for (const auto &c : cases) {
        auto *screen = new AddItemScreen;
        Navigator::push(screen);
        WAIT_UNTIL(!screen->isLoading(), 15000);
        type(screen, "nameField", QString::fromUtf8(c.name));
        type(screen, "skuField", QString::fromUtf8(c.sku));
        type(screen, "purchasePriceField", QString::fromUtf8(c.purchase));
        type(screen, "openingStockField", QString::fromUtf8(c.opening));
        click(screen, "saveButton");
        WAIT_EQ(MessageBar::currentText(screen), QString::fromUtf8(c.shown), 15000);
        // The message can appear while the save is still finishing. The screen is popped only
        // after the button has stopped loading, so it is not taken away from under a running save.
        WAIT_UNTIL(!child<PrimaryButton>(screen, "saveButton")->isLoading(), 5000);
        EXPECT_EQ(Navigator::top(), screen) << c.shown;   // the form stays with its entries
        EXPECT_EQ(child<QLineEdit>(screen, "nameField")->text(), QString::fromUtf8(c.name));
        Navigator::pop(screen);
    }
    EXPECT_EQ(awaitTask(ItemService::getItemsPaginated(50, QString())).totalCount, 1);
}

TEST(ItemEditor, SavesTypedAmountsAndClosesWithTrue)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    Window window;
    auto *screen = new AddItemScreen;
    // The task ends when the screen closes and carries the value it closed with. It is kept here
    // and awaited after the click on save.
    QCoro::Task<QVariant> closed = Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    type(screen, "nameField", QStringLiteral("  Kettle  "));
    type(screen, "sellPriceField", QStringLiteral("1,250.50"));
    // These letters cause no refusal: the save goes through and the price is 0, as with an empty
    // field. An unfinished number such as "1," would be refused instead.
    type(screen, "purchasePriceField", QStringLiteral("abc"));
    type(screen, "openingStockField", QStringLiteral("4"));
    click(screen, "saveButton");
    // The task can only be moved, not copied, hence std::move.
    EXPECT_TRUE(awaitTask(std::move(closed)).toBool());
    const QList<Item> items = awaitTask(ItemService::getItemsPaginated(10, QString())).items;
    // An assertion that ends the test, so that items[0] is not read from an empty list.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].name, "Kettle");
    EXPECT_EQ(items[0].sellPrice, 1250.5);
    EXPECT_EQ(items[0].purchasePrice, 0);
    EXPECT_EQ(items[0].stock, 4);
}

// A picture upload that fails after the item was written leaves an editor of that item: a
// second save updates it rather than adding it again.
TEST(ItemEditor, FailedPictureUploadInAddModeNeverDuplicatesTheItem)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    QTemporaryDir dir;
    QFile big(dir.filePath(QStringLiteral("huge.png")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // resize gives the file its length without any content being written. Only the name and the
    // size matter here, as the upload is meant to fail.
    ASSERT_TRUE(big.resize(51LL * 1024 * 1024));   // beyond the storage's object size limit
    big.close();

    Window window;
    auto *screen = new AddItemScreen;
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    type(screen, "nameField", QStringLiteral("Poster"));
    // Sets the picture directly, without the file dialog.
    screen->setPickedImageForTesting(big.fileName());
    // The first attempt writes the item and fails on the picture; the second must find the form
    // already editing that item.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Without this the second wait would be satisfied by the message left over from the first
        // attempt.
        MessageBar::clear(screen);
        click(screen, "saveButton");
        // The long limit leaves time for an upload of 51 MB to be turned down.
        WAIT_UNTIL(MessageBar::currentText(screen).startsWith("Unable to save item image: "), 120000)
            << "the bar shows: " << MessageBar::currentText(screen).toStdString();
        WAIT_UNTIL(!child<PrimaryButton>(screen, "saveButton")->isLoading(), 5000);
        // Checked after both attempts: the form changes to editing at the first failure, and its
        // title and button text change with it.
        EXPECT_TRUE(screen->isEditMode());
        EXPECT_EQ(child<QLabel>(screen, "appBarTitle")->text(), "Edit Item");
        EXPECT_EQ(child<PrimaryButton>(screen, "saveButton")->text(), "Update Item");
    }
    EXPECT_EQ(countNamed(QStringLiteral("Poster")), 1);
    // Leaving returns true: the item was written.
    QCoro::Task<QVariant> none = Navigator::push(new QWidget);
    // Takes away the blank widget just pushed over the editor. The editor itself stays on the
    // stack, so changed() can still be read from it.
    Navigator::pop(Navigator::top());
    awaitTask(std::move(none));
    EXPECT_TRUE(screen->changed());
}

TEST(ItemEditor, RemovingThePictureClearsTheStoredAddress)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item item = world.addItem(QStringLiteral("Mug"));
    // The address is written straight to the record without an upload; the form only has to find
    // that the item has one.
    awaitTask(ItemService::updateItemImageUrl(QStringLiteral("http://127.0.0.1/x/mug.png"), *item.id));
    // Read again because item was made before the address was set.
    const Item stored = *awaitTask(ItemService::getItemById(*item.id));
    ASSERT_TRUE(stored.imageUrl.has_value());

    Window window;
    auto *screen = new AddItemScreen(stored);
    QCoro::Task<QVariant> closed = Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    click(screen, "removeImageButton");
    click(screen, "saveButton");
    EXPECT_TRUE(awaitTask(std::move(closed)).toBool());
    // Asks the server again, since the form's own state would not prove that the address was
    // cleared there.
    EXPECT_FALSE(awaitTask(ItemService::getItemById(*item.id))->imageUrl.has_value());
}

TEST(AdjustStockSheet, ChecksRateChipsAndBackendRefusal)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item item = world.addItem(QStringLiteral("Rice"), 2, 100, 130);
    // Adds a second batch at another cost, so the stock of 3 consists of 2 at 100 and 1 at 120.5.
    awaitTask(ItemService::adjustStock(*item.id, 1, 120.5, "found_stock", ""));
    const Item stored = *awaitTask(ItemService::getItemById(*item.id));

    Window window;
    auto *sheet = new AdjustStockDialog(stored);
    QCoro::Task<QVariant> closed = Navigator::push(sheet);
    // The rate starts as the item's purchase price.
    EXPECT_EQ(child<QLineEdit>(sheet, "rateField")->text(), "100");
    // The chips arrive after the sheet has opened, one for each of the two costs in stock.
    WAIT_EQ(sheet->findChildren<QPushButton *>("rateChip").size(), 2, 15000);
    const QList<QPushButton *> chips = sheet->findChildren<QPushButton *>("rateChip");
    EXPECT_EQ(chips[0]->text(), "Rs 100 | 2 Piece");
    EXPECT_EQ(chips[1]->text(), "Rs 120.5 | 1 Piece");
    QTest::mouseClick(chips[1], Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>(sheet, "rateField")->text(), "120.5");

    // The first four rows are refused for what was typed. The last passes those checks and fails
    // on the stock: "1,000" is read as 1000 against the 3 there are, while reading it as 1 would
    // have saved.
    const struct {
        AdjustStockDialog::Mode mode;
        const char *quantity;
        const char *rate;
        const char *shown;
    } refusals[] = {
        {AdjustStockDialog::Mode::Increase, "", "10", "Enter a valid quantity."},
        {AdjustStockDialog::Mode::Increase, "0", "10", "Enter a valid quantity."},
        {AdjustStockDialog::Mode::Increase, "abc", "10", "Enter a valid quantity."},
        // A sign cannot be typed; a rate left unfinished is named, never read as 0.
        {AdjustStockDialog::Mode::Increase, "2", "5,", "Adjustment Rate must be a number, like 1250 or 1,250.50."},
        {AdjustStockDialog::Mode::Decrease, "1,000", "5", "Not enough remaining stock is available for this adjustment."},
    };
    for (const auto &r : refusals) {
        sheet->setMode(r.mode);
        // The first three rows expect the same message, so without clearing it the wait would pass
        // on the text of the row before.
        MessageBar::clear(sheet);
        type(sheet, "quantityField", QString::fromUtf8(r.quantity));
        type(sheet, "rateField", QString::fromUtf8(r.rate));
        click(sheet, "saveButton");
        WAIT_EQ(MessageBar::currentText(sheet), QString::fromUtf8(r.shown), 15000);
        // Cancel becomes usable again when the save has ended; the next row must not type into a
        // sheet that is still busy.
        WAIT_UNTIL(child<QPushButton>(sheet, "cancelButton")->isEnabled(), 5000);
    }
    // None of the refusals changed the stock: 2 + 1 = 3.
    EXPECT_EQ(awaitTask(ItemService::getItemById(*item.id))->stock, 3);

    // Choosing a mode resets the reason, the typed quantity stays.
    sheet->setMode(AdjustStockDialog::Mode::Increase);
    child<QComboBox>(sheet, "reasonField")->setCurrentText("Found Stock");
    // setCurrentText does not emit activated, which Qt keeps for a choice made by the user, so the
    // test emits it itself.
    emit child<QComboBox>(sheet, "reasonField")->activated(2);
    EXPECT_EQ(sheet->selectedReason(), "Found Stock");
    // The card switches to a decrease, for which "Found Stock" is dropped and the reason starts
    // again at "Physical Count".
    click(sheet, "decreaseCard");
    EXPECT_EQ(sheet->selectedReason(), "Physical Count");
    type(sheet, "quantityField", QStringLiteral("2"));
    click(sheet, "saveButton");
    // The sheet closes with the new stock, 3 - 2 = 1, and not with a plain true.
    EXPECT_EQ(awaitTask(std::move(closed)).toDouble(), 1);
    const auto history = awaitTask(ItemService::getRecentAdjustmentsForItem(*item.id));
    // The newest adjustment comes first, and the reason is stored in its lower-case form with an
    // underscore.
    EXPECT_EQ(history.first().reason, "physical_count");
    EXPECT_EQ(history.first().quantity, 2);
}

// A member whose context hides sensitive data sees quantities and the sell price, never a cost.
TEST(ItemDetail, HidesCostFiguresFromAMemberWhoMayNotSeeThem)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item item = world.addItem(QStringLiteral("Oil"), 2, 100, 150, QStringLiteral("OIL-1"));
    // Two batches of 2 give round figures to check: the value is 2 x 100 + 2 x 110 = 420, the
    // average 420 / 4 = 105 and the profit 150 - 105 = 45.
    awaitTask(ItemService::adjustStock(*item.id, 2, 110, "found_stock", ""));
    const ItemsTestWorld::Person member = ItemsTestWorld::newPerson();
    ItemsTestWorld::join(world.owner, world.businessId, member, {QStringLiteral("add_item")}, true);

    const auto shown = [&](bool asMember) {
        // Both calls pass the same item record, created by the owner, so the difference in what is
        // shown comes from who is signed in.
        world.signIn(asMember ? member : world.owner, world.businessId);
        QStringList rows;
        detailRows(item, &rows);
        return rows;
    };
    EXPECT_EQ(shown(false), (QStringList{"Current Stock=4 Piece", "Current Value=Rs. 420.00", "Avg Cost=Rs. 105.00",
                                         "Sell Price=Rs. 150.00", "Est. Profit=Rs. 45.00", "SKU=OIL-1",
                                         "2 Piece at Rs. 100.00", "2 Piece at Rs. 110.00", "batch value", "rate"}));
    // The cost rows are missing altogether, not shown blank or as 0. The batches stay, with their
    // quantity but without "at Rs.".
    EXPECT_EQ(shown(true), (QStringList{"Current Stock=4 Piece", "Sell Price=Rs. 150.00", "SKU=OIL-1", "2 Piece", "2 Piece",
                                        "no batch value", "no rate"}));

    // The list shows the member only stock and sell price too.
    Window window;
    // The last call signed the member in, so this list is opened as the member.
    auto *list = new ItemsScreen;
    Navigator::push(list);
    WAIT_UNTIL(!list->isLoading(), 15000);
    EXPECT_EQ(textsOf(list, "itemMetrics"), QStringList{"Stock 4  •  Sell Rs. 150.00"});
    RealtimeService::unsubscribeAll();
}

// An item's profit is reckoned as its invoice lines' are: a tax-inclusive price has its tax taken
// out before the cost is subtracted; a price that excludes tax, or an untaxed one, is already net.
TEST(ItemDetail, ProfitIsReckonedOnThePriceWithoutTax)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const qint64 gst5 = awaitTask(TaxService::addTaxRate(QStringLiteral("gst"), 5));
    // Each case states the same profit twice, as the list words it and as the detail screen does,
    // so the two cannot drift apart.
    struct Case {
        const char *name;
        std::optional<qint64> taxRateId;
        const char *pricingMode;
        const char *listProfit;
        const char *detailProfit;
    };
    // With 5% inside the price, 120 / 1.05 = 114.29 is net and the profit is 114.29 - 80 = 34.29.
    // In the other two cases 120 is already net, leaving 40.
    const Case cases[] = {
        {"Inclusive", gst5, "inclusive", "Profit Rs. 34.29", "Est. Profit=Rs. 34.29"},
        {"Exclusive", gst5, "exclusive", "Profit Rs. 40.00", "Est. Profit=Rs. 40.00"},
        {"Untaxed", std::nullopt, "inclusive", "Profit Rs. 40.00", "Est. Profit=Rs. 40.00"},
    };
    QList<Item> items;
    for (const Case &c : cases) {
        Item item;
        item.name = QString::fromLatin1(c.name);
        item.stock = 1;
        item.purchasePrice = 80;
        item.sellPrice = 120;
        item.taxRateId = c.taxRateId;
        item.pricingMode = QString::fromLatin1(c.pricingMode);
        item.id = awaitTask(ItemService::addItem(item));
        // Read back, so that the detail screen gets the record as the server answers it; items
        // keeps the order of cases, which the loop at the end relies on.
        items.append(*awaitTask(ItemService::getItemById(*item.id)));
    }

    Window window;
    auto *list = new ItemsScreen;
    Navigator::push(list);
    WAIT_UNTIL(!list->isLoading(), 15000);
    QStringList listed;
    // A metrics line joins its figures with the bullet; section with -1 takes the last of them,
    // the profit.
    for (const QString &line : textsOf(list, "itemMetrics"))
        listed.append(line.section(QStringLiteral("  •  "), -1));
    QStringList expected;
    for (const Case &c : cases)
        expected.append(QString::fromUtf8(c.listProfit));
    // The list does not follow the order of the cases, so both sides are sorted before they are
    // compared.
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);
    for (int i = 0; i < items.size(); ++i) {
        // Names the case in any failure reported from inside this pass, including those raised in
        // detailRows.
        SCOPED_TRACE(cases[i].name);
        QStringList rows;
        detailRows(items[i], &rows);
        EXPECT_TRUE(rows.contains(QString::fromUtf8(cases[i].detailProfit))) << rows.join(", ").toStdString();
    }
    RealtimeService::unsubscribeAll();
}

// The list writes its figures as the rest of the application does: a quantity without decimals
// when whole, a rate with the fewest, and money in the one money text with its grouping.
TEST(ItemsList, FiguresReadAsTheRestOfTheApplication)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const qint64 gst5 = awaitTask(TaxService::addTaxRate(QStringLiteral("gst"), 5));
    Item loose;
    loose.name = QStringLiteral("Loose Tea");
    loose.stock = 2.5;
    loose.purchasePrice = 80;
    loose.sellPrice = 120;
    loose.taxRateId = gst5;
    loose.pricingMode = QStringLiteral("exclusive");
    awaitTask(ItemService::addItem(loose));
    // A price of this size shows the grouping: the last three digits together and pairs before
    // them. It also shows that subtracting a cost of 80 loses nothing.
    world.addItem(QStringLiteral("Gold Coin"), 50, 80, 1000000000000);

    Window window;
    auto *list = new ItemsScreen;
    Navigator::push(list);
    WAIT_UNTIL(!list->isLoading(), 15000);
    QStringList metrics = textsOf(list, "itemMetrics");
    // Sorting puts "Stock 2.5" before "Stock 50", whatever order the list has them in.
    metrics.sort();
    EXPECT_EQ(metrics, QStringList({"Stock 2.5  •  Cost Rs. 80.00  •  Sell Rs. 120.00  •  Profit Rs. 40.00",
                                    "Stock 50  •  Cost Rs. 80.00  •  Sell Rs. 10,00,00,00,00,000.00  •  Profit "
                                    "Rs. 9,99,99,99,99,920.00"}));
    // The rate reads 5%, without trailing decimals.
    EXPECT_TRUE(textsOf(list, "itemMeta").contains(QStringLiteral("GST 5% 5%")))
        << textsOf(list, "itemMeta").join(" | ").toStdString();
    RealtimeService::unsubscribeAll();
}

// The server answers no cost to a member whose figures are hidden: what they edit and the stock
// they add must keep the item's own cost, not write the none they were shown.
TEST(ItemEdits, AHiddenMemberKeepsTheCostTheyCannotSee)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item item = world.addItem(QStringLiteral("Ghee"), 1, 100, 150);
    const ItemsTestWorld::Person member = ItemsTestWorld::newPerson();
    ItemsTestWorld::join(world.owner, world.businessId, member, {QStringLiteral("add_item")}, true);
    // The member signs in before the item is read, so seen is the record as the server gives it to
    // them, with a cost of 0 in place of 100.
    world.signIn(member, world.businessId);
    Item seen = *awaitTask(ItemService::getItemById(*item.id));
    EXPECT_EQ(seen.purchasePrice, 0);

    Window window;
    auto *editor = new AddItemScreen(seen);
    QCoro::Task<QVariant> edited = Navigator::push(editor);
    WAIT_UNTIL(!editor->isLoading(), 15000);
    // isVisibleTo asks whether the field would show if the editor did, so a window that is not on
    // screen yet cannot make this pass by accident.
    EXPECT_FALSE(child<QLineEdit>(editor, "purchasePriceField")->isVisibleTo(editor));
    // Changing the name forces a real save from a record whose cost reads 0; writing that figure
    // back would wipe out the 100.
    type(editor, "nameField", QStringLiteral("Cow Ghee"));
    click(editor, "saveButton");
    EXPECT_TRUE(awaitTask(std::move(edited)).toBool());

    // An increase with no rate typed takes the item's cost on the server.
    auto *sheet = new AdjustStockDialog(*awaitTask(ItemService::getItemById(*item.id)));
    QCoro::Task<QVariant> adjusted = Navigator::push(sheet);
    // Nothing on the sheet may give the cost away: no tile, no rate filled in beforehand and no
    // chips.
    EXPECT_EQ(sheet->findChild<QWidget *>("defaultCostTile"), nullptr);
    EXPECT_EQ(child<QLineEdit>(sheet, "rateField")->text(), "");
    EXPECT_TRUE(sheet->findChildren<QPushButton *>("rateChip").isEmpty());
    type(sheet, "quantityField", QStringLiteral("2"));
    click(sheet, "saveButton");
    // One in stock and two added make 3.
    EXPECT_EQ(awaitTask(std::move(adjusted)).toDouble(), 3);

    // Read through the admin connection, because the member's own reads hide costs. The row holds
    // the new name, the item's cost and each batch's cost in order of creation; trim_scale turns
    // 100.00 into 100.
    const auto costs = TestBackend::admin()->exec(
        "SELECT i.name || ' ' || trim_scale(i.purchase_price) || ' '"
        "       || string_agg(trim_scale(b.purchase_price)::text, ',' ORDER BY b.id)"
        "  FROM items i JOIN stock_batches b ON b.item_id = i.id WHERE i.id = $1 GROUP BY i.id",
        {QByteArray::number(*item.id)});
    EXPECT_EQ(costs.text(0, 0), "Cow Ghee 100 100,100");
}

TEST(ItemsList, CardActionsArchiveRestoreAndRefuseDeletingStock)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    // Half a piece is enough stock to take Delete off the menu, as the two lists of actions below
    // show.
    const Item kept = world.addItem(QStringLiteral("Jar"), 0.5, 20, 30);
    const Item empty = world.addItem(QStringLiteral("Lid"));
    Window window;
    auto *screen = new ItemsScreen;
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    using A = ItemsScreen::Action;
    EXPECT_EQ(screen->actionsFor(kept), (QList<A>{A::Edit, A::Archive}));
    EXPECT_EQ(screen->actionsFor(empty), (QList<A>{A::Edit, A::Archive, A::Delete}));

    // Awaited to its end, so the message and the total can be checked straight away.
    awaitTask(screen->_handleItemAction(empty, A::Archive));
    EXPECT_EQ(MessageBar::currentText(screen), "\"Lid\" archived");
    EXPECT_EQ(screen->totalCount(), 1);
    screen->_setItemViewMode(ItemsScreen::ViewMode::Archived);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    ASSERT_EQ(screen->items().size(), 1);
    EXPECT_TRUE(screen->items().first().isArchived);
    // An archived item can be restored or deleted but not edited.
    EXPECT_EQ(screen->actionsFor(screen->items().first()), (QList<A>{A::Restore, A::Delete}));
    // The record passed in was read before the archiving; the action works on the stored item all
    // the same.
    awaitTask(screen->_handleItemAction(empty, A::Restore));
    EXPECT_EQ(MessageBar::currentText(screen), "\"Lid\" restored");
    EXPECT_TRUE(screen->items().isEmpty());

    // The stock figure may read 0 while batches still hold stock: the service refuses then.
    Item stale = kept;
    // Changes this copy only. The server still holds half a piece, as it would if the list were
    // out of date.
    stale.stock = 0;
    // The action waits for an answer to its confirmation dialog and awaitTask waits for the
    // action, so the click has to come from a timer running in the meantime.
    QTimer confirm;
    QObject::connect(&confirm, &QTimer::timeout, [&] {
        // The first ticks may find no dialog, or one not shown yet, and simply try again.
        if (auto *dialog = screen->window()->findChild<QDialog *>("confirmDialog"); dialog && dialog->isVisible()) {
            EXPECT_EQ(dialog->findChild<QLabel *>("dialogText")->text(), "Are you sure you want to delete \"Jar\"?");
            dialog->findChild<QPushButton *>("confirmButton")->click();
            // Stopped after the one click, so the dialog is not answered a second time.
            confirm.stop();
        }
    });
    confirm.start(50);
    awaitTask(screen->_handleItemAction(stale, A::Delete));
    EXPECT_EQ(MessageBar::currentText(screen), ItemService::deleteWithStockMessage);
    // The refusal left the item in place.
    EXPECT_TRUE(awaitTask(ItemService::getItemById(*kept.id)).has_value());
    RealtimeService::unsubscribeAll();
}

TEST(LowStockList, ShowsWhatTheBackendReportsWithItsLabels)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    // The category and the SKU hold nothing but spaces and count as not set, which is why a single
    // SKU label is expected further down.
    Item kg;
    kg.name = QStringLiteral("Flour");
    kg.unitOfMeasure = QStringLiteral("Kg");
    kg.category = QStringLiteral("   ");
    kg.sku = QStringLiteral("  ");
    kg.stock = 2.5;
    awaitTask(ItemService::addItem(kg));
    world.addItem(QStringLiteral("Salt"), 3, 1, 2, QStringLiteral("SALT"));
    // Well stocked, so it must stay out of both the list and the count of 2.
    world.addItem(QStringLiteral("Plenty"), 50);
    Window window;
    auto *screen = new LowStockItemsScreen;
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    EXPECT_EQ(textsOf(screen, "summaryText"), QStringList{"2 item(s) are running low in stock."});
    // Flour comes before Salt, each with its own unit, and the quantity keeps a decimal only where
    // it has one.
    EXPECT_EQ(textsOf(screen, "stockLabel"), (QStringList{"Stock 2.5 Kg", "Stock 3 Piece"}));
    EXPECT_EQ(textsOf(screen, "skuLabel"), QStringList{"SKU SALT"});
    bool categoryNotSet = false;
    for (QLabel *label : screen->findChildren<QLabel *>())
        categoryNotSet |= label->text() == "Category not set";
    EXPECT_TRUE(categoryNotSet);
    RealtimeService::unsubscribeAll();
}
