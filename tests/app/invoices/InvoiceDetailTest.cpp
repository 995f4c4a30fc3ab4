// The invoice detail on Qt's offscreen platform against the local backend: what it shows for a
// paid, a partly paid and a collection-scoped invoice, what each action does, and the lists that
// open it (the billing list with its bulk share, the due lists, receive payment).
#include "AwaitTask.h"
#include "NativePlugins.h"
#include "SharingPlugin.h"
#include "TestBackend.h"
#include "WidgetTest.h"
#include "documents/DocumentFiles.h"
#include "documents/DocumentTestSupport.h"
#include "engine/Engine.h"
#include "engine/EngineView.h"
#include "items/ItemsTestWorld.h"
#include "screens/documents/InvoicePreviewScreen.h"
#include "screens/invoices/BillingScreen.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "screens/invoices/DueInvoicesScreen.h"
#include "screens/invoices/InvoiceDetailScreen.h"
#include "screens/invoices/ScopedReceivePaymentScreen.h"
#include "screens/purchases/PurchaseBillScreen.h"
#include "services/invoices/InvoiceService.h"
#include "theme/AppTheme.h"
#include "utils/IstTime.h"
#include "widgets/GuardedAsyncButton.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"
#include "widgets/PaymentEntryDialog.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A credit invoice of two units at 590 with 18% GST inside (1,180 in all), nothing paid yet.
qint64 taxedInvoice(const QString &customer, double paidNow = 0)
{
    // The unit price already holds the tax: 2 x 590 = 1,180, of which 1,000 is the subtotal and
    // 180 the 18% on it. `paidNow` is recorded as a cash payment, so 400 here leaves 780 due.
    Invoice header;
    header.customerName = customer;
    header.customerPhone = "98765 43210";
    header.paymentMode = "credit";
    header.subtotal = 1000;
    header.taxAmount = 180;
    header.grandTotal = 1180;
    InvoiceLine line;
    line.itemNameSnapshot = "Steel Almirah";
    line.skuSnapshot = "ALM-2";
    line.taxLabelSnapshot = "GST 18%";
    line.taxCategorySnapshot = "gst";
    line.taxTotalRateSnapshot = 18;
    line.cgstRateSnapshot = 9;
    line.sgstRateSnapshot = 9;
    line.sellPriceSnapshot = 590;
    line.quantity = 2;
    line.lineTotal = 1180;
    const QList<InvoiceLine> lines{line};
    // The id is read out of the service's reply. A reply without one gives 0, which the detail
    // screen answers with "Invoice not found".
    return awaitTask(InvoiceService::createInvoice(header, lines, paidNow, QString("cash")))
        .value("invoice_id")
        .toInteger();
}

// A cash invoice, paid in full when made.
qint64 cashInvoice(double total, const QString &customer)
{
    // No customer phone, tax or line tax snapshot is set. An empty `customer` is allowed and shows
    // on the detail as "Walk-in Customer".
    Invoice header;
    header.customerName = customer;
    header.paymentMode = "cash";
    header.subtotal = total;
    header.grandTotal = total;
    InvoiceLine line;
    line.itemNameSnapshot = "Service";
    line.quantity = 1;
    line.sellPriceSnapshot = total;
    line.lineTotal = total;
    const QList<InvoiceLine> lines{line};
    // No amount paid is passed: the cash mode alone settles the invoice, which is why such an
    // invoice has no payment row in its history.
    return awaitTask(InvoiceService::createInvoice(header, lines)).value("invoice_id").toInteger();
}

// Writes straight to the database through the admin connection, so a screen that is already open
// keeps its old state until it loads again.
void setTaxSwitch(const QString &businessId, bool on)
{
    TestBackend::admin()->exec("UPDATE business_profiles SET tax_system_enabled = $2 WHERE business_id = $1",
                               {businessId.toUtf8(), on ? QByteArray("true") : QByteArray("false")});
}

// A reload replaces the page; the old one goes at the next deferred delete.
void flushDeletes()
{
    // A null receiver means the deferred deletes of all objects are sent. The lookup helpers below
    // call this first; otherwise they could find a label or button of the replaced page and read
    // its old value.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The value of the row `label` inside the section named `section`.
QString rowValue(const QWidget *root, const QString &section, const QString &label)
{
    // A missing section or row comes back as text, such as "(no Due Date in infoSection)", so a
    // failed comparison names what was absent instead of crashing on a null label.
    flushDeletes();
    const auto *card = child<QWidget>(root, section);
    const auto *value = card ? child<QLabel>(card, "value:" + label) : nullptr;
    return value ? value->text() : QStringLiteral("(no %1 in %2)").arg(label, section);
}

// False for an absent section as well as for an absent row. The bill of supply test therefore also
// reads "Net Sale" in the profit section, which shows that the section itself is there.
bool hasRow(const QWidget *root, const QString &section, const QString &label)
{
    flushDeletes();
    const auto *card = child<QWidget>(root, section);
    return card && child<QLabel>(card, "value:" + label);
}

// Collects the tooltips in the order of the widget tree, and the tests compare that order too. The
// back button is left out by its object name; without a top bar the list is empty.
QStringList titleBarButtons(const QWidget *screen)
{
    flushDeletes();
    QStringList names;
    if (const auto *bar = child<QWidget>(screen, "topBar"))
        for (const QPushButton *button : bar->findChildren<QPushButton *>())
            if (button->objectName() != "backButton")
                names << button->toolTip();
    return names;
}

// Waits up to 10 seconds for a screen of type T to be on top and returns null if none comes. It
// matches by type alone, so a T that is already on top is returned at once: close the earlier one
// before opening another of the same type.
template <typename T>
T *topScreen()
{
    T *found = nullptr;
    waitUntil([&] { return (found = qobject_cast<T *>(Navigator::top())) != nullptr; }, 10000);
    return found;
}

// Dialogs are looked for among the application's top-level windows rather than on the navigator's
// stack. The visibility check passes over one that was closed but not yet deleted. Null after 10
// seconds without a match.
QDialog *dialogNamed(const QString &name)
{
    QDialog *found = nullptr;
    waitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                found = qobject_cast<QDialog *>(w);
        return found != nullptr;
    }, 10000);
    return found;
}

