// The preview page and the payment sheet under the offscreen platform: what they show for each
// opener, the amounts the sheet takes (compared in paise), and a payment recorded from the
// preview against the local backend, pressed once or many times.
#include "AwaitTask.h"
#include "DocumentTestSupport.h"
#include "WidgetTest.h"
#include "documents/DocumentFiles.h"
#include "documents/InvoicePdfService.h"
#include "items/ItemsTestWorld.h"
#include "screens/documents/InvoicePreviewScreen.h"
#include "services/invoices/InvoiceService.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"
#include "widgets/PaymentEntryDialog.h"
#include "widgets/PrimaryButton.h"

#include <QComboBox>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Runs until the push suspends, so the screen is already open when the call returns. The result is
// written once the screen closes, so the optional behind the pointer must outlive the task.
QCoro::Task<void> openAndRecord(QWidget *screen, std::optional<QVariant> *result)
{
    *result = co_await Navigator::push(screen);
}

// The outer optional says whether the sheet has closed, the inner one whether it closed with a
// payment. One optional could not tell a sheet still open from one that was cancelled.
QCoro::Task<void> openSheet(double due, std::optional<std::optional<PaymentEntryResult>> *result)
{
    *result = co_await PaymentEntryDialog::open("Receive Payment", "Invoice INV-1", due, "Receive");
}

// Builds the bytes through _buildDocument, which hands back only the document and no file name or
// path. The number of lines sets the length: 3 for a short sample, 80 or 120 where several pages
// are wanted.
QByteArray samplePdf(int lines = 3)
{
    Invoice invoice;
    invoice.id = 1;
    invoice.invoiceNumber = "INV-1";
    QList<InvoiceLine> list;
    for (int i = 0; i < lines; ++i) {
        InvoiceLine line;
        line.itemNameSnapshot = QString("Line %1").arg(i);
        line.quantity = 1;
        line.lineTotal = 10;
        list.append(line);
    }
    return awaitTask(InvoicePdfService::_buildDocument(BusinessProfile{}, invoice, list));
}

// A missing label comes back as a text naming it, so the comparison fails with a useful message
// instead of crashing on a null pointer.
QString labelText(const QWidget *root, const QString &name)
{
    auto *label = child<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("(no label %1)").arg(name);
}

// True once `widget` paints something dark (a rendered page's text), not only its background
// and blank pages.
bool showsInk(QWidget *widget)
{
    // Looks at every second pixel in both directions, a quarter of them, which keeps the repeated
    // polling by WAIT_UNTIL cheap. Grey below 80 is dark enough for text and leaves out lighter
    // greys.
    const QImage shot = widget->grab().toImage();
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            if (qGray(shot.pixel(x, y)) < 80)
                return true;
    return false;
}

class DocumentScreens : public ::testing::Test {
protected:
    // The host has to be shown, because isVisible() is true only when every parent is visible too,
    // and several tests ask for it.
    void SetUp() override
    {
        host.resize(900, 800);
        host.show();
    }
    // Puts a blank page in place of whatever the test left open, so no preview or sheet remains on
    // the stack when the host goes.
    void TearDown() override { Navigator::replaceStack(new QWidget); }

    NavigatorHost host;
};

} // namespace

