// A small shop's orders and collections, written through the services the way the screens write
// them, with every figure the screens show compared to the paisa against figures worked out by
// hand: a sales order edited and turned into an invoice, an order from the online store accepted
// and invoiced, and an invoice's money collected by a team member in parts. Stock moves once,
// when the invoice is saved; orders that are cancelled, rejected or delivered, and payments that
// are refused, leave every figure as it was.
#include "PgConnection.h"
#include "SmallShop.h"
#include "TaskFailure.h"
#include "TestBackend.h"
#include "items/ItemsTestWorld.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "screens/invoices/InvoiceEditorCatalogue.h"
#include "screens/invoices/InvoiceEditorState.h"
#include "screens/orders/OrderDetailScreen.h"
#include "services/business/TaxService.h"
#include "services/invoices/InvoiceService.h"
#include "services/items/ItemService.h"
#include "services/orders/OrderService.h"
#include "services/store/CataloguePublishingService.h"
#include "services/store/OnlineOrderService.h"
#include "services/store/StoreSettingsService.h"
#include "store/SiteOrders.h"

#include <gtest/gtest.h>

namespace {

using namespace SmallShop;

void expectRefused(const QString &failure, const QString &expected)
{
    EXPECT_TRUE(failure.contains(expected)) << failure.toStdString() << "\n  expected: " << expected.toStdString();
}

// The shop of the shop's own state with its tax switch on, and two items with opening stock:
// rice at 150 before 5% GST (cost 100) and soap at 118 with 18% GST in it (cost 50).
struct TaxedShop {
    ItemsTestWorld world;
    Item rice, soap;
    QDateTime from = QDateTime::currentDateTimeUtc().addSecs(-60);

    TaxedShop()
    {
        TestBackend::admin()->exec("UPDATE business_profiles SET tax_system_enabled = true, state = $2 WHERE business_id = $1",
                                   {world.businessId.toUtf8(), home.toUtf8()});
        rice = taxedItem("Rice", "RICE", 100, 150, 5, "exclusive");
        soap = taxedItem("Soap", "SOAP", 50, 118, 18, "inclusive");
    }

    Item taxedItem(const QString &name, const QString &sku, double cost, double price, double rate, const QString &mode)
    {
        Item item = world.addItem(name, 20, cost, price, sku);
        item.taxRateId = awaitTask(TaxService::addTaxRate(QStringLiteral("gst"), rate));
        item.pricingMode = mode;
        awaitTask(ItemService::updateItem(item));
        return item;
    }
};

// The invoice editor opened from a document, as it loads and fills itself: the items and
// customers the document names, the tax setup, then the prefill.
InvoiceEditorState editorFor(const CreateInvoiceArgs &args)
{
    InvoiceEditorState state;
    const InvoiceEditorCatalogue::Known known = awaitTask(InvoiceEditorCatalogue::read(args, std::nullopt));
    state.knownItems = known.items;
    state.knownCustomers = known.customers;
    state.applyTaxSetup(true, home, awaitTask(TaxService::getTaxRates()));
    if (args.salesOrder) {
        EXPECT_TRUE(state.prefillFromSalesOrder(*args.salesOrder, args.salesOrderItems).isEmpty());
    }
    if (args.onlineOrder) {
        EXPECT_TRUE(state.prefillFromOnlineOrder(*args.onlineOrder, args.onlineOrderItems).isEmpty());
    }
    state.setInvoiceType(QStringLiteral("gst_invoice"));
    return state;
}

// What the editor's save sends for the form as it stands.
QCoro::Task<QJsonObject> save(const InvoiceEditorState &state, const InvoiceSourceIds &source)
{
    const InvoiceTotals totals = state.totals();
    const PaymentSnapshot snapshot = state.paymentSnapshot(totals.grandTotal);
    std::optional<double> paid;
    std::optional<QString> mode;
    if (state.paymentMode == QLatin1String("credit")) {
        paid = snapshot.paidAmount;
        if (snapshot.paidAmount > 0)
            mode = state.collectedVia;
    }
    return InvoiceService::createInvoice(state.header(totals, snapshot, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)),
                                         state.lineSnapshots(), paid, mode, source);
}

SalesOrderItem ordered(const Item &item, double quantity, double price)
{
    SalesOrderItem line;
    line.itemId = item.id;
    line.itemName = item.name;
    line.sku = item.sku;
    line.unitPrice = price;
    line.quantity = quantity;
    line.lineTotal = price * quantity;
    return line;
}

