// An accepted online order through the invoice editor against the local backend: the save
// claims the order in the invoice's own transaction, and a second editor on the same order is
// refused with the order's id before anything is stored.
#include "AwaitTask.h"
#include "PgConnection.h"
#include "TestBackend.h"
#include "TestHttp.h"
#include "WidgetTest.h"
#include "items/ItemsTestWorld.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "services/invoices/InvoiceService.h"
#include "services/store/DizuRovurazaService.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"
#include "widgets/PrimaryButton.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

struct EditorWorld : ItemsTestWorld {
    NavigatorHost host;
    CreateInvoiceScreen::DocumentSteps previous = CreateInvoiceScreen::documentSteps();
    EditorWorld()
    {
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

QString placeOrder(const QString &businessId, const QString &catalogueItemId, double quantity)
{
    const QJsonObject params{{"p_business_id", businessId}, {"p_customer_name", "Ravi"},
                             {"p_customer_phone", "9876543210"}, {"p_customer_address", "12 MG Road"},
                             {"p_customer_note", "State: Kerala"},
                             {"p_lines", QJsonArray{QJsonObject{{"catalogue_item_id", catalogueItemId}, {"quantity", quantity}}}}};
    TestHttp http;
    http.header("Content-Type", "application/json");
    const TestReply reply = http.request("POST", "/rest/v1/rpc/place_catalogue_order",
                                         QJsonDocument(params).toJson(QJsonDocument::Compact));
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.json().object().value("order_id").toString();
}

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
    awaitTask(DizuRovurazaService::setDizuRovurazaEnabled(true));
    const QString remoteId = awaitTask(DizuRovurazaService::ensureRemoteBusiness());
    awaitTask(DizuRovurazaService::setItemPublished(true, *soap.id));
    const QString catalogueId = *awaitTask(DizuRovurazaService::getPublishMap()).value(*soap.id).remoteItemId;
    placeOrder(remoteId, catalogueId, 3);
    awaitTask(DizuRovurazaService::syncOrdersFromSupabase());
    const OnlineOrder order = awaitTask(DizuRovurazaService::getOnlineOrders()).value(0);
    ASSERT_TRUE(order.id.has_value());
    const QList<OnlineOrderItem> lines = awaitTask(DizuRovurazaService::getOnlineOrderItems(*order.id));

    // Two windows open the same order before either saves.
    auto *first = new CreateInvoiceScreen(argsFor(order, lines));
    Navigator::push(first);
    WAIT_UNTIL(!first->isLoading(), 20000);
    auto *second = new CreateInvoiceScreen(argsFor(order, lines));
    QCoro::Task<QVariant> secondResult = Navigator::push(second);
    WAIT_UNTIL(!second->isLoading(), 20000);
    ASSERT_EQ(second->state().billItems.size(), 1);
    EXPECT_EQ(second->state().billItems[0].quantity, 3);

    click(second, "saveButton");
    WAIT_UNTIL(Navigator::top()->objectName().startsWith("previewOf:"), 30000);
    Navigator::popTop();
    const QVariantMap saved = awaitTask(std::move(secondResult)).toMap();
    const qint64 invoiceId = saved.value("invoice_id").toLongLong();
    ASSERT_GT(invoiceId, 0);
    const OnlineOrder converted = *awaitTask(DizuRovurazaService::getOnlineOrderById(*order.id));
    EXPECT_TRUE(converted.isConvertedToInvoice);
    EXPECT_EQ(converted.localInvoiceId, invoiceId);
    // The detail screen's mark with the same invoice confirms it.
    awaitTask(DizuRovurazaService::markOrderAsConverted(invoiceId, *order.id));

    click(first, "saveButton");
    WAIT_EQ(MessageBar::currentText(first),
            QString("Online order #%1 was already converted to an invoice.").arg(*order.id), 15000);
    EXPECT_EQ(awaitTask(InvoiceService::searchInvoices(50)).size(), 1);
    auto db = TestBackend::admin();
    EXPECT_EQ(db->exec("SELECT stock FROM items WHERE id = $1", {QByteArray::number(*soap.id)}).text(0, 0).toDouble(), 7);
}
