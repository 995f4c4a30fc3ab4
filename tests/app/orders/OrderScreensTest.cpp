// The order screens on the offscreen platform against the local backend: the line controls and
// saving of the editor, what the detail offers to whom, and the list as a scoped member sees it.
#include "AwaitTask.h"
#include "TestBackend.h"
#include "WidgetTest.h"
#include "items/ItemsTestWorld.h"
#include "screens/orders/CreateOrderScreen.h"
#include "screens/orders/OrderDetailScreen.h"
#include "screens/orders/OrderTexts.h"
#include "screens/orders/OrdersScreen.h"
#include "widgets/PressableCard.h"
#include "services/core/BusinessScope.h"
#include "services/orders/OrderService.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"

#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

struct Window {
    NavigatorHost host;
    Window()
    {
        host.resize(1100, 900);
        host.show();
        // The line fields act when they lose the focus: the window must hold it.
        host.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
    }
};

// Widgets a redraw removed go at the next deferred delete; a person no longer sees them.
void flushDeletes()
{
    // Widgets a redraw added are shown, and those it removed deleted, by posted events.
    settleEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString labelText(QWidget *root, const QString &name)
{
    flushDeletes();
    auto *label = child<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("(none)");
}

qint64 storeOrder(const QString &customer, double quantity, double price)
{
    SalesOrderItem line;
    line.itemName = "Rice";
    line.unitPrice = price;
    line.quantity = quantity;
    line.lineTotal = price * quantity;
    SalesOrder order;
    order.customerName = customer;
    return awaitTask(OrderService::createOrder({line}, order));
}

// Presses "Delete" in the confirmation the screen opens.
void confirm(QWidget *window)
{
    ConfirmDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        const QList<ConfirmDialog *> open = window->findChildren<ConfirmDialog *>();
        dialog = open.isEmpty() ? nullptr : open.last();
        return dialog && dialog->isVisible();
    }, 5000));
    click(dialog, "confirmButton");
}

TEST(OrderTexts, QuantitiesPricesAndTypedNumbers)
{
    EXPECT_EQ(OrderTexts::quantity(3), "3");
    EXPECT_EQ(OrderTexts::quantity(2.5), "2.5");
    EXPECT_EQ(OrderTexts::quantity(1.23456), "1.235");
    EXPECT_EQ(OrderTexts::quantity(6.735), "6.735");
    EXPECT_EQ(OrderTexts::price(10.5), "10.50");
    EXPECT_EQ(OrderTexts::price(10), "10");
    EXPECT_EQ(OrderTexts::read(" 1,500 "), 1500);
    EXPECT_FALSE(OrderTexts::read("abc").has_value());
    EXPECT_FALSE(OrderTexts::read("  ").has_value());
    EXPECT_EQ(OrderTexts::dateTime("2025-03-05T08:37:00Z"), "05/03/2025  14:07");
    EXPECT_EQ(OrderTexts::dateTime("soon"), "soon");
}