// A shopper from Kerala placing an order on the public site.
QString placeStoreOrder(const QString &storeId, const QString &customer, const QList<QPair<QString, double>> &lines)
{
    return placeSiteOrder({.storeId = storeId, .customer = customer, .phone = "98470 11223",
                           .address = "12 MG Road, Kochi", .note = "State: Kerala | ring twice", .lines = lines});
}

} // namespace

TEST(ShopOrders, AnEditedSalesOrderBecomesOneInvoiceOfItsFiguresAndOnlyThenMovesStock)
{
    ZENTU_REQUIRE_BACKEND();
    TaxedShop shop;
    const Customer near = addCustomer(QStringLiteral("Asha Traders"), home);
    const Books opened = books({near}, shop.from);

    // Ordered 4 rice at 150 and 2 soap at 118 (836), then changed to 6 rice at 145 and 3 soap
    // (1,224); another order for 5 soap is cancelled.
    SalesOrder order;
    order.customerId = near.id;
    order.customerName = near.name;
    order.customerState = near.state;
    const qint64 orderId =
        awaitTask(OrderService::createOrder({ordered(shop.rice, 4, 150), ordered(shop.soap, 2, 118)}, order));
    EXPECT_EQ(paise(awaitTask(OrderService::getOrderById(orderId))->totalAmount), 83600);
    const SalesOrder stored = *awaitTask(OrderService::getOrderById(orderId));
    awaitTask(OrderService::updateOrder({ordered(shop.rice, 6, 145), ordered(shop.soap, 3, 118)}, stored, orderId));
    const qint64 cancelled = awaitTask(OrderService::createOrder({ordered(shop.soap, 5, 118)}, order));
    awaitTask(OrderService::deleteOrder(cancelled));
    EXPECT_FALSE(awaitTask(OrderService::getOrderById(cancelled)).has_value());
    {
        SCOPED_TRACE("orders written, edited and cancelled");
        expectMoved(opened, books({near}, shop.from), {});
    }

    // "Create Invoice from Order": on credit, 500 collected in cash. Rice 870 before tax takes
    // 43.50 of tax; soap's 354 holds 54. Stock: 6 rice at 100 and 3 soap at 50.
    const OrderBundle bundle = *awaitTask(OrderService::getOrderBundle(orderId));
    EXPECT_EQ(paise(bundle.order.totalAmount), 122400);
    const CreateInvoiceArgs args = OrderDetailScreen::invoiceArgsFor(bundle.order, bundle.items);
    InvoiceEditorState editor = editorFor(args);
    ASSERT_TRUE(editor.selectedCustomer.has_value());
    editor.setPaymentMode(QStringLiteral("credit"), QDate::currentDate());
    editor.collectedAmount = QStringLiteral("500.00");
    editor.collectedVia = QStringLiteral("cash");
    const QJsonObject created = awaitTask(save(editor, {.orderId = orderId}));
    const qint64 invoiceId = created.value("invoice_id").toInteger();
    const QString number = created.value("invoice_number").toString();
    ASSERT_GT(invoiceId, 0);
    awaitTask(OrderService::completeOrder(invoiceId, number, orderId)); // as the order detail does after the editor

    expectInvoice(invoiceId, 126750, 9750, 75000);
    const QList<InvoiceLine> lines = awaitTask(InvoiceService::getInvoiceLines(invoiceId));
    ASSERT_EQ(lines.size(), bundle.items.size());
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].itemId, bundle.items[i].itemId);
        EXPECT_EQ(lines[i].quantity, bundle.items[i].quantity);
        EXPECT_EQ(paise(lines[i].sellPriceSnapshot), paise(bundle.items[i].unitPrice));
    }
    const SalesOrder completed = *awaitTask(OrderService::getOrderById(orderId));
    EXPECT_EQ(completed.status, SalesOrderStatus::completed);
    EXPECT_EQ(completed.invoiceId, invoiceId);
    EXPECT_EQ(completed.invoiceNumber, number);
    const Books invoiced = books({near}, shop.from);
    {
        SCOPED_TRACE("the order invoiced");
        expectMoved(opened, invoiced,
                    {{"stock:Rice", -6000}, {"stock:Soap", -3000}, {"stockValue", -75000},
                     {"ledger:cash", 50000}, {"ledger:receivable", 76750},
                     {"ledger:output_cgst_payable", 2175 + 2700}, {"ledger:output_sgst_payable", 2175 + 2700},
                     {"sales:Asha Traders", 126750}, {"received:Asha Traders", 50000}, {"due:Asha Traders", 76750},
                     {"unpaid", 76750}, {"dashboard:sales", 126750}, {"dashboard:profit", 42000},
                     {"dashboard:receivable", 76750}, {"dashboard:netWorth", 42000}, {"report:cash", 50000},
                     {"report:receivable", 76750}, {"report:outputTax", 9750}, {"report:stockValue", -75000},
                     {"report:netWorth", 42000}, {"period:revenue", 117000}, {"period:taxCollected", 9750},
                     {"period:cogs", 75000}, {"period:grossProfit", 42000}});
    }

    // A second invoice from the same order, and an edit of the completed order, are refused.
    expectRefused(failureOf(save(editor, {.orderId = orderId})), "This order has already been converted to an invoice");
    expectRefused(failureOf(OrderService::updateOrder({ordered(shop.rice, 1, 150)}, completed, orderId)), "Order not found");
    {
        SCOPED_TRACE("a second conversion refused");
        expectMoved(invoiced, books({near}, shop.from), {});
    }

    // Deleting the invoice undoes it all and frees the order for another.
    awaitTask(InvoiceService::deleteInvoice(invoiceId));
    EXPECT_TRUE(awaitTask(OrderService::getOrderById(orderId))->isOpen());
    SCOPED_TRACE("the invoice deleted");
    expectMoved(opened, books({near}, shop.from), {});
}

