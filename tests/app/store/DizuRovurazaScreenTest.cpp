// The store page against the local backend: what each tab shows of the business's store, the
// publish switches with the catalogue search, and the orders list with its search.
#include "StoreScreenWorld.h"
#include "screens/store/CatalogueTab.h"
#include "screens/store/DizuRovurazaScreen.h"
#include "screens/store/OnlineOrdersTab.h"
#include "screens/store/StoreSettingsTab.h"
#include "services/store/DizuRovurazaService.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/ToggleSwitch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

template <typename Tab>
Tab *shownTab(DizuRovurazaScreen *screen)
{
    flushDeletes();
    return qobject_cast<Tab *>(screen->tabPage());
}

TEST(DizuRovurazaScreen, TheThreeTabsShowTheStoresData)
{
    ZENTU_REQUIRE_BACKEND();
    StoreScreenWorld world;
    const Item rice = world.addItem("Basmati Rice", 12, 60, 90, "BR-RICE5");
    world.addItem("Rock Salt", 0, 10, 20, "SALT-1");
    world.prepareStorefront();
    world.publishSwitch(*rice.id, true);
    world.placeOrder("Asha Menon", "98470 12345", {{"Basmati Rice", "BR-RICE5", 90, 2}}, "now() - interval '1 hour'");
    world.placeOrder("Ravi Kumar", "", {{"Rock Salt", "SALT-1", 20, 1}});
    StoreWindow window;
    auto *screen = new DizuRovurazaScreen;
    Navigator::push(screen);

    // Catalogue: each item with its price, stock and stored switch.
    auto *catalogue = shownTab<CatalogueTab>(screen);
    ASSERT_TRUE(catalogue);
    WAIT_UNTIL(catalogue->hasLoaded(), 15000);
    flushDeletes();
    auto *riceCard = child<QWidget>(catalogue, "itemCard:" + QString::number(*rice.id));
    ASSERT_TRUE(riceCard);
    EXPECT_EQ(labelText(riceCard, "stockLine"), "Stock: 12.0 Piece");
    EXPECT_TRUE(showsText(riceCard, "Rs. 90.00"));
    EXPECT_TRUE(child<ToggleSwitch>(riceCard, "publishSwitch:" + QString::number(*rice.id))->isChecked());
    EXPECT_EQ(catalogue->shownItems().size(), 2);

    // Orders: pulled from the storefront, newest first, searched by phone and status.
    click(screen, "storeTab:Orders");
    auto *orders = shownTab<OnlineOrdersTab>(screen);
    ASSERT_TRUE(orders);
    WAIT_UNTIL(!orders->isLoading(), 20000);
    ASSERT_EQ(orders->shownOrders().size(), 2) << (orders->failure() ? orders->failure()->toStdString() : "");
    EXPECT_EQ(orders->shownOrders()[0].customerName, "Ravi Kumar");
    EXPECT_EQ(labelText(orders, "ordersTitle"), "Orders (2)");
    EXPECT_TRUE(showsText(orders, "Phone: -"));
    EXPECT_TRUE(showsText(orders, "Rs. 180.00"));
    EXPECT_EQ(labelText(orders, "statusChip"), "NEW");
    type(orders, "ordersSearch", "12345");
    EXPECT_EQ(labelText(orders, "ordersTitle"), "Orders (1)");
    ASSERT_EQ(orders->shownOrders().size(), 1);
    EXPECT_EQ(orders->shownOrders()[0].customerName, "Asha Menon");
    type(orders, "ordersSearch", "delivered");
    EXPECT_EQ(labelText(orders, "ordersNoMatch"), "No matching orders");

    // Settings: the link, the counts and the dates as stored.
    click(screen, "storeTab:Settings");
    auto *settings = shownTab<StoreSettingsTab>(screen);
    ASSERT_TRUE(settings);
    WAIT_UNTIL(!settings->isLoading(), 20000);
    const QString link = DizuRovurazaService::publicCatalogueLink(world.slug);
    EXPECT_TRUE(link.endsWith("/?slug=" + world.slug)) << link.toStdString();
    EXPECT_EQ(labelText(settings, "publicLink"), link);
    EXPECT_EQ(labelText(settings, "publishedCount"), "1");
    EXPECT_EQ(labelText(settings, "openOrdersCount"), "2");
    EXPECT_EQ(labelText(settings, "lastItemsSync"), "Last Items Sync: Never");
    EXPECT_NE(labelText(settings, "lastOrdersFetch"), "Last Orders Fetch: Never") << "the orders tab pulled";
    EXPECT_TRUE(child<ToggleSwitch>(settings, "enableSwitch")->isChecked());
    EXPECT_TRUE(child<QWidget>(settings, "themeCard:classic")->property("selected").toBool());

    click(settings, "copyLink");
    EXPECT_EQ(QApplication::clipboard()->text(), link);
    EXPECT_EQ(MessageBar::currentText(settings), "Store link copied!");
    click(settings, "whatsAppLink");
    WAIT_EQ(world.opened.size(), 1, 5000);
    EXPECT_EQ(world.opened[0].query(QUrl::FullyDecoded), "text=Check out my store: " + link);

    // A tab shown again is built afresh: its search is gone.
    click(screen, "storeTab:Orders");
    orders = shownTab<OnlineOrdersTab>(screen);
    WAIT_UNTIL(!orders->isLoading(), 20000);
    EXPECT_EQ(orders->shownOrders().size(), 2);
}

