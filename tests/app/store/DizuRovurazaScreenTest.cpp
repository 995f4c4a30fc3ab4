// The store page against the local backend: what each tab shows of the business's store, the
// publish switches with the catalogue search, the orders list with its search, and the same
// controls driven through the accessibility interface as an assistive tool drives them.
#include "LiveChannels.h"
#include "StoreScreenWorld.h"
#include "screens/store/CatalogueTab.h"
#include "screens/store/DizuRovurazaScreen.h"
#include "screens/store/OnlineOrderDetailScreen.h"
#include "screens/store/OnlineOrdersTab.h"
#include "screens/store/StoreSettingsTab.h"
#include "services/store/StoreSettingsService.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/ToggleSwitch.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Gives the page now shown, or null when it is not a `Tab`. Pending deletions run first, so a page
// that was just replaced is gone. Fetch the pointer again after changing tabs, since the earlier
// page does not stay.
template <typename Tab>
Tab *shownTab(DizuRovurazaScreen *screen)
{
    flushDeletes();
    return qobject_cast<Tab *>(screen->tabPage());
}

// A missing widget gives a readable marker instead of a null dereference, so a failed comparison
// shows that the widget was absent and not merely unnamed.
QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *node = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return node ? node->text(QAccessible::Name) : QStringLiteral("(no widget)");
}

// Runs `action` of the widget's accessibility interface; false when it does not offer it.
bool doAction(QWidget *widget, const QString &action)
{
    QAccessibleInterface *node = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    QAccessibleActionInterface *actions = node ? node->actionInterface() : nullptr;
    // Checking the offered names first tells an action that is not offered from one that has no
    // visible effect. A true result says just that the action was invoked, so callers wait for its
    // outcome themselves.
    if (!actions || !actions->actionNames().contains(action))
        return false;
    actions->doAction(action);
    return true;
}

// The shown controls under `root` an assistive tool could not name: fields, buttons and
// switches whose accessible name is empty.
QStringList unnamedControls(QWidget *root)
{
    // Replaced widgets still waiting for deletion would otherwise be walked and reported as well.
    flushDeletes();
    QStringList unnamed;
    // Held in a std::function so that the lambda can call itself by name for the children.
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        // Returning here skips the whole subtree, so controls inside a hidden container are not
        // reported.
        if (!node || !node->isValid() || node->state().invisible)
            return;
        QObject *object = node->object();
        // A node without a QObject casts to null and is not a control, but its children are still
        // visited below.
        const bool control = qobject_cast<QAbstractButton *>(object) || qobject_cast<QLineEdit *>(object);
        // A name made of spaces alone counts as empty. Class and object name are recorded so that
        // a failure message points to the control.
        if (control && node->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QString::fromLatin1(object->metaObject()->className()) + " \"" + object->objectName() + "\"";
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(root));
    return unnamed;
}

// Joins the two stored columns into one text to compare, such as "true my-shop". In SQL, joining
// with NULL gives NULL, so coalesce puts "-" in place of a missing slug; otherwise the enabled
// flag would be lost too.
QString storefrontRow(const StoreScreenWorld &world)
{
    return StoreScreenWorld::sql("SELECT storefront_enabled || ' ' || coalesce(catalogue_slug, '-') FROM businesses "
                                 "WHERE id = $1",
                                 {world.businessId.toUtf8()});
}