TEST(ShopOrders, AStoreOrderAcceptedAndInvoicedChargesWhatTheShopperSawAndMovesStockOnce)
{
    ZENTU_REQUIRE_BACKEND();
    TaxedShop shop;
    awaitTask(StoreSettingsService::setDizuRovurazaEnabled(true));
    const QString storeId = awaitTask(StoreSettingsService::ensureRemoteBusiness());
    QMap<QString, QString> published;
    for (const Item &item : {shop.rice, shop.soap}) {
        awaitTask(CataloguePublishingService::setItemPublished(true, *item.id));
        published.insert(item.name, awaitTask(CataloguePublishingService::getPublishMap()).value(*item.id).remoteItemId.value_or(""));
    }
    // The storefront shows what the invoice will charge: rice 150 and its 5% is 157.50.
    QMap<QString, qint64> shownPrice;
    for (const RemoteCatalogueItem &row : awaitTask(CataloguePublishingService::getRemotePublishedCatalogueItems()))
        shownPrice.insert(row.itemName, paise(row.sellPrice));
    EXPECT_EQ(shownPrice, (QMap<QString, qint64>{{"Rice", 15750}, {"Soap", 11800}}));
    const Books opened = books({}, shop.from);

    // 4 rice and 2 soap: 630 + 236 = 866. Another shopper's order is rejected.
    const QString remoteId = placeStoreOrder(storeId, "Meera", {{published["Rice"], 4}, {published["Soap"], 2}});
    const QString rejectedId = placeStoreOrder(storeId, "Ravi", {{published["Soap"], 1}});
    awaitTask(OnlineOrderService::syncOrdersFromSupabase());
    std::optional<OnlineOrder> order, rejected;
    for (const OnlineOrder &pulled : awaitTask(OnlineOrderService::getOnlineOrders())) {
        if (pulled.remoteOrderId == remoteId)
            order = pulled;
        if (pulled.remoteOrderId == rejectedId)
            rejected = pulled;
    }
    ASSERT_TRUE(order && rejected);
    EXPECT_EQ(paise(order->grandTotal), 86600);
    awaitTask(OnlineOrderService::updateOrderStatus(*order->id, "accepted", remoteId));
    awaitTask(OnlineOrderService::updateOrderStatus(*rejected->id, "rejected", rejectedId));
    {
        SCOPED_TRACE("orders placed, pulled, accepted and rejected");
        expectMoved(opened, books({}, shop.from), {});
    }

    // Converted as the order detail does, paid in cash. The note's Kerala makes it IGST: the
    // 630 of rice holds 30 of tax, the 236 of soap 36. Stock: 4 rice at 100, 2 soap at 50.
    CreateInvoiceArgs args;
    args.onlineOrder = order->invoiceSource();
    for (const OnlineOrderItem &line : awaitTask(OnlineOrderService::getOnlineOrderItems(*order->id)))
        args.onlineOrderItems.append(line.invoiceSource());
    const InvoiceEditorState editor = editorFor(args);
    EXPECT_EQ(editor.customerState, "Kerala");
    const qint64 invoiceId = awaitTask(save(editor, {.onlineOrderId = order->id})).value("invoice_id").toInteger();
    ASSERT_GT(invoiceId, 0);
    // The detail marks it too: the save claimed it for this very invoice already, another is refused.
    awaitTask(OnlineOrderService::markOrderAsConverted(invoiceId, *order->id));
    EXPECT_THROW(awaitTask(OnlineOrderService::markOrderAsConverted(invoiceId + 1, *order->id)),
                 OnlineOrderAlreadyConvertedException);
    EXPECT_EQ(awaitTask(OnlineOrderService::getOnlineOrderById(*order->id))->localInvoiceId, invoiceId);
    expectInvoice(invoiceId, 86600, 6600, 50000);
    const Books invoiced = books({}, shop.from);
    {
        SCOPED_TRACE("the store order invoiced");
        expectMoved(opened, invoiced,
                    {{"stock:Rice", -4000}, {"stock:Soap", -2000}, {"stockValue", -50000}, {"ledger:cash", 86600},
                     {"ledger:output_igst_payable", 6600}, {"dashboard:sales", 86600}, {"dashboard:profit", 30000},
                     {"dashboard:netWorth", 30000}, {"report:cash", 86600}, {"report:outputTax", 6600},
                     {"report:stockValue", -50000}, {"report:netWorth", 30000}, {"period:revenue", 80000},
                     {"period:taxCollected", 6600}, {"period:cogs", 50000}, {"period:grossProfit", 30000}});
    }
    // The storefront follows the stock the sale left.
    for (const RemoteCatalogueItem &row : awaitTask(CataloguePublishingService::getRemotePublishedCatalogueItems()))
        EXPECT_EQ(row.stockValue, row.itemName == "Rice" ? 16 : 18) << row.itemName.toStdString();

    // Delivered, and a second conversion refused: nothing moves again.
    awaitTask(OnlineOrderService::updateOrderStatus(*order->id, "delivered", remoteId));
    awaitTask(OnlineOrderService::syncOrdersFromSupabase());
    expectRefused(failureOf(save(editor, {.onlineOrderId = order->id})), "was already converted to an invoice");
    SCOPED_TRACE("delivered, pulled again, converted again");
    expectMoved(invoiced, books({}, shop.from), {});
}

