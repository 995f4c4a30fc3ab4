// The online order's page against the local backend: a status change reaches the storefront and
// the business's copy before the customer's message opens, a failed one opens none, and an
// accepted order becomes one invoice through the editor, once.
#include "StoreScreenWorld.h"
#include "screens/store/OnlineOrderDetailScreen.h"
#include "services/store/OnlineOrderService.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The order as the orders tab hands it over, after a pull.
OnlineOrder pulledOrder(const QString &remoteId)
{
    // The pull comes first because getOnlineOrders is the list searched next; an order just placed
    // on the storefront is looked for there by its remote id, not by its position.
    awaitTask(OnlineOrderService::syncOrdersFromSupabase());
    for (const OnlineOrder &order : awaitTask(OnlineOrderService::getOnlineOrders()))
        if (order.remoteOrderId == remoteId)
            return order;
    // ADD_FAILURE records the failure and lets the function go on, which the ASSERT macros cannot
    // do in a function that returns a value. The caller then gets a default order and keeps
    // running, so later checks may fail as well.
    ADD_FAILURE() << "order " << remoteId.toStdString() << " was not pulled";
    return {};
}

// Presses the confirmation's confirm button, checking its title.
void confirm(const QString &title)
{
    ConfirmDialog *dialog = nullptr;
    // The lambda sets `dialog` through its reference capture, so it points at the visible dialog
    // once the wait succeeds. The last one found is taken, as a second confirmation may come while
    // an earlier dialog is still a child of the host. A failed ASSERT leaves only this helper, not
    // the test that called it.
    ASSERT_TRUE(waitUntil([&] {
        const QList<ConfirmDialog *> open = Navigator::host()->findChildren<ConfirmDialog *>();
        dialog = open.isEmpty() ? nullptr : open.last();
        return dialog && dialog->isVisible();
    }, 5000));
    EXPECT_EQ(dialog->windowTitle(), title);
    click(dialog, "confirmButton");
}

OnlineOrderDetailScreen *open(const OnlineOrder &order)
{
    auto *screen = new OnlineOrderDetailScreen(order);
    Navigator::push(screen);
    // The result of the wait is dropped: after 15 seconds the page is returned even if it is still
    // loading, so a test that depends on the load has to check isLoading() itself.
    waitUntil([&] { return !screen->isLoading(); }, 15000);
    return screen;
}

TEST(OnlineOrderDetailScreen, AStatusChangeReachesBothSidesAndThenTellsTheCustomer)
{
    ZENTU_REQUIRE_BACKEND();
    // Both spellings of the phone must end as the same digits: "+91 98470-12345" loses its plus,
    // space and hyphen, while "098470 12345" has its leading 0 replaced by 91. The amount in the
    // messages is 2 x 750 = 1500.
    const struct {
        const char *name;
        const char *phone;
        QStringList buttons;    // pressed in turn
        QStringList titles;
        QString finalStatus;
        QString digits;
        QString messageStart;
    } cases[] = {
        {"accept, then deliver", "+91 98470-12345", {"acceptButton", "deliverButton"}, {"Accept Order?", "Deliver Order?"},
         "delivered", "919847012345", "Hi Asha, your order of ₹1500.00 has been *delivered*!"},
        {"reject", "098470 12345", {"rejectButton"}, {"Reject Order?"}, "rejected", "919847012345",
         "Hi Asha, we are sorry but we are unable to process your order of ₹1500.00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own world, so `opened` starts empty and the count awaited below can
        // start from 1.
        StoreScreenWorld world;
        world.prepareStorefront();
        const QString remote = world.placeOrder("Asha", c.phone, {{"Basmati Rice", "BR-RICE5", 750, 2}});
        StoreWindow window;
        OnlineOrderDetailScreen *screen = open(pulledOrder(remote));
        ASSERT_FALSE(screen->isLoading());
        EXPECT_EQ(labelText(screen, "statusText"), "NEW");
        EXPECT_EQ(labelText(screen, "bannerTotal"), "Rs. 1,500.00");
        EXPECT_EQ(labelText(screen, "lineDetail:0"), "2 Piece x Rs. 750.00");
        EXPECT_EQ(labelText(screen, "orderIdValue"), remote.left(8).toUpper());

        for (int i = 0; i < c.buttons.size(); ++i) {
            click(screen, c.buttons[i]);
            confirm(c.titles[i]);
            // One more message is expected per press: 1 after accepting, 2 after delivering.
            // Waiting for it keeps the next press from overtaking the running change, and since
            // the message comes last, the statuses below are read without a wait of their own.
            WAIT_EQ(world.opened.size(), i + 1, 15000);
        }
        EXPECT_EQ(screen->status(), c.finalStatus);
        EXPECT_EQ(world.storefrontStatus(remote), c.finalStatus);
        EXPECT_EQ(world.localStatus(remote), c.finalStatus);
        EXPECT_EQ(labelText(screen, "statusNote"), "This order has been " + c.finalStatus);
        const QUrl message = world.opened.last();
        // The slash in front of the digits makes the whole last path segment count, so a number
        // with extra leading digits would not pass.
        EXPECT_TRUE(message.path().endsWith("/" + c.digits)) << message.toString().toStdString();
        // The query is compared fully decoded, since the spaces and the rupee sign are
        // percent-encoded in the link. Only the start is fixed; what follows in the message is
        // left open.
        EXPECT_TRUE(message.query(QUrl::FullyDecoded).startsWith("text=" + c.messageStart)) << message.toString().toStdString();
        EXPECT_FALSE(child<QWidget>(screen, "convertButton"));
        Navigator::pop(screen);
    }
}

TEST(OnlineOrderDetailScreen, AFailedStatusChangeOpensNoMessage)
{
    ZENTU_REQUIRE_BACKEND();
    StoreScreenWorld world;
    world.prepareStorefront();
    const QString remote = world.placeOrder("Asha", "9847012345", {{"Basmati Rice", "BR-RICE5", 750, 2}});
    // The pull has to come before the delete below, as it creates the local copy that
    // localStatus() reads at the end.
    const OnlineOrder order = pulledOrder(remote);
    // The site has dropped the order meanwhile: the storefront side of the change finds nothing.
    StoreScreenWorld::sql("DELETE FROM catalogue_orders WHERE id = $1", {remote.toUtf8()});
    StoreWindow window;
    OnlineOrderDetailScreen *screen = open(order);

    click(screen, "acceptButton");
    confirm("Accept Order?");
    // No message opens here that could be waited for, so the error text marks the end of the
    // attempt. Only after it do the unchanged statuses prove anything.
    WAIT_UNTIL(MessageBar::currentText(screen).startsWith("Failed: "), 15000);
    EXPECT_FALSE(screen->isUpdating());
    EXPECT_EQ(screen->status(), "new");
    EXPECT_EQ(world.localStatus(remote), "new");
    EXPECT_TRUE(child<QWidget>(screen, "acceptButton"));
    // The streamed text is evaluated only when the expectation fails, so first() is not called on
    // an empty list.
    EXPECT_TRUE(world.opened.isEmpty()) << world.opened.first().toString().toStdString();

    // Cancelling the confirmation changes nothing either.
    click(screen, "rejectButton");
    ConfirmDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = Navigator::host()->findChild<ConfirmDialog *>()) && dialog->isVisible(); }, 5000));
    click(dialog, "cancelButton");
    flushDeletes();
    EXPECT_EQ(screen->status(), "new");
    EXPECT_TRUE(world.opened.isEmpty());
}