TEST(DizuRovurazaScreen, APublishSwitchSavesThenShowsTheStoredStateAndSearchFilters)
{
    ZENTU_REQUIRE_BACKEND();
    StoreScreenWorld world;
    const Item rice = world.addItem("Basmati Rice", 12, 60, 90, "BR-RICE5");
    const Item salt = world.addItem("Rock Salt", 3, 10, 20, "SALT-1");
    StoreWindow window;
    auto *screen = new DizuRovurazaScreen;
    Navigator::push(screen);
    auto *catalogue = shownTab<CatalogueTab>(screen);
    WAIT_UNTIL(catalogue->hasLoaded(), 15000);

    const QString riceSwitch = "publishSwitch:" + QString::number(*rice.id);
    EXPECT_FALSE(child<ToggleSwitch>(catalogue, riceSwitch)->isChecked()) << "no publish row: off";
    click(catalogue, riceSwitch);
    WAIT_UNTIL(world.isPublished(*rice.id), 15000);
    WAIT_UNTIL(catalogue->isPublished(*rice.id), 15000);
    flushDeletes();
    EXPECT_TRUE(child<ToggleSwitch>(catalogue, riceSwitch)->isChecked());
    click(catalogue, riceSwitch);
    WAIT_UNTIL(!catalogue->isPublished(*rice.id), 15000);
    EXPECT_FALSE(world.isPublished(*rice.id));
    EXPECT_FALSE(world.isPublished(*salt.id));

    // Search by name, SKU (containment, any case) or category; spaces alone show all.
    const struct {
        const char *query;
        QStringList names;
    } searches[] = {{"rice5", {"Basmati Rice"}}, {"SALT", {"Rock Salt"}}, {"   ", {"Rock Salt", "Basmati Rice"}}, {"zzz", {}}};
    for (const auto &search : searches) {
        SCOPED_TRACE(search.query);
        type(catalogue, "catalogueSearch", search.query);
        QStringList shown;
        for (const Item &item : catalogue->shownItems())
            shown << item.name;
        EXPECT_EQ(shown, search.names);
        EXPECT_EQ(labelText(catalogue, "catalogueNoMatch") == "No matching items", search.names.isEmpty());
    }
    click(catalogue, "catalogueSearchClear");
    EXPECT_EQ(catalogue->shownItems().size(), 2);
    EXPECT_TRUE(child<QLineEdit>(catalogue, "catalogueSearch")->text().isEmpty());
}

TEST(DizuRovurazaScreen, ABusinessWithoutItemsOrOrdersSaysSo)
{
    ZENTU_REQUIRE_BACKEND();
    StoreScreenWorld world;
    StoreWindow window;
    auto *screen = new DizuRovurazaScreen;
    Navigator::push(screen);
    auto *catalogue = shownTab<CatalogueTab>(screen);
    WAIT_UNTIL(catalogue->hasLoaded(), 15000);
    EXPECT_EQ(labelText(catalogue, "catalogueEmpty"), "No items found");
    EXPECT_FALSE(child<QWidget>(catalogue, "catalogueSearch"));

    click(screen, "storeTab:Orders");
    auto *orders = shownTab<OnlineOrdersTab>(screen);
    WAIT_UNTIL(!orders->isLoading(), 20000);
    EXPECT_FALSE(orders->failure());
    EXPECT_TRUE(showsText(orders, "No online orders yet"));
    EXPECT_FALSE(child<QWidget>(orders, "ordersSearch"));

    click(screen, "storeTab:Settings");
    auto *settings = shownTab<StoreSettingsTab>(screen);
    WAIT_UNTIL(!settings->isLoading(), 20000);
    EXPECT_EQ(labelText(settings, "publicLink"), "Not generated yet");
    EXPECT_FALSE(child<QWidget>(settings, "copyLink"));
    EXPECT_EQ(labelText(settings, "lastItemsSync"), "Last Items Sync: Never");
    EXPECT_EQ(labelText(settings, "lastOrdersFetch"), "Last Orders Fetch: Never");
}

} // namespace