// Checks two choices the preview makes from its constructor arguments: the wording, taken from the
// title, and the receive button, taken from the invoice id and status.
TEST_F(DocumentScreens, PreviewTitlesNounsAndTheReceiveButtonFollowTheOpener)
{
    const QByteArray pdf = samplePdf();
    // The noun is found inside the title regardless of case, so "MY QUOTATION copy" counts as a
    // quotation. A report of no known kind, such as "Monthly GST Report", falls back to plain
    // "report", and no title at all means an invoice.
    const struct {
        std::optional<QString> title;
        const char *shown;
        const char *noun;
        const char *share;
    } titles[] = {
        {std::nullopt, "Invoice Preview", "invoice", "Share Invoice"},
        {"Quotation Preview", "Quotation Preview", "quotation", "Share Quotation"},
        {"MY QUOTATION copy", "MY QUOTATION copy", "quotation", "Share Quotation"},
        {"Purchase Bill", "Purchase Bill", "purchase bill", "Share Purchase Bill"},
        {"Sales Report", "Sales Report", "sales report", "Share Sales Report"},
        {"Stock Report", "Stock Report", "stock report", "Share Stock Report"},
        {"Monthly GST Report", "Monthly GST Report", "report", "Share Report"},
    };
    for (const auto &c : titles) {
        auto *screen = new InvoicePreviewScreen(pdf, "INV-1.pdf", "INV-1", std::nullopt, std::nullopt, c.title);
        Navigator::push(screen);
        EXPECT_EQ(labelText(screen, "topBarTitle"), c.shown);
        EXPECT_EQ(labelText(screen, "previewHeading"), c.shown);
        EXPECT_EQ(labelText(screen, "previewLine"), QString("Preview, save, print, or share your %1.").arg(c.noun));
        EXPECT_EQ(child<QPushButton>(screen, "printButton")->toolTip(), "Save / Print PDF");
        EXPECT_EQ(child<QPushButton>(screen, "shareButton")->toolTip(), c.share);
        // Popped in each round, so the next title starts from the same stack.
        Navigator::pop(screen);
    }

    // The button needs an invoice id and a status other than paid. An unknown status still offers
    // it, while an unpaid document without an id does not, as there is no invoice to book the
    // payment on.
    const struct {
        std::optional<qint64> invoiceId;
        std::optional<QString> status;
        bool offered;
    } openers[] = {
        {7, QString("paid"), false},  {7, QString("partial"), true}, {7, QString("unpaid"), true},
        {7, std::nullopt, true},      {std::nullopt, QString("unpaid"), false}, {std::nullopt, std::nullopt, false},
    };
    for (const auto &c : openers) {
        auto *screen = new InvoicePreviewScreen(pdf, "INV-1.pdf", "INV-1", c.invoiceId, c.status);
        Navigator::push(screen);
        // Lets pending events run first, so that the button's visibility is final when it is read.
        settleEvents();
        auto *button = child<PrimaryButton>(screen, "receivePaymentButton");
        // A button that was never made and one that is hidden both count as not offered.
        EXPECT_EQ(button != nullptr && button->isVisible(), c.offered)
            << c.invoiceId.value_or(-1) << " " << c.status.value_or("(none)").toStdString();
        Navigator::pop(screen);
    }
}

TEST_F(DocumentScreens, PreviewShowsEveryPageAndSurvivesBytesThatAreNoPdf)
{
    // Eighty lines are enough for a second page, which the check below confirms; with a single
    // page, the comparison of page counts would prove little.
    const QByteArray pdf = samplePdf(80);
    const int pages = pdfPageCount(pdf);
    ASSERT_GE(pages, 2);
    auto *screen = new InvoicePreviewScreen(pdf, "INV-1.pdf", "INV-1");
    Navigator::push(screen);
    EXPECT_EQ(screen->document()->status(), QPdfDocument::Status::Ready);
    EXPECT_EQ(screen->document()->pageCount(), pages);
    EXPECT_EQ(screen->pageView()->pageMode(), QPdfView::PageMode::MultiPage);
    EXPECT_TRUE(screen->pageView()->isVisible());
    // The view renders its pages on a thread of its own and paints blank pages until they come.
    WAIT_UNTIL(showsInk(screen->pageView()->viewport()), 15000);
    if (const QString shots = documentShotsFolder(); !shots.isEmpty()) {
        // A new size makes the view render again, so the ink has to be awaited a second time
        // before the picture is taken.
        host.resize(1280, 720);
        settleEvents();
        WAIT_UNTIL(showsInk(screen->pageView()->viewport()), 15000);
        host.grab().save(shots + "/preview.png");
    }

    // Opening unreadable bytes must neither crash nor leave an empty view: the view is hidden and
    // a label takes its place.
    auto *broken = new InvoicePreviewScreen("not a pdf", "x.pdf", "X");
    Navigator::push(broken);
    settleEvents();
    EXPECT_FALSE(broken->pageView()->isVisible());
    // Stops the test here when the label is missing, since the next line calls through the
    // pointer.
    ASSERT_NE(child<QLabel>(broken, "unreadableDocument"), nullptr);
    EXPECT_TRUE(child<QLabel>(broken, "unreadableDocument")->isVisible());
}