TEST(ShopOrders, AMemberCollectsAnInvoiceInPartsAndEveryRefusedPaymentChangesNothing)
{
    ZENTU_REQUIRE_BACKEND();
    TaxedShop shop;
    const Customer near = addCustomer(QStringLiteral("Asha Traders"), home);
    // 8 rice at 125 before tax, on credit: 1,050 owed.
    auto sellRice = [&] {
        InvoiceEditorState editor;
        editor.knownItems = {shop.rice};
        editor.applyTaxSetup(true, home, awaitTask(TaxService::getTaxRates()));
        editor.setInvoiceType(QStringLiteral("gst_invoice"));
        editor.selectCustomer(near, QDate::currentDate());
        editor.setPaymentMode(QStringLiteral("credit"), QDate::currentDate());
        editor.collectedAmount = QStringLiteral("0");
        editor.addItem(shop.rice);
        editor.billItems[0].quantity = 8;
        editor.billItems[0].price = 125;
        return awaitTask(save(editor, {})).value("invoice_id").toInteger();
    };
    const qint64 invoiceId = sellRice();
    const qint64 deletedId = sellRice();
    awaitTask(InvoiceService::deleteInvoice(deletedId));
    const ItemsTestWorld::Person member = ItemsTestWorld::newPerson();
    ItemsTestWorld::join(shop.world.owner, shop.world.businessId, member,
                         {"receive_payment", "view_assigned_collections"}, true);
    awaitTask(InvoiceService::assignInvoiceCollection(invoiceId, member.id, "Collect on Friday"));
    const Books opened = books({near}, shop.from);

    // The member collects 400 in cash, then the 650 left into the bank; what is more than is
    // due, nothing, or on an invoice that is gone is refused.
    shop.world.signIn(member, shop.world.businessId);
    const QList<AssignedInvoiceCollection> assigned = awaitTask(InvoiceService::searchAssignedUnpaidInvoices(""));
    ASSERT_EQ(assigned.size(), 1);
    EXPECT_EQ(paise(assigned[0].invoice.dueAmount), 105000);
    const struct {
        double amount;
        const char *mode;
        qint64 invoice;
        QString refusal; // empty: taken
        qint64 dueAfter;
    } payments[] = {
        {1050.01, "cash", invoiceId, "Amount cannot be greater than due amount (Rs. 1,050.00)", 105000},
        {0, "cash", invoiceId, "Please enter a valid payment amount", 105000},
        {400, "cash", invoiceId, {}, 65000},
        {650.006, "bank", invoiceId, "Amount cannot be greater than due amount (Rs. 650.00)", 65000},
        {100, "cash", deletedId, "Invoice not found", 65000},
        {650, "bank", invoiceId, {}, 0},
        {1, "cash", invoiceId, "This invoice is already fully paid", 0},
    };
    for (const auto &payment : payments) {
        SCOPED_TRACE(QString::number(payment.amount).toStdString() + " on " + QString::number(payment.invoice).toStdString());
        QCoro::Task<QJsonObject> paying = InvoiceService::receiveInvoicePayment(payment.invoice, payment.amount, payment.mode, "");
        if (payment.refusal.isEmpty())
            awaitTask(std::move(paying));
        else
            expectRefused(failureOf(std::move(paying)), payment.refusal);
        const std::optional<InvoicePaymentBundle> bundle = awaitTask(InvoiceService::getCollectableInvoiceBundle(invoiceId));
        ASSERT_TRUE(bundle.has_value());
        EXPECT_EQ(paise(bundle->invoice.dueAmount), payment.dueAfter);
        EXPECT_EQ(paise(awaitTask(InvoiceService::getUnpaidInvoiceStats("mine")).totalDue), payment.dueAfter);
    }
    EXPECT_TRUE(awaitTask(InvoiceService::searchAssignedUnpaidInvoices("")).isEmpty());

    // The owner sees the member's 1,050 waiting, 400 in cash and 650 in the bank, and takes it over.
    shop.world.signIn(shop.world.owner, shop.world.businessId);
    const QList<CollectionHandoverSummary> waiting = awaitTask(InvoiceService::getPendingCollectionSummaries());
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(paise(waiting[0].totalAmount), 105000);
    EXPECT_EQ(paise(waiting[0].cashAmount), 40000);
    EXPECT_EQ(paise(waiting[0].bankAmount), 65000);
    EXPECT_EQ(waiting[0].paymentCount, 2);
    const QList<CollectionHandoverDetail> detail = awaitTask(InvoiceService::getPendingCollectionBreakdown(member.id));
    ASSERT_EQ(detail.size(), 1);
    EXPECT_EQ(paise(detail[0].collectedAmount), 105000);
    EXPECT_EQ(paise(detail[0].remainingAmount), 0);
    EXPECT_EQ(paise(detail[0].expectedAmount), 105000);
    EXPECT_EQ(paise(detail[0].cashAmount), 40000);
    EXPECT_EQ(paise(detail[0].bankAmount), 65000);
    EXPECT_EQ(detail[0].receiptCount, 2);
    // Rebuilt from the receipts, for a backend without the breakdown function: the same.
    EXPECT_EQ(awaitTask(InvoiceService::_getPendingCollectionBreakdownFallback(shop.world.businessId, member.id)), detail);
    const QJsonObject handed = awaitTask(InvoiceService::markCollectionReceived(member.id, detail[0].receiptIds));
    EXPECT_EQ(paise(handed.value("total_amount").toDouble()), 105000);
    EXPECT_TRUE(awaitTask(InvoiceService::getPendingCollectionSummaries()).isEmpty());

    const std::optional<Invoice> paid = awaitTask(InvoiceService::getInvoiceById(invoiceId));
    EXPECT_EQ(paid->paymentStatus, "paid");
    EXPECT_EQ(paise(paid->paidAmount), 105000);
    QList<qint64> received;
    for (const InvoicePayment &payment : awaitTask(InvoiceService::getInvoicePayments(invoiceId)))
        received.append(paise(payment.amount));
    EXPECT_EQ(received, (QList<qint64>{65000, 40000}));
    SCOPED_TRACE("collected in two parts");
    expectMoved(opened, books({near}, shop.from),
                {{"ledger:cash", 40000}, {"ledger:bank", 65000}, {"ledger:receivable", -105000},
                 {"received:Asha Traders", 105000}, {"due:Asha Traders", -105000}, {"unpaid", -105000},
                 {"dashboard:receivable", -105000}, {"report:cash", 40000}, {"report:bank", 65000},
                 {"report:receivable", -105000}});
}