// Walks through the tabs in turn against one prepared store. Later steps lean on earlier ones: the
// fetch date in Settings is set because the Orders tab was opened before it.
TEST(DizuRovurazaScreen, TheThreeTabsShowTheStoresData)
{
    ZENTU_REQUIRE_BACKEND();
    StoreScreenWorld world;
    const Item rice = world.addItem("Basmati Rice", 12, 60, 90, "BR-RICE5");
    world.addItem("Rock Salt", 0, 10, 20, "SALT-1");
    world.prepareStorefront();
    world.publishSwitch(*rice.id, true);
    // Dated an hour back so that the second order is clearly the newer one and must be listed
    // first.
    world.placeOrder("Asha Menon", "98470 12345", {{"Basmati Rice", "BR-RICE5", 90, 2}}, "now() - interval '1 hour'");
    world.placeOrder("Ravi Kumar", "", {{"Rock Salt", "SALT-1", 20, 1}});
    StoreWindow window;
    auto *screen = new DizuRovurazaScreen;
    Navigator::push(screen);

    // Catalogue: each item with its price, stock and stored switch.
    auto *catalogue = shownTab<CatalogueTab>(screen);
    ASSERT_TRUE(catalogue);
    WAIT_UNTIL(catalogue->hasLoaded(), 15000);
    // Widgets replaced during loading may still await deletion, and a lookup by object name could
    // find one of those instead of the current card.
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
    // An assertion, because the next line reads element 0. A failure also prints the tab's own
    // error text, if it has one.
    ASSERT_EQ(orders->shownOrders().size(), 2) << (orders->failure() ? orders->failure()->toStdString() : "");
    EXPECT_EQ(orders->shownOrders()[0].customerName, "Ravi Kumar");
    EXPECT_EQ(labelText(orders, "ordersTitle"), "Orders (2)");
    // The second order was placed with an empty phone, which is shown as a dash.
    EXPECT_TRUE(showsText(orders, "Phone: -"));
    // The first order's total: 2 units at 90.
    EXPECT_TRUE(showsText(orders, "Rs. 180.00"));
    EXPECT_EQ(labelText(orders, "statusChip"), "NEW");
    // The digits occur in "98470 12345" alone, as the other order has no phone.
    type(orders, "ordersSearch", "12345");
    EXPECT_EQ(labelText(orders, "ordersTitle"), "Orders (1)");
    ASSERT_EQ(orders->shownOrders().size(), 1);
    EXPECT_EQ(orders->shownOrders()[0].customerName, "Asha Menon");
    // Neither order has been delivered, so a status search for it must leave nothing.
    type(orders, "ordersSearch", "delivered");
    EXPECT_EQ(labelText(orders, "ordersNoMatch"), "No matching orders");

    // Settings: the link, the counts and the dates as stored.
    click(screen, "storeTab:Settings");
    auto *settings = shownTab<StoreSettingsTab>(screen);
    ASSERT_TRUE(settings);
    WAIT_UNTIL(!settings->isLoading(), 20000);
    const QString link = StoreSettingsService::publicCatalogueLink(world.slug);
    EXPECT_TRUE(link.endsWith("/?slug=" + world.slug)) << link.toStdString();
    EXPECT_EQ(labelText(settings, "publicLink"), link);
    // Rice was switched on and salt was not, so one item is published; neither order has moved on,
    // so two are open.
    EXPECT_EQ(labelText(settings, "publishedCount"), "1");
    EXPECT_EQ(labelText(settings, "openOrdersCount"), "2");
    // Publishing through the world's helper does not count as an items sync, so this date stays
    // unset while the orders date below has changed.
    EXPECT_EQ(labelText(settings, "lastItemsSync"), "Last Items Sync: Never");
    EXPECT_NE(labelText(settings, "lastOrdersFetch"), "Last Orders Fetch: Never") << "the orders tab pulled";
    EXPECT_TRUE(child<ToggleSwitch>(settings, "enableSwitch")->isChecked());
    EXPECT_TRUE(child<QWidget>(settings, "themeCard:classic")->property("selected").toBool());

    click(settings, "copyLink");
    EXPECT_EQ(QApplication::clipboard()->text(), link);
    EXPECT_EQ(MessageBar::currentText(settings), "Store link copied!");
    click(settings, "whatsAppLink");
    WAIT_EQ(world.opened.size(), 1, 5000);
    // Comparing the fully decoded query keeps the check independent of how spaces and the link's
    // own "?" and "=" were escaped.
    EXPECT_EQ(world.opened[0].query(QUrl::FullyDecoded), "text=Check out my store: " + link);

    // A tab shown again is built afresh: its search is gone.
    click(screen, "storeTab:Orders");
    // `orders` is assigned again because the earlier page went away when Settings opened. Finding
    // both orders shows that the "delivered" filter, which matched none, did not carry over.
    orders = shownTab<OnlineOrdersTab>(screen);
    WAIT_UNTIL(!orders->isLoading(), 20000);
    EXPECT_EQ(orders->shownOrders().size(), 2);
}