TEST_F(DocumentScreens, APreviewClosedWhileItsPagesRenderGoesCleanly)
{
    // Pages render on the view's own thread from the document's bytes; closing the preview at
    // once must end that thread before the document and the bytes go.
    const QByteArray pdf = samplePdf(120);
    // Twenty rounds, because a clash between two threads depends on timing and may not show in a
    // single one.
    for (int round = 0; round < 20; ++round) {
        // A copy of its own, as the app hands over: freed with the screen.
        QPointer<InvoicePreviewScreen> screen =
            new InvoicePreviewScreen(QByteArray(pdf.constData(), pdf.size()), "INV-1.pdf", "INV-1");
        Navigator::push(screen);
        settleEvents();
        screen->pageView()->viewport()->repaint(); // asks the render thread for the visible pages
        Navigator::pop(screen);
        // A deferred deletion normally waits for the event loop. Sending those events now destroys
        // the screen at once, while its pages may still be rendering.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // QPointer turns null when its object is destroyed, so this proves the screen is really
        // gone and did not merely leave the stack.
        ASSERT_TRUE(screen.isNull());
    }
    // The next preview renders as usual.
    auto *screen = new InvoicePreviewScreen(pdf, "INV-1.pdf", "INV-1");
    Navigator::push(screen);
    WAIT_UNTIL(showsInk(screen->pageView()->viewport()), 15000);
}

TEST(PaymentEntry, AmountsAreReadAndLimitedInPaise)
{
    // Each row gives the typed text, the due amount, the number read from it and the message for
    // it, where an empty message means accepted. Reading and refusing are separate steps:
    // "1000.01" reads well and is refused only against a due of 1000.
    const struct {
        const char *typed;
        double due;
        std::optional<double> parsed;
        const char *refusal;
    } cases[] = {
        {"1,500", 2000, 1500, ""},
        {"  250.50 ", 300, 250.5, ""},
        {"1000", 1000, 1000, ""},
        {"1000.00", 1000, 1000, ""},
        {"1000.01", 1000, 1000.01, "Amount cannot be greater than due amount (Rs. 1,000.00)"},
        // Three times 10.10 is stored as 30.299999999999997: 30.30 is all of it, not more.
        {"30.30", 3 * 10.10, 30.30, ""},
        {"30.31", 3 * 10.10, 30.31, "Amount cannot be greater than due amount (Rs. 30.30)"},
        {"0", 100, 0, "Please enter a valid payment amount"},
        {"0.004", 100, 0, "Please enter a valid payment amount"},
        {"33.335", 100, 33.34, ""},  // held to the paisa: never sent with a third decimal
        // Signs and exponents are typos in an amount field, never values.
        {"-5", 100, std::nullopt, "Please enter a valid payment amount"},
        {"", 100, std::nullopt, "Please enter a valid payment amount"},
        {"abc", 100, std::nullopt, "Please enter a valid payment amount"},
        {"12abc", 100, std::nullopt, "Please enter a valid payment amount"},
        {"1e400", 100, std::nullopt, "Please enter a valid payment amount"},
        {"nan", 100, std::nullopt, "Please enter a valid payment amount"},
        {"1e2", 100, std::nullopt, "Please enter a valid payment amount"},
        {"1,00,000", 200000, 100000, ""},
        {"0.5", 0, 0.5, "Amount cannot be greater than due amount (Rs. 0.00)"},
        {"0", 0, 0, "Please enter a valid payment amount"},
    };
    // The two static functions are called directly, so no sheet is opened. "0.004" shows them
    // working together: it rounds to 0 paise, reads as 0 and is then refused as no valid amount.
    for (const auto &c : cases) {
        const std::optional<double> parsed = PaymentEntryDialog::_parseAmount(c.typed);
        // Compares the doubles exactly, so 33.335 must come back as the very value of 33.34 and
        // not as something close to it.
        EXPECT_EQ(parsed, c.parsed) << c.typed;
        EXPECT_EQ(PaymentEntryDialog::_refusal(parsed, c.due), c.refusal) << c.typed << " against " << c.due;
    }
}

