// An accepted online order through the invoice editor against the local backend: the save
// claims the order in the invoice's own transaction, and a second editor on the same order is
// refused with the order's id before anything is stored. What the storefront showed, what the
// shopper's order totals and the invoice made from it agree to the paisa, tax and all.
#include "AwaitTask.h"
#include "PgConnection.h"
#include "SiteOrders.h"
#include "TestBackend.h"
#include "TestHttp.h"
#include "WidgetTest.h"
#include "items/ItemsTestWorld.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "services/invoices/InvoiceService.h"
#include "services/store/CataloguePublishingService.h"
#include "services/store/OnlineOrderService.h"
#include "services/store/StoreSettingsService.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"
#include "widgets/PrimaryButton.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

// Replaces the two document steps that follow a save: one returns a stub PDF, the other a plain
// page named after the invoice number. The tests recognise a finished save by that name on top of
// the navigator. The steps are shared by all editors, so they must be put back afterwards.
struct EditorWorld : ItemsTestWorld {
    NavigatorHost host;
    // Copied while the members are initialised, before the constructor body overwrites the steps;
    // the destructor restores this copy, so later tests don't inherit the stubs.
    CreateInvoiceScreen::DocumentSteps previous = CreateInvoiceScreen::documentSteps();
    EditorWorld()
    {
        // The invoice is taken by value, so it lives in the coroutine's own frame and stays valid
        // however late the task runs.
        CreateInvoiceScreen::documentSteps().make = [](Invoice invoice,
                                                      QList<InvoiceLine>) -> QCoro::Task<InvoiceDocument> {
            co_return InvoiceDocument{QByteArray("%PDF-1.4"), invoice.invoiceNumber + ".pdf"};
        };
        CreateInvoiceScreen::documentSteps().preview = [](const InvoiceDocument &, const QString &number) {
            auto *page = new QWidget;
            page->setObjectName(QStringLiteral("previewOf:") + number);
            return page;
        };
        host.resize(1100, 900);
        host.show();
    }
    ~EditorWorld() { CreateInvoiceScreen::documentSteps() = previous; }
};

// Customer, phone, address and note keep the defaults of SiteOrder. The tests ignore the returned
// id and take the first order of the pulled list instead.
QString placeOrder(const QString &businessId, const QString &catalogueItemId, double quantity)
{
    return placeSiteOrder({.storeId = businessId, .lines = {{catalogueItemId, quantity}}});
}

// Builds fresh arguments from an order already read. Two editors given the same order therefore
// start out equal, and neither learns from its arguments what the other has saved.
CreateInvoiceScreen::Args argsFor(const OnlineOrder &order, const QList<OnlineOrderItem> &lines)
{
    CreateInvoiceScreen::Args args;
    args.onlineOrder = order.invoiceSource();
    for (const OnlineOrderItem &line : lines)
        args.onlineOrderItems.append(line.invoiceSource());
    return args;
}

} // namespace