// Keeps what a screen hands back when it closes. `result` stays empty while the screen is open, so
// "not closed yet" differs from "closed without a value". The optional must outlive the returned
// task, since the coroutine writes through the pointer after it resumes.
QCoro::Task<void> pushAndKeep(QWidget *screen, std::optional<QVariant> *result)
{
    *result = co_await Navigator::push(screen);
}

// Gives each test its own business, its own documents folder and a shown navigator host. The tests
// drive real screens through the static Navigator and check them against what InvoiceService
// stores.
class InvoiceDetail : public ::testing::Test {
protected:
    // Runs once per suite, and again for the derived InvoiceOpeners suite, which inherits it.
    static void SetUpTestSuite() { AppTheme::lightTheme().applyTo(*qApp); }

    void SetUp() override
    {
        // Stands first because the world created below needs the backend.
        ZENTU_REQUIRE_BACKEND();
        ASSERT_TRUE(documents.isValid());
        // Generated PDFs go to this test's temporary folder, so the tests can count them there.
        // The setting is static and outlives the fixture, so TearDown has to clear it.
        DocumentFiles::setDocumentsFolderForTesting(documents.path());
        world = std::make_unique<ItemsTestWorld>();
        host = std::make_unique<NavigatorHost>();
        host->resize(1200, 900);
        host->show();
        // An empty page at the bottom of the stack, so that a pushed detail has something to go
        // back to when it is popped.
        Navigator::replaceStack(new QWidget);
    }
    void TearDown() override
    {
        // The host goes first, while the world and the documents folder still exist for whatever
        // its screens hold. Resetting it is harmless if SetUp stopped before creating it.
        host.reset();
        DocumentFiles::setDocumentsFolderForTesting(std::nullopt);
    }

    // The task from `push` is not awaited, because it finishes only when the screen closes. The
    // wait ends on a failed load as well as on a good one, so callers check `invoice()` before
    // they use it. A timeout is recorded as a failure but the screen is still returned.
    InvoiceDetailScreen *openDetail(qint64 id, bool scoped = false)
    {
        auto *screen = new InvoiceDetailScreen(id, scoped);
        Navigator::push(screen);
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }, 15000));
        settleEvents();
        return screen;
    }

    // Members are destroyed in reverse order, so this folder is removed after the world and the
    // host are gone.
    QTemporaryDir documents;
    std::unique_ptr<ItemsTestWorld> world;
    std::unique_ptr<NavigatorHost> host;
};

} // namespace