TEST_F(DocumentScreens, PaymentSheetClosesWithWhatWasTypedOrNothing)
{
    std::optional<std::optional<PaymentEntryResult>> result;
    auto running = openSheet(1000, &result);
    // The task has already run up to its wait, so the sheet is on top without any events being
    // processed.
    auto *sheet = qobject_cast<PaymentEntryDialog *>(Navigator::top());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(labelText(sheet, "dueAmountText"), "Rs. 1,000.00");
    EXPECT_EQ(child<QLineEdit>(sheet, "amountField")->text(), "") << "never prefilled";

    // A refused amount keeps the sheet open with what was typed.
    type(sheet, "amountField", "1000.01");
    // 1000.01 is one paisa over the due amount, the smallest excess there is.
    click(sheet, "confirmButton");
    EXPECT_EQ(MessageBar::currentText(sheet), "Amount cannot be greater than due amount (Rs. 1,000.00)");
    EXPECT_EQ(Navigator::top(), sheet);
    EXPECT_EQ(child<QLineEdit>(sheet, "amountField")->text(), "1000.01");
    if (const QString shots = documentShotsFolder(); !shots.isEmpty())
        host.grab().save(shots + "/payment-sheet.png");

    // Keys that make no amount are refused as they are typed, with the reason.
    auto *amount = child<QLineEdit>(sheet, "amountField");
    amount->clear();
    // Sent key by key, as a person types: the minus and the "e" are turned away one at a time, and
    // the digits on either side stay as 53.
    QTest::keyClicks(amount, "-5e3");
    EXPECT_EQ(amount->text(), "53");
    EXPECT_EQ(MessageBar::currentText(sheet), "Amount must be a number, like 1250 or 1,250.50.");

    type(sheet, "amountField", "1,000");
    auto *mode = child<QComboBox>(sheet, "modeField");
    // Chosen by the value stored with the entry, so the test does not depend on the wording or
    // order of the list.
    mode->setCurrentIndex(mode->findData("bank"));
    type(sheet, "noteField", "  paid by UPI  ");
    click(sheet, "confirmButton");
    WAIT_UNTIL(result.has_value(), 5000);
    // Must hold before the double dereference below: the sheet has closed, and it closed with a
    // payment.
    ASSERT_TRUE(result->has_value());
    // The comma is dropped from "1,000" and the blanks around the note are trimmed, while the one
    // between its words stays.
    EXPECT_EQ(**result, (PaymentEntryResult{1000, "bank", "paid by UPI"}));

    // Untouched mode is cash and a blank note is empty.
    result.reset();
    auto second = openSheet(500, &result);
    sheet = qobject_cast<PaymentEntryDialog *>(Navigator::top());
    type(sheet, "amountField", "500");
    type(sheet, "noteField", "   ");
    click(sheet, "confirmButton");
    WAIT_UNTIL(result.has_value(), 5000);
    EXPECT_EQ(**result, (PaymentEntryResult{500, "cash", ""}));

    // Both ways out are tried with an amount already typed, so the empty inner optional shows that
    // the typing was thrown away.
    for (const char *closer : {"cancelButton", "closeButton"}) {
        result.reset();
        auto third = openSheet(500, &result);
        sheet = qobject_cast<PaymentEntryDialog *>(Navigator::top());
        type(sheet, "amountField", "100");
        click(sheet, closer);
        WAIT_UNTIL(result.has_value(), 5000);
        EXPECT_FALSE(result->has_value()) << closer;
    }
}