TEST(StoreInvoiceEditor, TheSaveClaimsTheOnlineOrderAndASecondEditorIsRefused)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    const Item soap = world.addItem("Soap", 10, 20, 50, "SOAP");
    // The steps build on each other: the storefront's id is needed to place the order, and the
    // item has an id there only once it is published.
    awaitTask(StoreSettingsService::setDizuRovurazaEnabled(true));
    const QString remoteId = awaitTask(StoreSettingsService::ensureRemoteBusiness());
    awaitTask(CataloguePublishingService::setItemPublished(true, *soap.id));
    const QString catalogueId = *awaitTask(CataloguePublishingService::getPublishMap()).value(*soap.id).remoteItemId;
    placeOrder(remoteId, catalogueId, 3);
    awaitTask(OnlineOrderService::syncOrdersFromSupabase());
    // value(0) gives a default order when the list is empty; the check of its id below catches
    // that before the id is dereferenced.
    const OnlineOrder order = awaitTask(OnlineOrderService::getOnlineOrders()).value(0);
    ASSERT_TRUE(order.id.has_value());
    const QList<OnlineOrderItem> lines = awaitTask(OnlineOrderService::getOnlineOrderItems(*order.id));

    // Two windows open the same order before either saves.
    auto *first = new CreateInvoiceScreen(argsFor(order, lines));
    Navigator::push(first);
    WAIT_UNTIL(!first->isLoading(), 20000);
    auto *second = new CreateInvoiceScreen(argsFor(order, lines));
    // Only this editor's task is kept, because it is the one that saves successfully and its
    // result carries the invoice id.
    QCoro::Task<QVariant> secondResult = Navigator::push(second);
    WAIT_UNTIL(!second->isLoading(), 20000);
    ASSERT_EQ(second->state().billItems.size(), 1);
    EXPECT_EQ(second->state().billItems[0].quantity, 3);

    // The editor opened last saves first, which leaves the one underneath holding an order that
    // has been claimed since it loaded.
    click(second, "saveButton");
    WAIT_UNTIL(Navigator::top()->objectName().startsWith("previewOf:"), 30000);
    // The editor's result is awaited only after the preview is closed.
    Navigator::popTop();
    const QVariantMap saved = awaitTask(std::move(secondResult)).toMap();
    const qint64 invoiceId = saved.value("invoice_id").toLongLong();
    ASSERT_GT(invoiceId, 0);
    // Read again from the store, as `order` is a copy from before the save and would still show it
    // as not converted.
    const OnlineOrder converted = *awaitTask(OnlineOrderService::getOnlineOrderById(*order.id));
    EXPECT_TRUE(converted.isConvertedToInvoice);
    EXPECT_EQ(converted.localInvoiceId, invoiceId);
    // The detail screen's mark with the same invoice confirms it.
    awaitTask(OnlineOrderService::markOrderAsConverted(invoiceId, *order.id));

    // This editor loaded while the order was still free, so the refusal has to come from the save
    // itself.
    click(first, "saveButton");
    WAIT_EQ(MessageBar::currentText(first),
            QString("Online order #%1 was already converted to an invoice.").arg(*order.id), 15000);
    EXPECT_EQ(awaitTask(InvoiceService::searchInvoices(50)).size(), 1);
    auto db = TestBackend::admin();
    // 10 in stock less the 3 of the one invoice leaves 7. Had the refused save taken stock too, it
    // would be 4.
    EXPECT_EQ(db->exec("SELECT stock FROM items WHERE id = $1", {QByteArray::number(*soap.id)}).text(0, 0).toDouble(), 7);
}