TEST_F(InvoiceDetail, APartlyPaidInvoiceShowsItsSectionsPaymentsAndLines)
{
    // The document type depends on this switch, so it is set before the screen loads: on gives
    // "Tax Invoice", off gives "Invoice", as the end of the test shows.
    setTaxSwitch(world->businessId, true);
    const qint64 id = taxedInvoice("Meena Stores", 400);
    // The second payment, beside the 400 made with the invoice: 400 + 100 = 500 paid and 1,180 -
    // 500 = 680 due. The blanks around the note are there to be trimmed.
    awaitTask(InvoiceService::receiveInvoicePayment(id, 100, "bank", "  second part  "));
    const QString number = awaitTask(InvoiceService::getInvoiceById(id))->invoiceNumber;

    auto *screen = openDetail(id);
    ASSERT_TRUE(screen->invoice().has_value());
    EXPECT_EQ(titleBarButtons(screen), QStringList({"Download", "Edit", "Delete", "Receive Payment"}));
    EXPECT_EQ(child<QLabel>(screen, "detailNumber")->text(), number);
    EXPECT_EQ(rowValue(screen, "infoSection", "Invoice Number"), number);
    EXPECT_EQ(rowValue(screen, "infoSection", "Document Type"), "Tax Invoice");
    EXPECT_EQ(rowValue(screen, "infoSection", "Payment Mode"), "Credit");
    EXPECT_EQ(rowValue(screen, "infoSection", "Payment Status"), "Partial");
    // An invoice without a due date has no such row at all, unlike the missing address below,
    // which keeps its row and shows a dash.
    EXPECT_FALSE(hasRow(screen, "infoSection", "Due Date"));
    EXPECT_EQ(rowValue(screen, "customerSection", "Customer Name"), "Meena Stores");
    EXPECT_EQ(rowValue(screen, "customerSection", "Phone"), "98765 43210");
    EXPECT_EQ(rowValue(screen, "customerSection", "Address"), "\u2014");
    EXPECT_EQ(rowValue(screen, "paymentSection", "Grand Total"), "Rs. 1,180.00");
    EXPECT_EQ(rowValue(screen, "paymentSection", "Paid Amount"), "Rs. 500.00");
    EXPECT_EQ(rowValue(screen, "paymentSection", "Due Amount"), "Rs. 680.00");
    // The tax is shown as a deduction, and the net sale is what remains: 1,180 - 180 = 1,000.
    EXPECT_EQ(rowValue(screen, "profitSection", "Tax Collected"), "- Rs. 180.00");
    EXPECT_EQ(rowValue(screen, "profitSection", "Net Sale"), "Rs. 1,000.00");
    EXPECT_EQ(rowValue(screen, "summarySection", "Tax Amount"), "Rs. 180.00");

    // Newest payment first; the note trimmed, a blank one as a dash.
    const QList<QWidget *> payments = child<QWidget>(screen, "historySection")->findChildren<QWidget *>("paymentCard");
    // Fatal, because the checks below index both cards.
    ASSERT_EQ(payments.size(), 2);
    EXPECT_EQ(child<QLabel>(payments[0], "value:Amount")->text(), "Rs. 100.00");
    EXPECT_EQ(child<QLabel>(payments[0], "value:Mode")->text(), "Bank / UPI");
    EXPECT_EQ(child<QLabel>(payments[0], "value:Note")->text(), "second part");
    EXPECT_EQ(child<QLabel>(payments[1], "value:Amount")->text(), "Rs. 400.00");
    EXPECT_EQ(child<QLabel>(payments[1], "value:Mode")->text(), "Cash");

    // The rate is the unit price without tax: 1,180 / 1.18 / 2.
    const auto *line = child<QWidget>(screen, "lineCard");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(child<QLabel>(line, "value:Rate")->text(), "Rs. 500.00");
    EXPECT_EQ(child<QLabel>(line, "value:Tax Rate")->text(), "GST 18%");
    EXPECT_EQ(child<QLabel>(line, "value:SKU")->text(), "ALM-2");
    EXPECT_EQ(child<QLabel>(line, "value:HSN")->text(), "\u2014");
    EXPECT_EQ(child<QLabel>(line, "value:Total")->text(), "Rs. 1,180.00");

    // A screenshot is saved only when a folder for it is configured; nothing is compared with it.
    if (const QString shots = documentShotsFolder(); !shots.isEmpty())
        host->grab().save(shots + "/invoice-detail.png");

    // With the tax switch off the same invoice is just an "Invoice" without a tax row.
    setTaxSwitch(world->businessId, false);
    // The switch was changed in the database behind the screen's back, so the page has to be
    // loaded again before it can show the difference.
    awaitTask(screen->_loadInvoice());
    EXPECT_EQ(rowValue(screen, "infoSection", "Document Type"), "Invoice");
    EXPECT_FALSE(hasRow(screen, "summarySection", "Tax Amount"));
}

