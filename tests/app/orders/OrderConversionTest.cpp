// "Create Invoice from Order" against the local backend: the owner turns a member's order into
// exactly one invoice through the invoice editor, however often convert or save is pressed; the
// order shows completed with its invoice, and a stale second conversion is refused.
#include "AwaitTask.h"
#include "TestBackend.h"
#include "WidgetTest.h"
#include "items/ItemsTestWorld.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "screens/orders/OrderDetailScreen.h"
#include "services/invoices/InvoiceService.h"
#include "services/orders/OrderService.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"
#include "widgets/PrimaryButton.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

// Gives Navigator a visible host to push screens into. The test declares it after the world, so it
// is destroyed first, while the replaced document steps are still in place.
struct Window {
    NavigatorHost host;
    Window()
    {
        host.resize(1100, 900);
        host.show();
    }
};

// Deferred deletions are flushed before the lookup, since a label given to deleteLater can still
// be found by name until then. A missing label gives "(none)", so a polling wait can go on instead
// of reading through null.
QString labelText(QWidget *root, const QString &name)
{
    settleEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *label = child<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("(none)");
}

// Copies the item's name, SKU and price into the line as they are now. The total is plain quantity
// times price, with no tax or rounding: 2 at 90 gives 180.
SalesOrderItem itemOf(const Item &item, double quantity)
{
    SalesOrderItem line;
    line.itemId = item.id;
    line.itemName = item.name;
    line.sku = item.sku;
    line.unitPrice = item.sellPrice;
    line.quantity = quantity;
    line.lineTotal = quantity * item.sellPrice;
    return line;
}

struct ConversionWorld : ItemsTestWorld {
    CreateInvoiceScreen::DocumentSteps previous = CreateInvoiceScreen::documentSteps();
    ConversionWorld()
    {
        // The invoice is taken by value, so the coroutine owns its copy and does not depend on the
        // caller's.
        CreateInvoiceScreen::documentSteps().make = [](Invoice invoice,
                                                      QList<InvoiceLine>) -> QCoro::Task<InvoiceDocument> {
            co_return InvoiceDocument{QByteArray("%PDF-1.4"), invoice.invoiceNumber + ".pdf"};
        };
        // The page carries the invoice number in its object name, which is how the test learns
        // both that saving finished and which number was given.
        CreateInvoiceScreen::documentSteps().preview = [](const InvoiceDocument &, const QString &number) {
            auto *page = new QWidget;
            page->setObjectName(QStringLiteral("previewOf:") + number);
            return page;
        };
    }
    ~ConversionWorld() { CreateInvoiceScreen::documentSteps() = previous; }
    // The limit of 50 is well above the one invoice expected, so a duplicate would show in the
    // count.
    QList<Invoice> invoices() { return awaitTask(InvoiceService::searchInvoices(50)); }
};

} // namespace

TEST(OrderConversion, TheOwnerTurnsAMembersOrderIntoOneInvoice)
{
    ZENTU_REQUIRE_BACKEND();
    ConversionWorld world;
    const Item rice = world.addItem("Basmati Rice", 50, 60, 90, "RICE-5");
    const Item tea = world.addItem("Masala Tea", 50, 50, 120, "TEA-1");
    const ItemsTestWorld::Person member = ItemsTestWorld::newPerson();
    // The order has to be made in the member's session, so the member joins with the create_order
    // permission, signs in, and the owner signs back in before converting.
    ItemsTestWorld::join(world.owner, world.businessId, member, {"create_order"}, true);
    world.signIn(member, world.businessId);
    SalesOrder order;
    order.customerName = "Meera Stores";
    const qint64 id = awaitTask(OrderService::createOrder({itemOf(rice, 2), itemOf(tea, 1)}, order));
    // Read before the conversion and kept, as the stale editor at the end is built from this copy.
    const OrderBundle before = *awaitTask(OrderService::getOrderBundle(id));
    world.signIn(world.owner, world.businessId);

    Window window;
    auto *screen = new OrderDetailScreen(id);
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    // Taken with the order page already on the stack, so a single editor makes it exactly one
    // deeper.
    const int depth = Navigator::depth();
    auto *convert = child<PrimaryButton>(screen, "convertOrderButton");
    ASSERT_NE(convert, nullptr);
    convert->click();
    // The test waits for nothing between the presses, so the second one comes before it has seen
    // an editor open.
    convert->click();
    WAIT_UNTIL(qobject_cast<CreateInvoiceScreen *>(Navigator::top()) != nullptr, 15000);
    EXPECT_EQ(Navigator::depth(), depth + 1) << "one editor for two presses";
    auto *editor = qobject_cast<CreateInvoiceScreen *>(Navigator::top());
    WAIT_UNTIL(!editor->isLoading(), 20000);
    ASSERT_EQ(editor->state().billItems.size(), 2);
    EXPECT_EQ(editor->state().billItems[0].quantity, 2);

    auto *save = child<PrimaryButton>(editor, "saveButton");
    save->click();
    save->click();
    WAIT_UNTIL(Navigator::top()->objectName().startsWith("previewOf:"), 30000);
    // Cuts off the prefix, leaving the invoice number that the label, the message and the stored
    // order are compared with.
    const QString number = Navigator::top()->objectName().mid(QString("previewOf:").size());
    Navigator::popTop();

    WAIT_EQ(labelText(screen, "invoiceLink"), "Linked to Invoice " + number, 15000);
    EXPECT_EQ(MessageBar::currentText(screen), "Invoice " + number + " created. Order marked as completed.");
    EXPECT_EQ(child<QWidget>(screen, "convertOrderButton"), nullptr);
    const QList<Invoice> invoices = world.invoices();
    ASSERT_EQ(invoices.size(), 1);
    // Two rice at 90 and one tea at 120 make 300; a line lost or billed twice would change the
    // sum.
    EXPECT_DOUBLE_EQ(invoices[0].grandTotal, 2 * 90 + 120);
    // Read again through the service, so the check covers what was stored and not only what the
    // page shows.
    const SalesOrder after = awaitTask(OrderService::getOrderBundle(id))->order;
    EXPECT_EQ(after.status, "completed");
    EXPECT_EQ(after.invoiceId, invoices[0].id);
    EXPECT_EQ(after.invoiceNumber, number);

    // An editor opened from a stale copy of the order is refused and stores nothing.
    auto *stale = new CreateInvoiceScreen(OrderDetailScreen::invoiceArgsFor(before.order, before.items));
    Navigator::push(stale);
    // The stale copy still loads into the editor like any order; the refusal comes only when it is
    // saved.
    WAIT_UNTIL(!stale->isLoading(), 20000);
    click(stale, "saveButton");
    WAIT_UNTIL(MessageBar::currentText(stale).contains("This order has already been converted"), 15000);
    EXPECT_EQ(world.invoices().size(), 1);
}