// First turns one item's switch on and off, comparing the stored row with the tab after each
// click, then runs the search over the same two items.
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
    // Two waits, because the save and the tab's update are separate steps: first the stored row
    // must change, then the tab must take over that state. The switch is read after both.
    WAIT_UNTIL(world.isPublished(*rice.id), 15000);
    WAIT_UNTIL(catalogue->isPublished(*rice.id), 15000);
    flushDeletes();
    EXPECT_TRUE(child<ToggleSwitch>(catalogue, riceSwitch)->isChecked());
    // This time the wait is on the tab alone and the stored row is checked straight after. That
    // holds only if the tab changes its state no earlier than the save is done.
    click(catalogue, riceSwitch);
    WAIT_UNTIL(!catalogue->isPublished(*rice.id), 15000);
    EXPECT_FALSE(world.isPublished(*rice.id));
    // Salt was not clicked, so neither save may have touched it.
    EXPECT_FALSE(world.isPublished(*salt.id));

    // Search by name, SKU (containment, any case) or category; spaces alone show all.
    const struct {
        const char *query;
        // The expected names are compared as a list, so their order counts too. "rice5" is found
        // through the SKU "BR-RICE5", since the name "Basmati Rice" does not contain it.
        QStringList names;
    } searches[] = {{"rice5", {"Basmati Rice"}}, {"SALT", {"Rock Salt"}}, {"   ", {"Rock Salt", "Basmati Rice"}}, {"zzz", {}}};
    for (const auto &search : searches) {
        // Adds the query to any failure in this pass of the loop, as the checks below look alike
        // for each search.
        SCOPED_TRACE(search.query);
        type(catalogue, "catalogueSearch", search.query);
        QStringList shown;
        for (const Item &item : catalogue->shownItems())
            shown << item.name;
        EXPECT_EQ(shown, search.names);
        // Checks both directions at once: the notice must be there when no name is expected and
        // must not be there otherwise.
        EXPECT_EQ(labelText(catalogue, "catalogueNoMatch") == "No matching items", search.names.isEmpty());
    }
    click(catalogue, "catalogueSearchClear");
    EXPECT_EQ(catalogue->shownItems().size(), 2);
    EXPECT_TRUE(child<QLineEdit>(catalogue, "catalogueSearch")->text().isEmpty());
}

// Nothing here reloads the tab by hand. The second item is added behind its back, and the count
// must go from 1 to 2 through the realtime channel.
TEST(DizuRovurazaScreen, TheCatalogueShowsItemsAddedElsewhere)
{
    ZENTU_REQUIRE_BACKEND();
    StoreScreenWorld world;
    world.addItem("Basmati Rice", 12, 60, 90, "BR-RICE5");
    StoreWindow window;
    auto *screen = new DizuRovurazaScreen;
    Navigator::push(screen);
    auto *catalogue = shownTab<CatalogueTab>(screen);
    WAIT_UNTIL(catalogue->hasLoaded(), 15000);
    EXPECT_EQ(catalogue->shownItems().size(), 1);
    // The channel has to be joined before the item is added, since a change made earlier might not
    // be delivered and the wait below would then run out.
    ASSERT_TRUE(channelsJoined(1)) << "the items channel was never joined";

    const Item salt = world.addItem("Rock Salt", 3, 10, 20, "SALT-1");
    WAIT_EQ(catalogue->shownItems().size(), 2, 20000);
    flushDeletes();
    EXPECT_TRUE(child<QWidget>(catalogue, "itemCard:" + QString::number(*salt.id)));
    EXPECT_FALSE(catalogue->failure());
}

// An untouched business, without items, orders or a prepared storefront. Besides the notices, it
// checks that controls with nothing to act on are absent: the search fields and the copy button.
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
    // Checked before the notice, so that an empty list caused by a failed fetch does not pass for
    // a business without orders.
    EXPECT_FALSE(orders->failure());
    EXPECT_TRUE(showsText(orders, "No online orders yet"));
    EXPECT_FALSE(child<QWidget>(orders, "ordersSearch"));

    click(screen, "storeTab:Settings");
    auto *settings = shownTab<StoreSettingsTab>(screen);
    WAIT_UNTIL(!settings->isLoading(), 20000);
    EXPECT_EQ(labelText(settings, "publicLink"), "Not generated yet");
    EXPECT_FALSE(child<QWidget>(settings, "copyLink"));
    EXPECT_EQ(labelText(settings, "lastItemsSync"), "Last Items Sync: Never");
    // The Orders tab was opened in this test too, yet the date stays unset. In the test with a
    // prepared storefront the same visit changes it.
    EXPECT_EQ(labelText(settings, "lastOrdersFetch"), "Last Orders Fetch: Never");
}