TEST_F(InvoiceDetail, ABillOfSupplyShowsNoTaxRowsOnScreenOrOnPaper)
{
    // The switch is on here, so the missing tax rows must come from the invoice's own type and not
    // from the business setting.
    setTaxSwitch(world->businessId, true);
    Invoice header;
    header.customerName = "Meena Stores";
    header.paymentMode = "cash";
    // This type is what makes the document a "Bill of Supply".
    header.invoiceType = "non_gst_invoice";
    header.subtotal = 250;
    header.grandTotal = 250;
    InvoiceLine line;
    line.itemNameSnapshot = "Service";
    line.quantity = 1;
    line.sellPriceSnapshot = 250;
    line.lineTotal = 250;
    const QList<InvoiceLine> lines{line};
    const qint64 id = awaitTask(InvoiceService::createInvoice(header, lines)).value("invoice_id").toInteger();

    auto *screen = openDetail(id);
    EXPECT_EQ(rowValue(screen, "infoSection", "Document Type"), "Bill of Supply");
    EXPECT_FALSE(hasRow(screen, "summarySection", "Tax Amount"));
    EXPECT_FALSE(hasRow(screen, "profitSection", "Tax Collected"));
    // With no tax to take off, the net sale equals the total of 250.
    EXPECT_EQ(rowValue(screen, "profitSection", "Net Sale"), "Rs. 250.00");
    EXPECT_EQ(rowValue(screen, "summarySection", "Grand Total"), "Rs. 250.00");

    // The download writes the PDF into the documents folder and then opens the preview. Waiting
    // for the preview therefore also waits for the file.
    click(screen, "downloadButton");
    auto *preview = topScreen<InvoicePreviewScreen>();
    ASSERT_NE(preview, nullptr);
    const QStringList written = QDir(documents.path()).entryList({"*.pdf"});
    // Fatal, since `first()` on an empty list is not allowed. Exactly one file also means that the
    // one read below is this invoice's.
    ASSERT_EQ(written.size(), 1);
    QFile file(documents.path() + "/" + written.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString printed = pdfText(file.readAll());
    EXPECT_TRUE(printed.contains("Bill of Supply", Qt::CaseInsensitive)) << printed.toStdString();
    // The names of both the tax summary and the single taxes are looked for, so a tax row under
    // any of these labels fails with its name.
    for (const char *taxRow : {"Tax Breakdown", "Total Tax", "VAT", "CGST", "SGST", "IGST"})
        EXPECT_FALSE(printed.contains(taxRow)) << taxRow;
}

TEST_F(InvoiceDetail, PayingTakesTheFreshDueAndIsGuardedWhileItRuns)
{
    const qint64 id = taxedInvoice("Meena Stores");
    auto *screen = openDetail(id);
    EXPECT_EQ(rowValue(screen, "paymentSection", "Due Amount"), "Rs. 1,180.00");

    // Someone else takes 1,000 after the screen loaded: the sheet offers only what is left.
    awaitTask(InvoiceService::receiveInvoicePayment(id, 1000, "cash", ""));
    // Kept as a task rather than awaited: it stays suspended while the sheet is open, and awaiting
    // it here would block before the sheet could be filled in.
    QCoro::Task<void> paying = screen->_receivePayment();
    // Already true before the sheet appears, so the guard also covers the time in which the due
    // amount is read again.
    EXPECT_TRUE(screen->isReceivingPayment());
    auto *sheet = topScreen<PaymentEntryDialog>();
    ASSERT_NE(sheet, nullptr);
    // 1,180 - 1,000 = 180, although the page behind the sheet was loaded with 1,180 due.
    EXPECT_EQ(child<QLabel>(sheet, "dueAmountText")->text(), "Rs. 180.00");
    // Starting a payment can rebuild the page, so the replaced one is removed first and the button
    // checked is the current one.
    flushDeletes();
    EXPECT_FALSE(child<QPushButton>(screen, "receivePaymentButton")->isEnabled());
    // A second press while the sheet is open starts nothing.
    awaitTask(screen->_receivePayment());
    // The same pointer, so the second call returned without putting another sheet on top.
    EXPECT_EQ(Navigator::top(), sheet);

    // What was due when the screen loaded is refused now.
    type(sheet, "amountField", "1180");
    click(sheet, "confirmButton");
    // 1,180 is more than the 180 left, so the sheet stays open and the payment is still waiting.
    EXPECT_EQ(Navigator::top(), sheet);
    // Exactly the amount due is accepted; it is the upper limit.
    type(sheet, "amountField", "180");
    type(sheet, "noteField", "rest");
    click(sheet, "confirmButton");
    // Finishes once the payment is stored and the detail has been read again, so the checks below
    // need no further wait.
    awaitTask(std::move(paying));
    EXPECT_FALSE(screen->isReceivingPayment());
    flushDeletes();
    EXPECT_EQ(titleBarButtons(screen), QStringList({"Download", "Edit", "Delete"})) << "nothing is due now";
    EXPECT_EQ(MessageBar::currentText(screen), "Payment received successfully");
    EXPECT_EQ(rowValue(screen, "infoSection", "Payment Status"), "Paid");
    EXPECT_EQ(rowValue(screen, "paymentSection", "Due Amount"), "Rs. 0.00");
    // The 1,000 taken elsewhere and the 180 from the sheet: the reload brought in both.
    EXPECT_EQ(screen->payments().size(), 2);
    // Asks the service and not the screen, to show that the payment was stored and not just
    // displayed.
    EXPECT_DOUBLE_EQ(awaitTask(InvoiceService::getInvoiceById(id))->dueAmount, 0);

    // Fully paid, reached all the same: no sheet.
    MessageBar::clear(screen);
    // Called directly, because the button is gone from the title bar once nothing is due.
    awaitTask(screen->_receivePayment());
    EXPECT_EQ(MessageBar::currentText(screen), "This invoice is already fully paid");
    EXPECT_EQ(Navigator::top(), screen);
    EXPECT_FALSE(screen->isReceivingPayment());
}

TEST_F(InvoiceDetail, APaidInvoiceDownloadsEditsAndDeletes)
{
    // The empty name is deliberate: the detail has to put "Walk-in Customer" in its place.
    const qint64 id = cashInvoice(250, "");
    const QString number = awaitTask(InvoiceService::getInvoiceById(id))->invoiceNumber;
    auto *screen = openDetail(id);
    EXPECT_EQ(rowValue(screen, "infoSection", "Payment Status"), "Paid");
    EXPECT_EQ(rowValue(screen, "customerSection", "Customer Name"), "Walk-in Customer");
    EXPECT_EQ(rowValue(screen, "paymentSection", "Due Amount"), "Rs. 0.00");
    EXPECT_EQ(titleBarButtons(screen), QStringList({"Download", "Edit", "Delete"})) << "no payment on a paid invoice";
    // Settled as it was made, without a payment row: the history says so.
    EXPECT_TRUE(screen->payments().isEmpty());
    const auto *settled = child<QLabel>(screen, "paidAtCreation");
    // The label is read right below, so a missing one has to stop the test here.
    ASSERT_NE(settled, nullptr);
    EXPECT_EQ(settled->text(), "Paid in full (Cash) when the invoice was made");

    // Download: the PDF in the preview, which offers no payment of its own.
    click(screen, "downloadButton");
    auto *preview = topScreen<InvoicePreviewScreen>();
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(preview->offersPayment());
    const QStringList written = QDir(documents.path()).entryList({"*.pdf"});
    ASSERT_EQ(written.size(), 1);
    QFile file(documents.path() + "/" + written.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The invoice number in the text ties the file to this invoice.
    EXPECT_TRUE(pdfText(file.readAll()).contains(number));
    Navigator::pop(preview);

    // Edit: the editor for this invoice. Closed without saving, nothing is read again; closed
    // after a save, the detail shows what is stored now.
    TestBackend::admin()->exec("UPDATE invoices SET customer_name = 'Renamed Stores' WHERE id = $1",
                               {QByteArray::number(id)});
    click(screen, "editButton");
    auto *editor = topScreen<CreateInvoiceScreen>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isEditMode());
    // Closed without a result, which the detail takes as "nothing saved". The name on the page
    // stays the old one although the database already holds the new one.
    Navigator::pop(editor);
    settleEvents();
    EXPECT_EQ(rowValue(screen, "customerSection", "Customer Name"), "Walk-in Customer");
    click(screen, "editButton");
    editor = topScreen<CreateInvoiceScreen>();
    ASSERT_NE(editor, nullptr);
    // `true` is the editor's word for a save. The detail reads again after the pop, which takes a
    // while, hence the wait on the new name instead of a plain check.
    Navigator::pop(editor, true);
    WAIT_EQ(rowValue(screen, "customerSection", "Customer Name"), QStringLiteral("Renamed Stores"), 15000);

    // Delete: confirmed, the invoice is gone with its PDF (another document's file stays), and
    // the opener hears true.
    const QString otherDocument = documents.path() + "/INV-0099_invoice-" + QString::number(id) + "0.pdf";
    // The name is a near miss for the deleted invoice: with id 7 it ends in "invoice-70.pdf".
    // Removing every file that merely begins with "invoice-7" after the number would take this one
    // too.
    QFile other(otherDocument);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    // Starts from a fresh stack, so that the detail can be opened through `pushAndKeep` and its
    // closing value caught.
    Navigator::replaceStack(new QWidget);
    std::optional<QVariant> result;
    auto *again = new InvoiceDetailScreen(id);
    // `result` is declared before this task and so outlives it.
    QCoro::Task<void> opened = pushAndKeep(again, &result);
    WAIT_UNTIL(!again->isLoading(), 15000);
    click(again, "deleteButton");
    QDialog *confirm = dialogNamed("confirmDialog");
    ASSERT_NE(confirm, nullptr);
    // The question names the invoice by its number, so the user can see which one is about to go.
    EXPECT_EQ(child<QLabel>(confirm, "dialogText")->text(),
              "This will permanently delete " + number
                  + " and reverse all related effects, including stock, payments, ledger entries, and tax impact. Use "
                    "this only if the invoice was created by mistake.");
    click(confirm, "confirmButton");
    // Ends when the detail closes, which it does by itself after the deletion.
    awaitTask(std::move(opened));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, QVariant(true));
    EXPECT_FALSE(awaitTask(InvoiceService::getInvoiceById(id)).has_value());
    // Just the near miss is left: the PDF written by the download above was removed with its
    // invoice.
    EXPECT_EQ(QDir(documents.path()).entryList({"*.pdf"}), QStringList{QFileInfo(otherDocument).fileName()})
        << "the deleted invoice's PDF stays in the documents folder";
}