TEST(StoreInvoiceEditor, TheStorefrontPriceTheOrderAndTheInvoiceAgreeWithTheTaxNamed)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    // A shop in Kerala charging tax; ghee is priced at 500 before its 5% GST.
    auto db = TestBackend::admin();
    db->exec("UPDATE business_profiles SET tax_system_enabled = true, state = 'Kerala' WHERE business_id = $1",
             {world.businessId.toUtf8()});
    // The two halves, 2.5 + 2.5, add up to the same 5% as the single igst rate, so the tax comes
    // to the same amount either way.
    const QByteArray gst5 = db->exec("INSERT INTO tax_rates (business_id, name, tax_category, total_rate, cgst_rate, "
                                     "  sgst_rate, igst_rate) VALUES ($1, 'GST 5%', 'gst', 5, 2.5, 2.5, 5) RETURNING id",
                                     {world.businessId.toUtf8()})
                                 .value(0, 0);
    const Item ghee = world.addItem("Ghee 1L", 10, 400, 500, "GHEE");
    // Has to happen before the item is published, since publishing copies it to the storefront and
    // the price shown there includes this tax.
    db->exec("UPDATE items SET pricing_mode = 'exclusive', tax_rate_id = $2::bigint WHERE id = $1::bigint",
             {QByteArray::number(*ghee.id), gst5});

    // The store is on with its storefront; publishing copies the item there.
    awaitTask(StoreSettingsService::setDizuRovurazaEnabled(true));
    awaitTask(StoreSettingsService::ensureRemoteBusiness());
    awaitTask(CataloguePublishingService::setItemPublished(true, *ghee.id));
    // A missing remote id becomes an empty string here, so the check below ends the test with a
    // plain failure instead of dereferencing an empty optional.
    const QString catalogueId = awaitTask(CataloguePublishingService::getPublishMap()).value(*ghee.id).remoteItemId.value_or("");
    ASSERT_FALSE(catalogueId.isEmpty());

    // The public site reads the price with its tax, and the shopper orders two.
    TestHttp site;
    const QJsonArray shown = site.request("GET", "/rest/v1/catalogue_items?select=sell_price,tax_note&id=eq." + catalogueId)
                                 .json().array();
    ASSERT_EQ(shown.size(), 1);
    const double shownPrice = shown[0].toObject().value("sell_price").toDouble();
    // 500 plus 5% is 525. The amounts in this test are whole numbers, which a double holds
    // exactly, so they can be compared without a tolerance.
    EXPECT_EQ(shownPrice, 525);
    EXPECT_EQ(shown[0].toObject().value("tax_note").toString(), "incl. 5% GST");
    placeOrder(world.businessId, catalogueId, 2);

    awaitTask(OnlineOrderService::syncOrdersFromSupabase());
    const OnlineOrder order = awaitTask(OnlineOrderService::getOnlineOrders()).value(0);
    ASSERT_TRUE(order.id.has_value());
    const QList<OnlineOrderItem> lines = awaitTask(OnlineOrderService::getOnlineOrderItems(*order.id));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].taxNoteSnapshot, "incl. 5% GST");
    // Two at 525 make 1,050. The order is checked against the price read from the site, so a total
    // worked out from the untaxed 500 would show up here as 1,000.
    EXPECT_EQ(order.grandTotal, shownPrice * 2);

    auto *editor = new CreateInvoiceScreen(argsFor(order, lines));
    QCoro::Task<QVariant> result = Navigator::push(editor);
    WAIT_UNTIL(!editor->isLoading(), 20000);
    ASSERT_EQ(editor->state().billItems.size(), 1);
    // The line points at the shop's item, whose own price is 500 before tax, yet the total below
    // has to follow the order's price of 525.
    EXPECT_EQ(editor->state().billItems[0].item.id, ghee.id) << "the line is the shop's own item";
    click(editor, "gstChoice");
    // Compared on screen before saving, and once more in the stored row below, so a difference can
    // be placed in the editor or in the save.
    EXPECT_EQ(editor->state().totals().grandTotal, order.grandTotal);
    click(editor, "saveButton");
    WAIT_UNTIL(Navigator::top()->objectName().startsWith("previewOf:"), 30000);
    Navigator::popTop();
    const qint64 invoiceId = awaitTask(std::move(result)).toMap().value("invoice_id").toLongLong();
    ASSERT_GT(invoiceId, 0);

    // The invoice charges what the shopper was shown: 5% GST taken out of 1,050.00, not added.
    const PgResult invoice = db->exec("SELECT grand_total, subtotal, tax_amount FROM invoices WHERE id = $1",
                                      {QByteArray::number(invoiceId)});
    ASSERT_EQ(invoice.rows(), 1);
    EXPECT_EQ(invoice.text(0, 0).toDouble(), 1050);
    EXPECT_EQ(invoice.text(0, 0).toDouble(), order.grandTotal);
    // 1,050 / 1.05 = 1,000, which leaves 50 of tax. Adding the tax on top of the order's price
    // would have given 1,102.50 instead.
    EXPECT_EQ(invoice.text(0, 1).toDouble(), 1000);
    EXPECT_EQ(invoice.text(0, 2).toDouble(), 50);
}