// Drives the tabs and switches through accessibility actions instead of clicks and, on each tab,
// looks for controls left without a name. The store starts without a storefront, so turning it on
// must also create the slug and the public link.
TEST(DizuRovurazaScreen, AnAssistiveToolNamesAndWorksTheTabsSwitchesAndSearch)
{
    ZENTU_REQUIRE_BACKEND();
    StoreScreenWorld world;
    const Item rice = world.addItem("Basmati Rice", 12, 60, 90, "BR-RICE5");
    // An order pulled before; the storefront itself is not readied yet.
    StoreScreenWorld::sql("INSERT INTO online_orders (business_id, remote_order_id, customer_name, grand_total) "
                          "VALUES ($1, 'earlier-1', 'Asha Menon', 90)",
                          {world.businessId.toUtf8()});
    StoreWindow window;
    auto *screen = new DizuRovurazaScreen;
    Navigator::push(screen);
    auto *catalogue = shownTab<CatalogueTab>(screen);
    WAIT_UNTIL(catalogue->hasLoaded(), 15000);
    flushDeletes();

    // The catalogue's search and each publish switch say what they are.
    EXPECT_EQ(accessibleName(child<QWidget>(catalogue, "catalogueSearch")), "Search items");
    const QString riceSwitch = "publishSwitch:" + QString::number(*rice.id);
    EXPECT_EQ(accessibleName(child<QWidget>(catalogue, riceSwitch)), "Publish Basmati Rice");
    EXPECT_EQ(unnamedControls(screen).join(", ").toStdString(), "") << "catalogue tab";

    // Its toggle publishes, as a click does; the switch then shows the stored state.
    ASSERT_TRUE(doAction(child<QWidget>(catalogue, riceSwitch), QAccessibleActionInterface::toggleAction()));
    WAIT_UNTIL(world.isPublished(*rice.id), 15000);
    WAIT_UNTIL(catalogue->isPublished(*rice.id), 15000);
    flushDeletes();
    EXPECT_TRUE(child<ToggleSwitch>(catalogue, riceSwitch)->isChecked());

    // The tabs open through their toggle; toggling the shown one again leaves it as it is.
    ASSERT_TRUE(doAction(child<QWidget>(screen, "storeTab:Orders"), QAccessibleActionInterface::toggleAction()));
    // The action only starts the change, so the test waits for the tab before looking for its
    // page.
    WAIT_EQ(screen->tab(), DizuRovurazaScreen::Tab::Orders, 5000);
    auto *orders = shownTab<OnlineOrdersTab>(screen);
    ASSERT_TRUE(orders);
    ASSERT_TRUE(doAction(child<QWidget>(screen, "storeTab:Orders"), QAccessibleActionInterface::toggleAction()));
    // Lets pending events run, so that a page wrongly rebuilt by the second toggle would have been
    // replaced before the pointers are compared.
    settleEvents();
    EXPECT_EQ(shownTab<OnlineOrdersTab>(screen), orders);
    EXPECT_TRUE(child<QAbstractButton>(screen, "storeTab:Orders")->isChecked());
    WAIT_UNTIL(!orders->isLoading(), 20000);
    flushDeletes();
    // The search field is there because an order row was inserted beforehand; without orders this
    // tab shows no search.
    EXPECT_EQ(accessibleName(child<QWidget>(orders, "ordersSearch")), "Search by name, phone, status");
    EXPECT_EQ(unnamedControls(screen).join(", ").toStdString(), "") << "orders tab";

    // The store switch: named, and turned on by its toggle alone, storefront and all: the
    // public link is there without any further press.
    ASSERT_TRUE(doAction(child<QWidget>(screen, "storeTab:Settings"), QAccessibleActionInterface::toggleAction()));
    auto *settings = shownTab<StoreSettingsTab>(screen);
    ASSERT_TRUE(settings);
    WAIT_UNTIL(!settings->isLoading(), 20000);
    flushDeletes();
    EXPECT_EQ(labelText(settings, "publicLink"), "Not generated yet");
    auto *enable = child<ToggleSwitch>(settings, "enableSwitch");
    EXPECT_EQ(accessibleName(enable), "Enable DizuRovuraza");
    EXPECT_EQ(unnamedControls(screen).join(", ").toStdString(), "") << "settings tab";
    ASSERT_TRUE(doAction(enable, QAccessibleActionInterface::toggleAction()));
    // The settings are checked for presence first, as they may be missing while the tab reloads.
    WAIT_UNTIL(settings->settings() && settings->settings()->miniCommerceEnabled, 20000);
    flushDeletes();
    // The switch is looked up again instead of using `enable`, whose widget may have been replaced
    // when the stored state came in.
    EXPECT_TRUE(child<ToggleSwitch>(settings, "enableSwitch")->isChecked());
    const QString slug = settings->settings()->catalogueSlug.value_or(QString());
    ASSERT_FALSE(slug.isEmpty()) << "turning the store on readied its storefront";
    // The stored row must agree with the tab: enabled, and with the very slug the tab shows.
    EXPECT_EQ(storefrontRow(world), "true " + slug);
    EXPECT_EQ(labelText(settings, "publicLink"), StoreSettingsService::publicCatalogueLink(slug));

    // And off again: the storefront stops taking orders.
    ASSERT_TRUE(doAction(child<QWidget>(settings, "enableSwitch"), QAccessibleActionInterface::toggleAction()));
    WAIT_UNTIL(!settings->settings()->miniCommerceEnabled, 20000);
    // Turning the store off clears the flag but keeps the slug, so the public link's address
    // survives being switched off.
    EXPECT_EQ(storefrontRow(world), "false " + slug);
}