TEST_F(InvoiceDetail, ACollectingMemberSeesOnlyTheirInvoiceAndOnlyReceivePayment)
{
    // On, to show further down that the collection-scoped detail does not take this switch into
    // account.
    setTaxSwitch(world->businessId, true);
    const ItemsTestWorld::Person agent = ItemsTestWorld::newPerson();
    // The last argument hides sensitive figures from the member. The two rights let them take
    // payments and see the invoices assigned to them, but not make or edit one.
    ItemsTestWorld::join(world->owner, world->businessId, agent, {"receive_payment", "view_assigned_collections"}, true);
    const qint64 mine = taxedInvoice("Meena Stores");
    const qint64 notMine = taxedInvoice("Gopal Dairy");
    // Only the first invoice is assigned; the second serves as the one the member may not read.
    // Both steps come before the sign-in below, while the owner is still active.
    awaitTask(InvoiceService::assignInvoiceCollection(mine, agent.id, ""));
    world->signIn(agent, world->businessId);

    // The receive-payment list opens it collection-scoped.
    auto *list = new ScopedReceivePaymentScreen;
    Navigator::replaceStack(list);
    WAIT_UNTIL(!list->isLoading(), 15000);
    click(list, "openInvoiceButton");
    auto *screen = topScreen<InvoiceDetailScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->collectionScoped());
    WAIT_UNTIL(!screen->isLoading(), 15000);
    settleEvents();
    ASSERT_TRUE(screen->invoice().has_value());
    // The button opened the assigned invoice, not the other unpaid one of the same business.
    EXPECT_EQ(screen->invoice()->id, mine);
    EXPECT_EQ(titleBarButtons(screen), QStringList({"Receive Payment"}));
    // No profile in this mode: the tax switch counts as off.
    EXPECT_EQ(rowValue(screen, "infoSection", "Document Type"), "Invoice");
    EXPECT_FALSE(hasRow(screen, "summarySection", "Tax Amount"));
    EXPECT_EQ(rowValue(screen, "paymentSection", "Due Amount"), "Rs. 1,180.00");
    // Hidden figures stay hidden from this member.
    EXPECT_EQ(child<QWidget>(screen, "profitSection"), nullptr);
    // Looked for on the whole screen, so a cost shown on any line card would be found.
    EXPECT_EQ(child<QLabel>(screen, "value:Cost"), nullptr);

    // The member collects part of it in cash: a pending hand-over for the owner.
    QCoro::Task<void> paying = screen->_receivePayment();
    auto *sheet = topScreen<PaymentEntryDialog>();
    ASSERT_NE(sheet, nullptr);
    type(sheet, "amountField", "300");
    click(sheet, "confirmButton");
    awaitTask(std::move(paying));
    EXPECT_EQ(MessageBar::currentText(screen), "Payment received successfully");
    // 1,180 - 300 = 880, shown without a reload by the test: the payment did it.
    EXPECT_EQ(rowValue(screen, "paymentSection", "Due Amount"), "Rs. 880.00");
    // Back on the list, which reads again.
    Navigator::pop(screen);
    // Both conditions are needed: the list is on top again before its new read has finished.
    WAIT_UNTIL(Navigator::top() == list && !list->isLoading(), 15000);

    // An invoice not assigned to them is not theirs to read: the refusal, Retry and a way back.
    auto *other = openDetail(notMine, true);
    // The load ended, but with a refusal in place of an invoice. Without an invoice the title bar
    // offers no action either.
    EXPECT_FALSE(other->invoice().has_value());
    EXPECT_EQ(child<QLabel>(other, "detailMessage")->text(), "You do not have permission to view this invoice");
    EXPECT_TRUE(titleBarButtons(other).isEmpty());
    // Retry asks again and gets the same refusal, as the assignment has not changed.
    click(other, "retryButton");
    WAIT_UNTIL(!other->isLoading(), 15000);
    EXPECT_EQ(other->loadError(), "You do not have permission to view this invoice");
    click(other, "goBackButton");
    WAIT_UNTIL(Navigator::top() == list, 5000);

    // The hand-over is checked from the owner's side, so the owner has to be signed in again.
    world->signIn(world->owner, world->businessId);
    const QList<CollectionHandoverSummary> pending = awaitTask(InvoiceService::getPendingCollectionSummaries());
    ASSERT_EQ(pending.size(), 1);
    // The summary holds just the 300 the member collected, not the invoice's total.
    EXPECT_DOUBLE_EQ(pending[0].totalAmount, 300);
}