TEST(OrderEditor, LineControlsTotalsAndSaving)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item rice = world.addItem("Rice 5 kg", 20, 200, 250, "R5");
    const Item salt = world.addItem("Salt", 20, 10, 20, "S1");
    Window window;
    auto *editor = new CreateOrderScreen;
    Navigator::push(editor);
    WAIT_UNTIL(!editor->isLoading(), 15000);

    editor->_addItemToBill(rice);
    editor->_addItemToBill(rice);
    editor->_addItemToBill(salt);
    ASSERT_EQ(editor->lines().size(), 2);
    EXPECT_EQ(editor->lines()[0].quantity, 2);
    EXPECT_EQ(labelText(editor, "totalQuantity"), "3");

    // Typing into the first card's fields; a quantity of 0 is not taken, and stays shown after
    // leaving for the save to refuse rather than turning back into the old figure unseen.
    flushDeletes();
    QList<QLineEdit *> quantities = editor->findChildren<QLineEdit *>("qtyField");
    QList<QLineEdit *> prices = editor->findChildren<QLineEdit *>("priceField");
    ASSERT_EQ(quantities.size(), 2);
    quantities[0]->setFocus();
    quantities[0]->selectAll();
    QTest::keyClicks(quantities[0], "1,500");
    EXPECT_EQ(editor->lines()[0].quantity, 1500);
    quantities[0]->selectAll();
    QTest::keyClicks(quantities[0], "0");
    EXPECT_EQ(editor->lines()[0].quantity, 1500);
    prices[0]->setFocus();
    EXPECT_EQ(quantities[0]->text(), "0");
    EXPECT_EQ(editor->lines()[0].quantity, 1500);
    prices[0]->selectAll();
    QTest::keyClicks(prices[0], "10.5");
    quantities[1]->setFocus();
    EXPECT_EQ(prices[0]->text(), "10.50");
    EXPECT_EQ(labelText(editor, "orderTotal"), "Rs. 15,770.00");   // 1500 × 10.5 + 20

    // Minus never takes a quantity to zero.
    editor->_decreaseQty(1);
    EXPECT_EQ(editor->lines()[1].quantity, 1);
    editor->_removeBillItem(0);
    ASSERT_EQ(editor->lines().size(), 1);
    EXPECT_EQ(editor->lines()[0].item.name, "Salt");
    flushDeletes(); // the removed line's card, with its refused 0, goes as the event loop goes on

    click(editor, "saveOrderButton");
    EXPECT_EQ(MessageBar::currentText(editor), "Please enter customer name");
    type(editor, "customerNameField", "Meena Kirana");
    click(editor, "saveOrderButton");
    const QPointer<QWidget> editorAlive(editor);
    WAIT_UNTIL(editorAlive.isNull() || !Navigator::isMounted(editorAlive), 15000);
    const QList<SalesOrder> open = awaitTask(OrderService::searchOrders("", "open"));
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0].customerName, "Meena Kirana");
    EXPECT_DOUBLE_EQ(open[0].totalAmount, 20);

    // The owner's detail: edit, convert (not available yet) and delete.
    auto *detail = new OrderDetailScreen(*open[0].id);
    Navigator::push(detail);
    WAIT_UNTIL(!detail->isLoading(), 15000);
    EXPECT_EQ(labelText(detail, "statusTitle"), "Open Order");
    EXPECT_EQ(labelText(detail, "createdBy"), "Owner");
    EXPECT_EQ(labelText(detail, "totalItems"), "1");
    EXPECT_NE(child<QWidget>(detail, "editOrderButton"), nullptr);
    auto *convert = child<QWidget>(detail, "convertOrderButton");
    ASSERT_NE(convert, nullptr);
    EXPECT_TRUE(convert->isEnabled());
    click(detail, "deleteOrderButton");
    confirm(&window.host);
    const QPointer<QWidget> detailAlive(detail);
    WAIT_UNTIL(detailAlive.isNull() || !Navigator::isMounted(detailAlive), 15000);
    EXPECT_TRUE(awaitTask(OrderService::searchOrders("", "open")).isEmpty());
}

// The total shown is the one stored: each line to the paisa, then their sum (22.63 + 15.38,
// where the unrounded products sum to 38.00).
TEST(OrderEditor, TheTotalIsTheSumOfTheLinesToThePaisa)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item tea = world.addItem("Tea", 20, 30, 45.25, "T1");
    const Item coffee = world.addItem("Coffee", 20, 20, 30.75, "C1");
    Window window;
    auto *editor = new CreateOrderScreen;
    Navigator::push(editor);
    WAIT_UNTIL(!editor->isLoading(), 15000);
    editor->_addItemToBill(tea);
    editor->_addItemToBill(coffee);
    flushDeletes();
    QList<QLineEdit *> quantities = editor->findChildren<QLineEdit *>("qtyField");
    ASSERT_EQ(quantities.size(), 2);
    for (QLineEdit *quantity : quantities) {
        quantity->setFocus();
        quantity->selectAll();
        QTest::keyClicks(quantity, "0.5");
    }
    EXPECT_EQ(labelText(editor, "orderTotal"), "Rs. 38.01");
}