TEST(DizuRovurazaScreen, OrderTimesReadInIndiaTimeAsTheAppWritesDates)
{
    ZENTU_REQUIRE_BACKEND();
    StoreScreenWorld world;
    world.prepareStorefront();
    // The last argument is an SQL expression, which is why this fixed time carries its own quotes.
    // It is given in UTC, offset +00:00.
    world.placeOrder("Asha Menon", "98470 12345", {{"Basmati Rice", "BR-RICE5", 90, 1}},
                     "'2026-12-17T15:00:17.550639+00:00'");
    StoreWindow window;
    auto *screen = new DizuRovurazaScreen;
    Navigator::push(screen);
    click(screen, "storeTab:Orders");
    auto *orders = shownTab<OnlineOrdersTab>(screen);
    WAIT_UNTIL(!orders->isLoading(), 20000);
    // India time is 5 hours 30 minutes ahead of UTC: 15:00:17 becomes 20:30:17 on the same day,
    // and the seconds are dropped.
    EXPECT_EQ(labelText(orders, "orderCreated"), "Created: 17/12/2026  20:30");
    ASSERT_EQ(orders->shownOrders().size(), 1);

    // The order's page: the same time, and the fetch time in the same form.
    click(orders, "orderCard:" + QString::number(orders->shownOrders()[0].id.value_or(0)));
    OnlineOrderDetailScreen *detail = nullptr;
    // The condition also assigns `detail`. Until the order's page is on top the cast gives null,
    // and && then stops before isLoading is called on it.
    WAIT_UNTIL((detail = qobject_cast<OnlineOrderDetailScreen *>(Navigator::top())) && !detail->isLoading(), 15000);
    EXPECT_EQ(labelText(detail, "createdValue"), "17/12/2026  20:30");
    // The fetch time depends on when the test runs, so its form is checked and not its value: day,
    // month and year, two spaces, hours and minutes.
    const QRegularExpression dateAndTime("^\\d\\d/\\d\\d/\\d{4}  \\d\\d:\\d\\d$");
    EXPECT_TRUE(dateAndTime.match(labelText(detail, "fetchedValue")).hasMatch()) << labelText(detail, "fetchedValue").toStdString();
    Navigator::popTop();
    // The store page must be on top again before one of its tabs is clicked.
    WAIT_UNTIL(Navigator::top() == screen, 5000);

    click(screen, "storeTab:Settings");
    auto *settings = shownTab<StoreSettingsTab>(screen);
    WAIT_UNTIL(!settings->isLoading(), 20000);
    // The anchors make the whole label match, so "Last Orders Fetch: Never" fails here.
    const QRegularExpression indiaTime("^Last Orders Fetch: \\d\\d/\\d\\d/\\d{4}  \\d\\d:\\d\\d$");
    EXPECT_TRUE(indiaTime.match(labelText(settings, "lastOrdersFetch")).hasMatch())
        << labelText(settings, "lastOrdersFetch").toStdString();
}

} // namespace