TEST_F(InvoiceDetail, WhatAMemberSeesFollowsTheirRightsAndHiddenFigures)
{
    // 100 of 1,180 is paid, so there is something due in each case. A missing "Receive Payment"
    // then comes from the member's rights, not from a settled invoice.
    const qint64 id = taxedInvoice("Meena Stores", 100);
    // `dues` stands for the paid and due rows together, `profit` for the profit section and the
    // cost on the line card.
    struct Case {
        QStringList permissions;
        bool hideSensitive;
        QStringList buttons;
        bool dues, profit;
    };
    // Dues show when figures are not hidden, or with the right to view unpaid invoices or full
    // control. Profit follows the hiding alone: even full control does not bring it back. The
    // payment button depends on the rights, so the fourth case shows dues without offering a
    // payment.
    const QList<Case> cases{
        {{"create_invoice"}, true, {"Download", "Edit", "Delete"}, false, false},
        // May take a payment here, but not open the receive-payment section: dues stay hidden.
        {{"create_invoice", "receive_payment"}, true, {"Download", "Edit", "Delete", "Receive Payment"}, false, false},
        {{"create_invoice", "receive_payment", "view_all_unpaid_invoices"},
         true,
         {"Download", "Edit", "Delete", "Receive Payment"},
         true,
         false},
        {{"create_invoice"}, false, {"Download", "Edit", "Delete"}, true, true},
        {{"full_control"}, true, {"Download", "Edit", "Delete", "Receive Payment"}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.permissions.join(",").toStdString() + (c.hideSensitive ? " hidden" : " shown"));
        // The pass before left its member signed in, so each pass starts again from the owner.
        world->signIn(world->owner, world->businessId);
        // A new person each time, so rights from an earlier case cannot carry over.
        const ItemsTestWorld::Person member = ItemsTestWorld::newPerson();
        ItemsTestWorld::join(world->owner, world->businessId, member, c.permissions, c.hideSensitive);
        world->signIn(member, world->businessId);
        auto *screen = openDetail(id);
        ASSERT_TRUE(screen->invoice().has_value());
        EXPECT_EQ(titleBarButtons(screen), c.buttons);
        // The total stays visible to each of these members, whatever else is hidden.
        EXPECT_EQ(rowValue(screen, "paymentSection", "Grand Total"), "Rs. 1,180.00");
        EXPECT_EQ(hasRow(screen, "paymentSection", "Due Amount"), c.dues);
        EXPECT_EQ(hasRow(screen, "paymentSection", "Paid Amount"), c.dues);
        EXPECT_EQ(child<QWidget>(screen, "profitSection") != nullptr, c.profit);
        EXPECT_EQ(hasRow(screen, "lineCard", "Cost"), c.profit);
        EXPECT_TRUE(hasRow(screen, "lineCard", "Total"));
        Navigator::pop(screen);
    }
}

TEST_F(InvoiceDetail, AnotherBusinesssInvoiceIsNotFoundWithAWayBack)
{
    // The owner's second business: its invoice never shows while the first one is active.
    const QString other = ItemsTestWorld::createBusiness(world->owner, "Second Shop");
    // An invoice belongs to the business that is active when it is made, so the second shop is
    // made active for this one.
    world->signIn(world->owner, other);
    const qint64 foreign = cashInvoice(99, "Elsewhere");
    world->signIn(world->owner, world->businessId);

    // A real invoice of the other shop, zero and a negative id get the same answer, so the message
    // does not reveal that the first one exists.
    for (const qint64 id : {foreign, qint64(0), qint64(-5)}) {
        SCOPED_TRACE(id);
        auto *screen = openDetail(id);
        EXPECT_FALSE(screen->invoice().has_value());
        EXPECT_EQ(child<QLabel>(screen, "detailMessage")->text(), "Invoice not found");
        EXPECT_TRUE(titleBarButtons(screen).isEmpty());
        click(screen, "goBackButton");
        // Going back is checked by the screen no longer being on top, which leaves the empty page
        // below it.
        WAIT_UNTIL(Navigator::top() != screen, 5000);
    }
}