TEST_F(DocumentScreens, PaymentSheetStacksBelow360Pixels)
{
    // The two widths on either side of the limit: 359 stacks the buttons, 360 still has room for
    // them side by side.
    for (const auto &[width, narrow] : {std::pair{359, true}, std::pair{360, false}}) {
        host.resize(width, 700);
        std::optional<std::optional<PaymentEntryResult>> result;
        auto running = openSheet(10, &result);
        auto *sheet = qobject_cast<PaymentEntryDialog *>(Navigator::top());
        // Geometry is only right once the layout has run, so events are processed before any
        // position is read.
        settleEvents();
        EXPECT_EQ(sheet->width(), width);
        EXPECT_EQ(sheet->isNarrow(), narrow) << width;
        auto *cancel = child<QPushButton>(sheet, "cancelButton");
        auto *confirm = child<PrimaryButton>(sheet, "confirmButton");
        if (narrow)
            EXPECT_LT(cancel->geometry().bottom(), confirm->geometry().top()) << "Cancel above the confirm button";
        else
            EXPECT_LT(cancel->geometry().right(), confirm->geometry().left()) << "Cancel at the left";
        // Each sheet is closed before the next width, so sheets do not pile up and the task ends
        // before the optional it writes to goes out of scope.
        click(sheet, "cancelButton");
        WAIT_UNTIL(result.has_value(), 5000);
    }
}

namespace {
// A credit invoice of two teas in the test business: its id and number.
std::pair<qint64, QString> creditInvoice(ItemsTestWorld &world)
{
    const Item tea = world.addItem("Assam Tea", 10, 40, 100);
    Invoice invoice;
    invoice.customerName = "Meera";
    invoice.paymentMode = "credit";
    invoice.subtotal = 200;
    invoice.grandTotal = 200;
    InvoiceLine line;
    line.itemId = tea.id;
    line.itemNameSnapshot = tea.name;
    line.quantity = 2;
    line.sellPriceSnapshot = 100;
    line.lineTotal = 200;
    const QJsonObject answer = awaitTask(InvoiceService::createInvoice(invoice, {line}, 0.0));
    return {answer.value("invoice_id").toInteger(), answer.value("invoice_number").toString()};
}
} // namespace