TEST(OnlineOrderDetailScreen, AnAcceptedOrderBecomesOneInvoiceOnce)
{
    ZENTU_REQUIRE_BACKEND();
    StoreScreenWorld world;
    const Item rice = world.addItem("Basmati Rice", 20, 60, 90, "BR-RICE5");
    world.addItem("Rock Salt", 20, 10, 20, "SALT-1");
    world.prepareStorefront();
    const QString remote = world.placeOrder("Asha", "9847012345",
                                            {{"Basmati Rice", "BR-RICE5", 90, 2}, {"Rock Salt", "SALT-1", 20, 3}});
    // The status is set on the storefront before the pull, so the order arrives already accepted
    // and no confirmation or customer message is involved.
    StoreScreenWorld::sql("UPDATE catalogue_orders SET order_status = 'accepted' WHERE id = $1", {remote.toUtf8()});
    const OnlineOrder order = pulledOrder(remote);
    ASSERT_EQ(order.orderStatus, "accepted");
    StoreWindow window;
    OnlineOrderDetailScreen *screen = open(order);
    EXPECT_EQ(labelText(screen, "itemsCardTitle"), "Items (2)");

    // Two presses open one editor, started from the order's lines.
    const int depth = Navigator::depth();
    auto *convert = child<QPushButton>(screen, "convertButton");
    ASSERT_TRUE(convert);
    // click() runs the connected slots directly, and the test does not return to the event loop
    // between the two presses. The second one therefore comes before the editor's arrival could
    // stop it, and the depth may still grow by only one.
    convert->click();
    convert->click();
    WAIT_UNTIL(qobject_cast<CreateInvoiceScreen *>(Navigator::top()) != nullptr, 15000);
    EXPECT_EQ(Navigator::depth(), depth + 1);
    auto *editor = qobject_cast<CreateInvoiceScreen *>(Navigator::top());
    WAIT_UNTIL(!editor->isLoading(), 20000);
    ASSERT_EQ(editor->state().billItems.size(), 2);
    EXPECT_EQ(editor->state().billItems[0].item.id, rice.id);
    EXPECT_EQ(editor->state().billItems[0].quantity, 2);
    EXPECT_EQ(editor->state().billItems[1].quantity, 3);
    // The page counts as converting for as long as the editor is open, not just while it reads the
    // order.
    EXPECT_TRUE(screen->isConverting());

    click(editor, "saveButton");
    WAIT_UNTIL(Navigator::top()->objectName().startsWith("previewOf:"), 30000);
    // The preview page carries the invoice number in its object name: "previewOf:INV-7" without
    // its first 10 characters gives "INV-7".
    const QString number = Navigator::top()->objectName().mid(QString("previewOf:").size());
    Navigator::popTop();
    WAIT_UNTIL(screen->isConverted() && !screen->isConverting(), 15000);
    EXPECT_EQ(MessageBar::currentText(screen), "Invoice " + number + " created from this order");
    EXPECT_EQ(labelText(screen, "convertedNote"), "\U0001F9FE  Converted to Invoice");
    EXPECT_FALSE(child<QWidget>(screen, "convertButton"));
    EXPECT_TRUE(child<QWidget>(screen, "deliverButton"));
    EXPECT_EQ(world.invoiceCount(), 1);

    // A page opened from the stale copy is told, and opens no editor.
    Navigator::pop(screen);
    // `order` was read before the invoice existed, so this page still offers the convert button.
    // Pressing it has to find the conversion in the stored order, not in the copy the page was
    // given.
    OnlineOrderDetailScreen *stale = open(order);
    const int staleDepth = Navigator::depth();
    click(stale, "convertButton");
    WAIT_UNTIL(stale->isConverted(), 15000);
    EXPECT_EQ(MessageBar::currentText(stale), "This order is already converted to an invoice.");
    EXPECT_EQ(Navigator::depth(), staleDepth);
    EXPECT_EQ(world.invoiceCount(), 1);
}

} // namespace