// Needs neither backend nor fixture, because these helpers are static and work on plain values. In
// the date check 20:07 UTC plus 5:30 is 01:37, so the day moves on from the 5th to the 6th.
TEST(InvoiceDetailText, RatesTaxLabelsAndDates)
{
    struct Case {
        double rate, total, quantity;
        QString label;
        double shownRate;
        QString shownLabel;
    };
    // The shown rate is total / (1 + rate / 100) / quantity: 224 / 1.12 / 0.5 = 400. A quantity of
    // zero is not divided by: 105 / 1.05 = 100. The label needs both a rate above zero and some
    // text, so a stored "GST 18%" at rate 0 and a blank label at rate 5 both become "No Tax".
    for (const Case &c : {Case{18, 1180, 2, "GST 18%", 500, "GST 18%"}, Case{0, 300, 3, "GST 18%", 100, "No Tax"},
                          Case{0, 300, 0, "", 300, "No Tax"}, Case{5, 105, 0, "  ", 100, "No Tax"},
                          Case{12, 224, 0.5, "GST 12%", 400, "GST 12%"}}) {
        InvoiceLine line;
        line.taxTotalRateSnapshot = c.rate;
        line.lineTotal = c.total;
        line.quantity = c.quantity;
        line.taxLabelSnapshot = c.label;
        // Compared with a tolerance, since factors such as 1.18 have no exact binary form.
        EXPECT_NEAR(InvoiceDetailScreen::_lineDisplayRate(line), c.shownRate, 1e-9) << c.rate << " " << c.quantity;
        EXPECT_EQ(InvoiceDetailScreen::_lineTaxLabel(line), c.shownLabel) << c.rate << " " << c.label.toStdString();
    }
    // India time, two blanks between date and time; unreadable text as stored.
    EXPECT_EQ(InvoiceDetailScreen::_formatDateTime("2025-01-05T20:07:00Z"), "06/01/2025  01:37");
    EXPECT_EQ(InvoiceDetailScreen::_formatDateTime("yesterday"), "yesterday");
    EXPECT_EQ(InvoiceDetailScreen::_formatDueDate("2025-03-31"), "31/03/2025");
    EXPECT_EQ(InvoiceDetailScreen::_formatDueDate("end of month"), "end of month");
}

// ---- the lists that open it ----------------------------------------------------------------

namespace {

// Adds an engine with its plugins to the base fixture, because the bulk share goes through the
// sharing plugin.
class InvoiceOpeners : public InvoiceDetail {
protected:
    void SetUp() override
    {
        // First, so that the backend, the world and the navigator host are in place.
        InvoiceDetail::SetUp();
        // The entry routine does nothing but return 0; the plugins are registered once the engine
        // has run it.
        ASSERT_TRUE(engine.runEntryRoutine([](EngineContext *) { return 0; }));
        NativePlugins::registerAll(&engine);
        // Shared files land in a subfolder of this test's temporary directory, where they can be
        // counted apart from the PDFs in the documents folder.
        SharingPlugin::setShareFolderForTesting(shareRoot.path() + "/Shared");
        // Stands in for revealing the files and reports success, so the share can finish on the
        // offscreen platform.
        SharingPlugin::setRevealForTesting([](const QString &) { return true; });
    }
    void TearDown() override
    {
        // Both overrides are static, so they are cleared here before the base fixture takes down
        // its own part.
        SharingPlugin::setRevealForTesting({});
        SharingPlugin::setShareFolderForTesting(std::nullopt);
        InvoiceDetail::TearDown();
    }

    // Replaces the stack instead of pushing, which makes the list the bottom page that a closed
    // detail returns to.
    BillingScreen *openBilling()
    {
        auto *screen = new BillingScreen;
        Navigator::replaceStack(screen);
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }, 15000));
        settleEvents();
        return screen;
    }

    // Declared before the engine, which is given its address: members are destroyed in reverse
    // order, so the view outlives the engine.
    EngineView view;
    Engine engine{EngineProject{}, &view};
    QTemporaryDir shareRoot;
};

} // namespace

TEST_F(InvoiceOpeners, BulkShareHandsOneDistinctFilePerSelectedInvoice)
{
    const qint64 first = cashInvoice(100, "First Buyer");
    const qint64 second = cashInvoice(200, "Second Buyer");
    const QString firstNumber = awaitTask(InvoiceService::getInvoiceById(first))->invoiceNumber;
    const QString secondNumber = awaitTask(InvoiceService::getInvoiceById(second))->invoiceNumber;
    auto *screen = openBilling();
    ASSERT_EQ(screen->invoices().size(), 2);
    // Starting the selection picks the second invoice and the toggle adds the first. The order of
    // picking is kept, as the check on the selected ids shows.
    screen->_startSelectionForInvoice(second);
    screen->_toggleInvoiceSelection(first);
    settleEvents();
    click(screen, "downloadSelected");
    const QString folder = shareRoot.path() + "/Shared";
    // The click only starts the share, so the test waits for its outcome on disk.
    WAIT_UNTIL(QDir(folder).entryList({"*.pdf"}).size() == 2, 20000);
    const QStringList shared = QDir(folder).entryList({"*.pdf"});
    QStringList texts;
    for (const QString &name : shared) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        texts << pdfText(file.readAll());
    }
    // Each file is its own invoice's document.
    EXPECT_NE(texts[0].contains(firstNumber), texts[1].contains(firstNumber)) << shared.join(", ").toStdString();
    // Unequal means that exactly one of the two files holds the number. Had the same document been
    // shared twice, both sides would be equal and the check would fail.
    EXPECT_NE(texts[0].contains(secondNumber), texts[1].contains(secondNumber));
    EXPECT_TRUE(screen->selectionMode()) << "the selection stays";
    EXPECT_EQ(screen->selectedInvoiceIds(), (QList<qint64>{second, first}));

    // Deleted meanwhile: nothing to share, and it says so.
    awaitTask(InvoiceService::deleteInvoice(first));
    awaitTask(InvoiceService::deleteInvoice(second));
    // The selection still holds both ids although their invoices are gone. The action is awaited
    // directly, so its message is there for the next check.
    awaitTask(screen->_downloadSelectedItems());
    EXPECT_EQ(MessageBar::currentText(screen), "No files available to share");
}