TEST_F(DocumentScreens, ReceivePaymentFromThePreviewIsRecordedOnceAndTellsTheOpener)
{
    // Created before the invoice and kept to the end: the invoice, the payment and the checks
    // afterwards all go through this backend.
    ItemsTestWorld world;
    const auto [id, number] = creditInvoice(world);
    auto *screen = new InvoicePreviewScreen(samplePdf(), "INV.pdf", number, id, QString("unpaid"));
    // Attached before anything is pressed, so no signal can be missed.
    QSignalSpy recorded(screen, &InvoicePreviewScreen::paymentRecorded);
    std::optional<QVariant> result;
    auto opener = openAndRecord(screen, &result);
    // The depth with the preview on top; one more level is all that the repeated presses may add.
    const int depth = Navigator::depth();

    // Pressed three times: one sheet, the presses after the first are ignored while it runs.
    auto *receive = child<PrimaryButton>(screen, "receivePaymentButton");
    // The clicks follow each other with no wait between them, so the second and third arrive while
    // the first is still being handled.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(receive, Qt::LeftButton);
    // The sheet does not open at once: the invoice is fetched first, and its due amount shows in
    // the sheet as Rs. 200.00.
    WAIT_UNTIL(qobject_cast<PaymentEntryDialog *>(Navigator::top()), 10000);
    EXPECT_TRUE(screen->isReceivingPayment());
    auto *sheet = qobject_cast<PaymentEntryDialog *>(Navigator::top());
    EXPECT_EQ(labelText(sheet, "sheetSubtitle"), "Enter received amount for invoice " + number);
    EXPECT_EQ(labelText(sheet, "dueAmountText"), "Rs. 200.00");
    EXPECT_EQ(Navigator::depth(), depth + 1) << "one sheet over the preview";
    // Calls the slot itself and so goes around the button; the call must be ignored even then,
    // while a payment is running.
    auto again = screen->_receivePayment();
    settleEvents();
    EXPECT_EQ(Navigator::depth(), depth + 1);

    // Less than the 200 due, which leaves 50 open and makes the stored status partial.
    type(sheet, "amountField", "150");
    click(sheet, "confirmButton");
    WAIT_UNTIL(result.has_value(), 10000);
    // The preview closes with "paid" although only part was paid: it tells the opener that a
    // payment was made, not that the invoice is settled. The invoice's own status is read from the
    // backend below.
    EXPECT_EQ(result->toString(), "paid");
    EXPECT_EQ(recorded.count(), 1);
    const std::optional<Invoice> stored = awaitTask(InvoiceService::getInvoiceById(id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->paymentStatus, "partial");
    EXPECT_DOUBLE_EQ(stored->paidAmount, 150);
    // One payment after three presses and a direct call is the proof that nothing was booked
    // twice.
    EXPECT_EQ(awaitTask(InvoiceService::getInvoicePayments(id)).size(), 1);
}

// Runs through four endings on the same preview and the same invoice, so the order matters: the
// 200 due drops to 100, then to 0, before the invoice is deleted. After each of them the preview
// must still be on top.
TEST_F(DocumentScreens, ADismissedSheetADeletedInvoiceAndARefusalLeaveThePreviewOpen)
{
    ItemsTestWorld world;
    const auto [id, number] = creditInvoice(world);
    auto *screen = new InvoicePreviewScreen(samplePdf(), "INV.pdf", number, id, QString("unpaid"));
    std::optional<QVariant> result;
    auto opener = openAndRecord(screen, &result);

    // Dismissed: no payment, the button works again.
    auto first = screen->_receivePayment();
    WAIT_UNTIL(qobject_cast<PaymentEntryDialog *>(Navigator::top()), 10000);
    click(Navigator::top(), "cancelButton");
    WAIT_UNTIL(!screen->isReceivingPayment(), 5000);
    EXPECT_EQ(Navigator::top(), screen);
    EXPECT_TRUE(awaitTask(InvoiceService::getInvoicePayments(id)).isEmpty());

    // The backend refuses (the due amount was paid elsewhere meanwhile): its message, the
    // preview stays and may try again.
    auto second = screen->_receivePayment();
    WAIT_UNTIL(qobject_cast<PaymentEntryDialog *>(Navigator::top()), 10000);
    // Paid behind the open sheet, which still holds the due amount of 200 it was opened with.
    awaitTask(InvoiceService::receiveInvoicePayment(id, 100, "cash", ""));
    auto *sheet = Navigator::top();
    // 200 passes the sheet's own check against that older amount, so the refusal has to come from
    // the backend, which knows that only 100 is left.
    type(sheet, "amountField", "200");
    click(sheet, "confirmButton");
    WAIT_UNTIL(!screen->isReceivingPayment(), 10000);
    EXPECT_EQ(Navigator::top(), screen);
    EXPECT_EQ(MessageBar::currentText(screen), "Amount cannot be greater than due amount (Rs. 100.00)");
    // An unset result means the preview has not closed; its opener has been told nothing.
    EXPECT_FALSE(result.has_value());

    // Paid in full elsewhere while the sheet was open: the backend says so in the words the
    // preview uses for a paid invoice.
    auto third = screen->_receivePayment();
    WAIT_UNTIL(qobject_cast<PaymentEntryDialog *>(Navigator::top()), 10000);
    // The sheet was opened with 100 due, and this settles it. The 100 typed next is within the
    // sheet's limit, so again only the backend can refuse it.
    awaitTask(InvoiceService::receiveInvoicePayment(id, 100, "cash", ""));
    sheet = Navigator::top();
    type(sheet, "amountField", "100");
    click(sheet, "confirmButton");
    WAIT_UNTIL(!screen->isReceivingPayment(), 10000);
    EXPECT_EQ(Navigator::top(), screen);
    EXPECT_EQ(MessageBar::currentText(screen), "This invoice is already fully paid");
    EXPECT_FALSE(result.has_value());

    // Deleted after the preview opened: nothing happens, no sheet, no message.
    MessageBar::clear(screen);
    awaitTask(InvoiceService::deleteInvoice(id));
    // Awaited directly, unlike the calls above: with no invoice there is no sheet to wait for, so
    // the task finishes without any input.
    awaitTask(screen->_receivePayment());
    settleEvents();
    EXPECT_EQ(Navigator::top(), screen);
    EXPECT_EQ(MessageBar::currentText(screen), "");
    EXPECT_FALSE(screen->isReceivingPayment());
    EXPECT_FALSE(result.has_value());
}