TEST(OrdersList, AScopedMemberSeesOnlyTheirOwnOpenOrdersAndNoConversion)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const ItemsTestWorld::Person member = ItemsTestWorld::newPerson();
    ItemsTestWorld::join(world.owner, world.businessId, member, {"create_order"}, true);
    storeOrder("Owner's customer", 1, 100);
    world.signIn(member, world.businessId);
    const qint64 mine = storeOrder("Member's customer", 2, 30);

    Window window;
    auto *screen = new OrdersScreen;
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    EXPECT_EQ(child<QWidget>(screen, "tab_open"), nullptr);
    ASSERT_EQ(screen->activeList().size(), 1);
    EXPECT_EQ(screen->activeList()[0].id, mine);
    EXPECT_EQ(labelText(screen, "ordersTotalValue"), "Rs. 60.00");

    auto *detail = new OrderDetailScreen(mine);
    Navigator::push(detail);
    WAIT_UNTIL(!detail->isLoading(), 15000);
    EXPECT_NE(child<QWidget>(detail, "editOrderButton"), nullptr);
    EXPECT_NE(child<QWidget>(detail, "deleteOrderButton"), nullptr);
    EXPECT_EQ(child<QWidget>(detail, "convertOrderButton"), nullptr);
}

TEST(OrdersList, ALongPressSelectsAndTheSelectionIsDeleted)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const qint64 first = storeOrder("First", 1, 10);
    const qint64 second = storeOrder("Second", 1, 20);
    storeOrder("Third", 1, 30);
    Window window;
    auto *screen = new OrdersScreen;
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading() && screen->activeList().size() == 3, 15000);
    EXPECT_EQ(labelText(screen, "ordersTotalValue"), "Rs. 60.00");

    screen->_startSelection(first);
    screen->_toggleSelection(second);
    EXPECT_EQ(labelText(screen, "selectedCount"), "2 selected");
    screen->_toggleSelection(first);
    screen->_toggleSelection(second);
    EXPECT_FALSE(screen->inSelectionMode()) << "deselecting the last order leaves selection mode";

    screen->_startSelection(first);
    screen->_toggleSelection(second);
    click(screen, "deleteSelectedButton");
    confirm(&window.host);
    WAIT_UNTIL(!screen->isLoading() && screen->activeList().size() == 1, 15000);
    EXPECT_EQ(MessageBar::currentText(screen), "2 order(s) deleted successfully");
    EXPECT_FALSE(screen->inSelectionMode());
}

// A first load that fails says so, with "Retry", instead of passing for an empty list.
TEST(OrdersList, AFailedFirstLoadIsNoEmptyList)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const FixedBusinessScope broken(QStringLiteral("not-a-business-id"), world.owner.id);
    const BusinessScope::Override override(broken);
    Window window;
    auto *screen = new OrdersScreen;
    Navigator::push(screen);
    WAIT_UNTIL(child<QWidget>(screen, "ordersError") != nullptr, 15000);
    EXPECT_EQ(child<QWidget>(screen, "ordersEmpty"), nullptr);
    EXPECT_NE(child<QWidget>(screen, "retryButton"), nullptr);
}

// A reload that fails after the lists were shown keeps them, without a message.
TEST(OrdersList, AFailedReloadKeepsTheListsShown)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    storeOrder("First", 1, 10);
    Window window;
    auto *screen = new OrdersScreen;
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading() && screen->activeList().size() == 1, 15000);
    {
        const FixedBusinessScope broken(QStringLiteral("not-a-business-id"), world.owner.id);
        const BusinessScope::Override override(broken);
        awaitTask(screen->_loadData(true));
    }
    EXPECT_FALSE(screen->isLoading());
    EXPECT_EQ(screen->activeList().size(), 1);
    // The cards of the progress page's redraw go at the next turn of the event loop.
    WAIT_EQ(screen->findChildren<QWidget *>("orderCard").size(), 1, 15000);
    EXPECT_EQ(child<QWidget>(screen, "ordersError"), nullptr);
}

} // namespace