TEST_F(InvoiceOpeners, TheListsOpenTheDetailAndReadAgainWhenItCloses)
{
    const qint64 id = taxedInvoice("Meena Stores");
    // The due date is today's in India time, which the due-today list further down needs;
    // `taxedInvoice` sets none.
    TestBackend::admin()->exec("UPDATE invoices SET due_date = $1::date WHERE id = $2",
                               {IstTime::now().date().toString(Qt::ISODate).toUtf8(), QByteArray::number(id)});

    // The billing list: a tap on the card, then the detail's payment shows on return.
    auto *billing = openBilling();
    if (const QString shots = documentShotsFolder(); !shots.isEmpty())
        host->grab().save(shots + "/billing-list.png");
    click(billing, "documentCard");
    auto *detail = topScreen<InvoiceDetailScreen>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->invoiceId(), id);
    EXPECT_FALSE(detail->collectionScoped());
    // The detail has to finish loading before the payment is made, so that the new due amount can
    // reach the list only through its own new read.
    WAIT_UNTIL(!detail->isLoading(), 15000);
    awaitTask(InvoiceService::receiveInvoicePayment(id, 180, "cash", ""));
    click(detail, "backButton");
    // 1,180 - 180 = 1,000. The size is tested before the first entry is read, because the list may
    // be empty while it reloads.
    WAIT_UNTIL(Navigator::top() == billing && !billing->isLoading() && billing->invoices().size() == 1
                   && billing->invoices()[0].dueAmount == 1000,
               15000);

    // Its menu's "Edit" opens the editor for the invoice; "Create Invoice" a blank one, and the
    // button waits while the editor is open.
    QCoro::Task<void> editing = billing->_editInvoiceFromList(billing->invoices()[0]);
    auto *editor = topScreen<CreateInvoiceScreen>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isEditMode());
    Navigator::pop(editor);
    // The handler ends after its editor has closed; it is awaited so that it is done before the
    // next button is pressed.
    awaitTask(std::move(editing));
    settleEvents();
    click(billing, "createInvoiceButton");
    editor = topScreen<CreateInvoiceScreen>();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isEditMode());
    EXPECT_TRUE(child<GuardedAsyncButton>(billing, "createInvoiceButton")->isRunning());
    // Closed as if saved, so the list reads again; the wait below covers both the button and that
    // reload.
    Navigator::pop(editor, true);
    WAIT_UNTIL(!child<GuardedAsyncButton>(billing, "createInvoiceButton")->isRunning() && !billing->isLoading(), 15000);
    billing->_setActiveTab(BillingScreen::Tab::purchases);
    settleEvents();
    click(billing, "addPurchaseBillButton");
    auto *bill = topScreen<PurchaseBillScreen>();
    ASSERT_NE(bill, nullptr);
    // Opened from the "add" button, so the form starts a new bill and does not edit one.
    EXPECT_FALSE(bill->isEditing());
    Navigator::pop(bill);

    // The due-today list: the card opens the detail; on return the list reads again.
    auto *due = new DueInvoicesScreen(DueInvoicesFilter::dueToday);
    Navigator::replaceStack(due);
    // The one entry is the invoice dated today above.
    WAIT_UNTIL(!due->isLoading() && due->invoices().size() == 1, 15000);
    settleEvents();
    click(due, "dueInvoiceCard");
    detail = topScreen<InvoiceDetailScreen>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->invoiceId(), id);
    WAIT_UNTIL(!detail->isLoading(), 15000);
    // Pays the remaining 1,000, which brings the due amount to zero.
    awaitTask(InvoiceService::receiveInvoicePayment(id, 1000, "cash", ""));
    Navigator::pop(detail);
    // Paid in full: no longer due once the list has read again.
    WAIT_UNTIL(Navigator::top() == due && !due->isLoading() && due->invoices().isEmpty(), 15000);

    // The owner's receive-payment list opens it unscoped.
    const qint64 unpaid = taxedInvoice("Gopal Dairy");
    auto *collect = new ScopedReceivePaymentScreen;
    Navigator::replaceStack(collect);
    // The first invoice is settled by now, so the new one is the only entry and the button below
    // can belong to no other.
    WAIT_UNTIL(!collect->isLoading() && collect->visibleInvoices().size() == 1, 15000);
    settleEvents();
    click(collect, "openInvoiceButton");
    detail = topScreen<InvoiceDetailScreen>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->invoiceId(), unpaid);
    // The same list opens the detail collection-scoped for a collecting member, as tested earlier;
    // for the owner it does not.
    EXPECT_FALSE(detail->collectionScoped());
}
