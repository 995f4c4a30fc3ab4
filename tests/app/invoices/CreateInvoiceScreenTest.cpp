// The invoice editor against the local backend, driven as a person would on the offscreen
// platform: what it saves, what it refuses, what its opener receives, and that a failed PDF
// never leads to a second invoice.
#include "AnswerDroppingProxy.h"
#include "AwaitTask.h"
#include "TestBackend.h"
#include "WidgetTest.h"
#include "items/ItemsTestWorld.h"
#include "desktop/DesktopTitlebar.h"
#include "documents/DocumentFiles.h"
#include "documents/DocumentTestSupport.h"
#include "screens/documents/InvoicePreviewScreen.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "widgets/DocumentLineCard.h"
#include "screens/salesdocs/RecentPicks.h"
#include "services/business/TaxService.h"
#include "services/core/BusinessScope.h"
#include "services/invoices/InvoiceService.h"
#include "services/items/ItemService.h"
#include "services/ledger/AccountsLedgerService.h"
#include "services/parties/CustomerService.h"
#include "utils/AppException.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"
#include "widgets/SuggestionList.h"
#include "widgets/UnsavedChanges.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// A window holding the screen stack, and the PDF step replaced by one that records what it was
// given (and fails while `failures` lasts).
struct EditorWorld : ItemsTestWorld {
    // Screens pushed by the tests are shown in this window. It is a member, so it outlives the
    // destructor body that puts the document steps back.
    NavigatorHost host;
    // Member initialisers run before the constructor body, so this copy is taken before the steps
    // are replaced below.
    CreateInvoiceScreen::DocumentSteps previous = CreateInvoiceScreen::documentSteps();
    // Holds the invoices whose PDF step succeeded, in order; a failed attempt leaves no entry. It
    // stays empty in tests that switch back to the default steps.
    QList<Invoice> printed;
    // The number of coming PDF attempts that throw. Each failing attempt lowers it by one, so
    // tests also read a return to 0 as proof that the PDF step was reached.
    int failures = 0;

    EditorWorld()
    {
        // The window has to be shown, because Qt reports a child as visible only when its
        // ancestors are, and many waits below ask for isVisible().
        host.resize(900, 1000);
        host.show();
        CreateInvoiceScreen::documentSteps().make = [this](Invoice invoice,
                                                          QList<InvoiceLine>) -> QCoro::Task<InvoiceDocument> {
            // The co_return below makes this lambda a coroutine, so the exception is kept in the
            // returned task and surfaces where the editor awaits it, as a real write error would.
            if (failures > 0) {
                --failures;
                throw AppException(QStringLiteral("the disk is full"));
            }
            printed.append(invoice);
            co_return InvoiceDocument{QByteArray("%PDF-1.4"), invoice.invoiceNumber + ".pdf"};
        };
        CreateInvoiceScreen::documentSteps().preview = [](const InvoiceDocument &, const QString &number) {
            auto *page = new QWidget;
            page->setObjectName(QStringLiteral("previewOf:") + number);
            return page;
        };
    }
    // The steps are shared by all editors and the make step holds a pointer to this world; left in
    // place, it would be called by a later test after the world is gone.
    ~EditorWorld() { CreateInvoiceScreen::documentSteps() = previous; }

    void setTax(bool enabled, const QString &state)
    {
        // Written straight to the business's row, whoever is signed in, so a test can change the
        // tax switch or the state between two editors.
        TestBackend::admin()->exec("UPDATE business_profiles SET tax_system_enabled = $2, state = $3 WHERE business_id = $1",
                                   {businessId.toUtf8(), QByteArray(enabled ? "true" : "false"), state.toUtf8()});
    }

    Customer addCustomer(const QString &name, const QString &state, std::optional<int> creditDays = {})
    {
        // Every customer gets the same phone number, so two customers given the same name differ
        // only in state and credit days. The returned copy carries the new id, which tests compare
        // with the editor's linked customer.
        Customer customer;
        customer.name = name;
        customer.state = state;
        customer.phone = "98450 12345";
        customer.creditDueDays = creditDays;
        customer.id = awaitTask(CustomerService::addCustomer(customer));
        return customer;
    }

    QList<Invoice> invoices() { return awaitTask(InvoiceService::searchInvoices(50)); }

    // An item taxed at 18 % GST in a Karnataka business with the tax switch on.
    Item addTaxedItem(const QString &name, double cost, double price, const QString &pricingMode)
    {
        // This overwrites the business's tax settings, so a test that wants another state or the
        // switch off must call setTax after adding the item. The rate is created first because the
        // item refers to it by id, and a second write attaches it to the stored item.
        setTax(true, "Karnataka");
        const qint64 rateId = awaitTask(TaxService::addTaxRate("gst", 18));
        Item item = addItem(name, 10, cost, price);
        item.taxRateId = rateId;
        item.pricingMode = pricingMode;
        awaitTask(ItemService::updateItem(item));
        return item;
    }
};

// Opens the editor and waits for its form; the result task resolves when it leaves the stack.
struct Opened {
    // A plain pointer that owns nothing: it is meant for use while the screen is on the stack,
    // since a screen may be deleted after it has been popped.
    CreateInvoiceScreen *screen;
    QCoro::Task<QVariant> result;
};

Opened open(CreateInvoiceScreen::Args args = {})
{
    // The push is not awaited here, so the caller can drive the screen while its result is still
    // pending. A QCoro task can be moved but not copied, which is why tests hand the result to
    // awaitTask with std::move.
    auto *screen = new CreateInvoiceScreen(std::move(args));
    QCoro::Task<QVariant> result = Navigator::push(screen);
    return {screen, std::move(result)};
}

QString shown(QWidget *root, const QString &summaryLabel)
{
    // Summary values are found by the object name "summary:" plus the row's label. The fallback
    // text tells a row that is not there from one that shows an empty value or zero, and tests
    // compare with it to prove a row absent.
    auto *value = root->findChild<QLabel *>(QStringLiteral("summary:") + summaryLabel);
    return value ? value->text() : QStringLiteral("(no row)");
}

// Types into the item search and picks the first suggestion, as a person would.
void addBySearch(CreateInvoiceScreen *screen, const QString &query)
{
    type(screen, "itemSearchField", query);
    auto *list = child<SuggestionList>(screen, "itemSuggestions");
    WAIT_UNTIL(list->isVisible() && list->count() > 0, 15000);
    // Counted before the click, because the pick can take effect either way: a new item adds a
    // line, while an item already on the invoice raises its quantity. The wait accepts both.
    // value(0) gives a default line when the list is empty, so asking for its quantity is valid
    // even then.
    const int before = int(screen->state().billItems.size());
    // List widgets take mouse events on their viewport, and visualItemRect gives the row in
    // viewport coordinates, so the centre of row 0 can be used directly.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    WAIT_UNTIL(screen->state().billItems.size() > before || screen->state().billItems.value(0).quantity > 1, 5000);
}

// A new GST invoice to a Karnataka customer with the item that `query` finds.
void fillSameStateGstInvoice(CreateInvoiceScreen *screen, const QString &query)
{
    WAIT_UNTIL(!screen->isLoading(), 20000);
    screen->setInvoiceType(QStringLiteral("gst_invoice"));
    // The customer's state equals the state set by addTaxedItem, so the tax splits into CGST and
    // SGST instead of IGST.
    screen->setCustomerState("Karnataka");
    addBySearch(screen, query);
}

// Presses save and waits for the preview that follows a successful save; closes it.
void saveAndClosePreview(CreateInvoiceScreen *screen)
{
    click(screen, "saveButton");
    WAIT_UNTIL(Navigator::top() && Navigator::top()->objectName().startsWith("previewOf:"), 20000);
    Navigator::pop(Navigator::top());
}

} // namespace

TEST(CreateInvoiceScreen, CreatesACreditInvoiceWithAPartPaymentThenEditsItsPhoneOnly)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    world.setTax(true, "Karnataka");
    const qint64 rateId = awaitTask(TaxService::addTaxRate("gst", 18));
    // The pricing mode is left as addItem stores it, and the figures below show it as tax
    // inclusive: 118 holds 100 of goods and 18 of tax at 18 %.
    Item tea = world.addItem("Assam Tea", 10, 50, 118, "TEA-1");
    tea.taxRateId = rateId;
    awaitTask(ItemService::updateItem(tea));
    // Kerala against the shop's Karnataka makes this a sale between states. The 15 credit days are
    // what later fills in the due date.
    world.addCustomer("Kavya Traders", "Kerala", 15);

    Opened opened = open();
    CreateInvoiceScreen *screen = opened.screen;
    WAIT_UNTIL(!screen->isLoading(), 20000);
    // The tax switch is on: the type comes first, and only then the form.
    EXPECT_TRUE(child<QWidget>(screen, "gstChoice")->isVisible());
    EXPECT_FALSE(child<QWidget>(screen, "customerNameField")->isVisible());
    click(screen, "gstChoice");
    WAIT_UNTIL(child<QWidget>(screen, "customerNameField")->isVisible(), 5000);

    type(screen, "customerNameField", "Kavya");
    auto *customers = child<SuggestionList>(screen, "customerSuggestions");
    // Waiting for exactly one row makes sure that the click on row 0 lands on this customer.
    WAIT_UNTIL(customers->isVisible() && customers->count() == 1, 15000);
    QTest::mouseClick(customers->viewport(), Qt::LeftButton, {}, customers->visualItemRect(customers->item(0)).center());
    WAIT_UNTIL(screen->state().selectedCustomer.has_value(), 5000);
    EXPECT_TRUE(child<QWidget>(screen, "customerLinkedNote")->isVisible());
    EXPECT_EQ(child<QComboBox>(screen, "statePicker")->currentText(), "Kerala");

    // The same item is found once by name and once by SKU, and the second pick must join the first
    // line: one line with quantity 2, or 2 x 118 = 236.
    addBySearch(screen, "Assam");
    addBySearch(screen, "TEA-1");
    ASSERT_EQ(screen->state().billItems.size(), 1);
    EXPECT_EQ(screen->state().billItems[0].quantity, 2);
    // Another state: the inclusive 236 splits into 200 and 36 of IGST.
    EXPECT_EQ(shown(screen, "Output IGST"), "Rs. 36.00");
    EXPECT_EQ(shown(screen, "Grand Total"), "Rs. 236.00");

    auto *mode = child<QComboBox>(screen, "paymentModePicker");
    // Setting the index in code does not emit activated(), which Qt keeps for a choice made by the
    // user, so the signal is emitted by hand to reach the editor's handler.
    mode->setCurrentIndex(mode->findData("credit"));
    emit mode->activated(mode->currentIndex());
    type(screen, "collectedField", "100");
    // 236 less the 100 collected leaves 136. It is waited for, as the summary may be refreshed a
    // little after the typing.
    WAIT_EQ(shown(screen, "Due Amount"), QStringLiteral("Rs. 136.00"), 2000);
    WAIT_UNTIL(screen->state().dueDate.has_value(), 2000);   // the customer's 15 days, by itself
    saveAndClosePreview(screen);
    const QVariant result = awaitTask(std::move(opened.result));
    EXPECT_EQ(result, QVariant(true));

    ASSERT_EQ(world.printed.size(), 1);
    const Invoice created = world.invoices().value(0);
    EXPECT_EQ(world.printed[0].invoiceNumber, created.invoiceNumber);
    EXPECT_EQ(world.printed[0].paymentStatus, "partial");
    EXPECT_EQ(created.paymentStatus, "partial");
    EXPECT_DOUBLE_EQ(created.paidAmount, 100);
    EXPECT_DOUBLE_EQ(created.grandTotal, 236);
    EXPECT_DOUBLE_EQ(created.taxAmount, 36);
    // The customer's "98450 12345" is stored without the space and with +91 in front; the edit
    // below expects the same treatment of a typed number.
    EXPECT_EQ(created.customerPhone, "+919845012345");
    EXPECT_TRUE(created.dueDate.has_value());
    // Two of the ten in stock were sold.
    EXPECT_EQ(awaitTask(ItemService::getItemById(*tea.id))->stock, 8);

    // Edit: change the phone only. Totals, type and payment stay as stored.
    Opened edit = open({.invoiceId = created.id});
    WAIT_UNTIL(!edit.screen->isLoading(), 20000);
    EXPECT_EQ(child<QLineEdit>(edit.screen, "invoiceNumberField")->text(), created.invoiceNumber);
    // The invoice keeps its number: shown, not to be typed over (it would not be saved).
    EXPECT_TRUE(child<QLineEdit>(edit.screen, "invoiceNumberField")->isReadOnly());
    // Payment mode and invoice type are closed to change in an edit, which fits the later checks
    // that the paid amount and the tax stay as they were.
    EXPECT_FALSE(child<QComboBox>(edit.screen, "paymentModePicker")->isEnabled());
    EXPECT_FALSE(child<QWidget>(edit.screen, "changeTypeButton")->isVisible());
    type(edit.screen, "phoneField", "99000 11111");
    saveAndClosePreview(edit.screen);
    EXPECT_EQ(awaitTask(std::move(edit.result)), QVariant(true));
    const Invoice edited = *awaitTask(InvoiceService::getInvoiceById(*created.id));
    EXPECT_EQ(edited.customerPhone, "+919900011111");
    EXPECT_DOUBLE_EQ(edited.grandTotal, 236);
    EXPECT_DOUBLE_EQ(edited.taxAmount, 36);
    EXPECT_DOUBLE_EQ(edited.paidAmount, 100);
    EXPECT_EQ(edited.invoiceNumber, created.invoiceNumber);
    // Still 8: saving the edit must not take the two items out of stock a second time, nor add
    // another invoice.
    EXPECT_EQ(awaitTask(ItemService::getItemById(*tea.id))->stock, 8);
    EXPECT_EQ(world.invoices().size(), 1);
}

TEST(CreateInvoiceScreen, EditingKeepsTheInvoicesArchivedCustomerOverANamesake)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    world.setTax(false, "Karnataka");
    const Customer kept = world.addCustomer("Kavya Traders", "Kerala");
    // The invoice is created through the service, so that its customer can be archived before any
    // editor opens it.
    Invoice header;
    header.customerId = kept.id;
    header.customerName = kept.name;
    header.subtotal = header.grandTotal = 50;
    InvoiceLine line;
    line.itemNameSnapshot = "Tea";
    line.quantity = 1;
    line.sellPriceSnapshot = line.lineTotal = 50;
    const qint64 invoiceId = awaitTask(InvoiceService::createInvoice(header, {line})).value("invoice_id").toInteger();
    // The order matters: the invoice already holds the customer's id when that customer is
    // archived, and only then does an active customer with the same name appear. An editor that
    // searched by name, or among active customers only, would link the namesake.
    awaitTask(CustomerService::archiveCustomer(*kept.id));
    const Customer namesake = world.addCustomer("Kavya Traders", "Goa");

    Opened edit = open({.invoiceId = invoiceId});
    WAIT_UNTIL(!edit.screen->isLoading(), 20000);
    ASSERT_TRUE(edit.screen->state().selectedCustomer.has_value());
    EXPECT_EQ(edit.screen->state().selectedCustomer->id, kept.id) << "not the namesake " << *namesake.id;
    EXPECT_TRUE(child<QWidget>(edit.screen, "customerLinkedNote")->isVisible());
    saveAndClosePreview(edit.screen);
    EXPECT_EQ(awaitTask(std::move(edit.result)), QVariant(true));
    // Saving without a change must write the archived customer's id back, neither dropping it nor
    // replacing it with the namesake's.
    EXPECT_EQ(awaitTask(InvoiceService::getInvoiceById(invoiceId))->customerId, kept.id);
}

TEST(CreateInvoiceScreen, AFailedPdfAfterTheCreateNeverCreatesASecondInvoice)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    const Item rice = world.addItem("Rice", 20, 40, 60);
    // Two failures cover the first save and the second press; the third press gets its PDF.
    world.failures = 2;

    Opened opened = open();
    WAIT_UNTIL(!opened.screen->isLoading(), 20000);
    addBySearch(opened.screen, "Rice");
    click(opened.screen, "saveButton");
    // The message has to tell the user three things: that the PDF failed, which invoice was stored
    // nevertheless, and the reason given by the failed step.
    WAIT_UNTIL(MessageBar::currentText(opened.screen).contains("could not be made"), 20000);
    const QList<Invoice> once = world.invoices();
    ASSERT_EQ(once.size(), 1);
    EXPECT_TRUE(MessageBar::currentText(opened.screen).contains(once[0].invoiceNumber));
    EXPECT_TRUE(MessageBar::currentText(opened.screen).contains("the disk is full"));
    EXPECT_EQ(Navigator::top(), opened.screen) << "the editor stays";

    // Pressing again (twice) only tries the PDF again.
    WAIT_UNTIL(!opened.screen->isSaving(), 5000);
    click(opened.screen, "saveButton");
    // A finished save alone proves little, since isSaving() may also be false before the press
    // takes effect. The failure count reaching 0 shows that this press got as far as the PDF step.
    WAIT_UNTIL(!opened.screen->isSaving() && world.failures == 0, 20000);
    saveAndClosePreview(opened.screen);
    EXPECT_EQ(awaitTask(std::move(opened.result)), QVariant(true));
    EXPECT_EQ(world.invoices().size(), 1);
    // Three presses sold one item: 20 - 1 = 19. Only the last PDF attempt is recorded, and it
    // carries the number of the invoice stored by the first press.
    EXPECT_EQ(awaitTask(ItemService::getItemById(*rice.id))->stock, 19);
    ASSERT_EQ(world.printed.size(), 1);
    EXPECT_EQ(world.printed[0].invoiceNumber, once[0].invoiceNumber);
}

// The invoice was stored but its answer was lost on the way back. The network layer sends the
// request again by itself after a broken connection; where those answers are lost too, the
// editor says the save failed and the person presses again. Either way the same form finds the
// stored invoice instead of writing a second. A form changed after the failure is a new invoice.
TEST(CreateInvoiceScreen, ASaveWhoseAnswerWasLostIsStoredOnce)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    const Item rice = world.addItem("Rice", 20, 40, 60);
    // The proxy stands between the services and the backend, and the path marks the request whose
    // answers it can drop. Signing in again with the proxy's address is what routes the editor's
    // requests through it.
    AnswerDroppingProxy network(QUrl(TestBackend::url()), "/rest/v1/rpc/create_invoice");
    world.signIn(world.owner, world.businessId, network.url());

    using Cut = AnswerDroppingProxy::Cut;
    const struct {
        const char *name;
        Cut cut;
        bool changedBeforeRetry;
    } cases[] = {
        {"one answer lost, sent again by the network layer", Cut::BeforeTheAnswer, false},
        {"every answer lost, pressed again unchanged", Cut::InsideTheAnswer, false},
        {"every answer lost, changed before pressing again", Cut::InsideTheAnswer, true},
    };
    // Units of rice sold over all cases: 1 + 1 + 2 = 4, so the stock should end at 20 - 4 = 16.
    int sold = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each case, because the invoices of earlier cases stay in the same
        // business.
        const qsizetype before = world.invoices().size();
        Opened opened = open();
        WAIT_UNTIL(!opened.screen->isLoading(), 20000);
        addBySearch(opened.screen, "Rice");
        const bool onlyOnce = c.cut == Cut::BeforeTheAnswer;
        // The figure 100 stands for "every answer": it only has to exceed the number of times the
        // network layer repeats a request by itself.
        network.dropNextAnswers(onlyOnce ? 1 : 100, c.cut);
        const int sent = network.markedRequests();
        click(opened.screen, "saveButton");
        if (onlyOnce) {
            // Dropping is finished and the save has ended, so the repeated request got its answer
            // through. Waiting for the save alone could pass before the press took effect.
            WAIT_UNTIL(network.dropsLeft() == 0 && !opened.screen->isSaving(), 20000);
        } else {
            WAIT_UNTIL(!opened.screen->isSaving() && !MessageBar::currentText(opened.screen).isEmpty(), 20000);
            // Dropping stops here, so that the next press can receive its answer.
            network.dropNextAnswers(0, c.cut);
        }
        const QList<Invoice> afterLoss = world.invoices();
        ASSERT_EQ(afterLoss.size(), before + 1) << "the invoice was stored";
        // Read as the invoice just stored, which relies on the list starting with the newest one.
        const QString lostNumber = afterLoss.first().invoiceNumber;

        if (onlyOnce) {
            WAIT_UNTIL(Navigator::top() && Navigator::top()->objectName().startsWith("previewOf:"), 20000);
            // One request whose answer was cut and one repeat make two. More would mean needless
            // repeats, and fewer that the answer was never lost.
            EXPECT_EQ(network.markedRequests(), sent + 2) << "sent again by the network layer";
            Navigator::pop(Navigator::top());
        } else {
            EXPECT_EQ(Navigator::top(), opened.screen) << "the save failed as far as the editor knows";
            // A typed phone number is enough to make the form a different invoice, so this case
            // ends with two stored invoices and the unchanged one with a single invoice.
            if (c.changedBeforeRetry)
                type(opened.screen, "phoneField", "98450 12345");
            saveAndClosePreview(opened.screen);
        }
        EXPECT_EQ(awaitTask(std::move(opened.result)), QVariant(true));
        const QList<Invoice> stored = world.invoices();
        EXPECT_EQ(stored.size(), before + (c.changedBeforeRetry ? 2 : 1));
        sold += c.changedBeforeRetry ? 2 : 1;
        ASSERT_FALSE(world.printed.isEmpty());
        // The list of printed invoices grows over the cases, so the last entry belongs to this
        // one.
        const Invoice printed = world.printed.last();
        if (c.changedBeforeRetry) {
            EXPECT_NE(printed.invoiceNumber, lostNumber);
            // Number and phone must match on the same stored invoice. The phone is compared by its
            // ending, because it is stored with a country code in front.
            EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [&](const Invoice &invoice) {
                return invoice.invoiceNumber == printed.invoiceNumber && invoice.customerPhone.endsWith("9845012345");
            })) << "the changed form is an invoice of its own";
        } else {
            EXPECT_EQ(printed.invoiceNumber, lostNumber) << "the PDF is of the invoice the lost save stored";
        }
    }
    EXPECT_EQ(awaitTask(ItemService::getItemById(*rice.id))->stock, 20 - sold);
}

TEST(CreateInvoiceScreen, RefusalsShowTheirMessageAndSendNothing)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    world.addItem("Salt", 5, 10, 20);
    Opened opened = open();
    WAIT_UNTIL(!opened.screen->isLoading(), 20000);
    click(opened.screen, "saveButton");
    WAIT_EQ(MessageBar::currentText(opened.screen), QStringLiteral("Please add at least one item"), 5000);

    addBySearch(opened.screen, "Salt");
    // One Salt at 20 is on the bill, so 25 collected is more than the grand total.
    opened.screen->setPaymentMode("credit");
    type(opened.screen, "collectedField", "25");
    click(opened.screen, "saveButton");
    WAIT_EQ(MessageBar::currentText(opened.screen), QStringLiteral("Collected amount cannot be greater than grand total"), 5000);
    // Checked after both refusals, so neither the empty form nor the excessive payment may have
    // stored anything.
    EXPECT_TRUE(world.invoices().isEmpty());
    EXPECT_EQ(Navigator::top(), opened.screen);
}

TEST(CreateInvoiceScreen, AFailedOpeningLoadOffersRetryAndAWayBack)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    // An optional lets the editor be opened inside the inner block and still be used after it.
    std::optional<Opened> opened;
    {
        FixedBusinessScope none;
        // The override lasts until the end of the block. The failure page is awaited inside it, so
        // the load fails for want of a business; once the block ends the world's business applies
        // again and the retry can succeed.
        BusinessScope::Override override(none);
        opened.emplace(open());
        WAIT_UNTIL(child<QWidget>(opened->screen, "loadFailurePage")->isVisible(), 20000);
    }
    EXPECT_EQ(child<QLabel>(opened->screen, "loadFailureText")->text(), "No active business selected");
    click(opened->screen, "retryButton");
    WAIT_UNTIL(child<QWidget>(opened->screen, "formPage")->isVisible(), 20000);

    // A missing invoice to edit: said plainly, no form to save, the back arrow works.
    Opened missing = open({.invoiceId = 987654321});
    WAIT_UNTIL(child<QWidget>(missing.screen, "loadFailurePage")->isVisible(), 20000);
    // Loading again cannot bring back an invoice that does not exist, so retry is not offered
    // here, unlike in the case above.
    EXPECT_FALSE(child<QWidget>(missing.screen, "retryButton")->isVisible());
    // The button is looked up inside the failure page, because the form page has a button with the
    // same name.
    click(child<QWidget>(missing.screen, "loadFailurePage"), "backButton");
    // An invalid result tells the opener that nothing was stored.
    EXPECT_FALSE(awaitTask(std::move(missing.result)).isValid());
}

TEST(CreateInvoiceScreen, OrdersAndQuotationsHandTheirOpenersTheAgreedResult)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    const Item dal = world.addItem("Toor Dal", 10, 80, 120, "DAL");
    // The orders below call this customer "Meera", so keeping the link depends on the id and not
    // on the name.
    const Customer linked = world.addCustomer("Meera Stores", "Goa");

    // A sales order with one line the catalogue no longer has: kept, and the user is told.
    CreateInvoiceScreen::Args fromOrder;
    fromOrder.salesOrder = InvoiceSource::SalesOrder{linked.id, "Meera", "", "Panaji", "Goa", ""};
    // The agreed 115 replaces the catalogue's 120, and the second line has no item id: 2 x 115 +
    // 300 = 530, the grand total expected below.
    fromOrder.salesOrderItems = {{dal.id, "Toor Dal", "DAL", 115, 2}, {std::nullopt, "Gift hamper", "", 300, 1}};
    Opened order = open(fromOrder);
    WAIT_UNTIL(!order.screen->isLoading(), 20000);
    EXPECT_TRUE(MessageBar::currentText(order.screen).contains("Gift hamper"));
    EXPECT_EQ(order.screen->state().selectedCustomer->id, linked.id);
    // The name written by the prefill searches as typing does; the link stays.
    WAIT_UNTIL(child<SuggestionList>(order.screen, "customerSuggestions")->isVisible(), 15000);
    EXPECT_EQ(order.screen->state().selectedCustomer->id, linked.id);
    saveAndClosePreview(order.screen);
    const QVariantMap orderResult = awaitTask(std::move(order.result)).toMap();
    // QVariantMap keeps its keys sorted, so the list can be compared directly. A sales order's
    // opener gets exactly these two, while the quotation further down also gets fields such as the
    // payment status.
    EXPECT_EQ(QStringList(orderResult.keys()), QStringList({"invoice_id", "invoice_number"}));
    const qint64 invoiceId = orderResult.value("invoice_id").toLongLong();
    const InvoiceBundle bundle = *awaitTask(InvoiceService::getInvoiceBundle(invoiceId));
    EXPECT_EQ(bundle.invoice.invoiceNumber, orderResult.value("invoice_number").toString());
    EXPECT_EQ(bundle.invoice.customerId, linked.id);
    ASSERT_EQ(bundle.lines.size(), 2);
    // The line without a catalogue item is stored by its text alone. Only Toor Dal has stock to
    // take, going from 10 to 8.
    EXPECT_FALSE(bundle.lines[1].itemId.has_value());
    EXPECT_EQ(bundle.lines[1].itemNameSnapshot, "Gift hamper");
    EXPECT_DOUBLE_EQ(bundle.invoice.grandTotal, 530);
    EXPECT_EQ(awaitTask(ItemService::getItemById(*dal.id))->stock, 8);

    // A quotation: the whole answer of create_invoice.
    CreateInvoiceScreen::Args fromQuotation;
    fromQuotation.quotation = InvoiceSource::Quotation{{std::nullopt, "Walk-in", "", "", "", ""}, "QT-1"};
    // The quoted 110 differs from the catalogue's 120, and the line carries its own tax label,
    // pricing mode and rate.
    fromQuotation.quotationLines = {{dal.id, "Toor Dal", "DAL", "", "Kg", "No Tax", "inclusive", 0, 110, 1}};
    Opened quotation = open(fromQuotation);
    WAIT_UNTIL(!quotation.screen->isLoading(), 20000);
    saveAndClosePreview(quotation.screen);
    const QVariantMap answer = awaitTask(std::move(quotation.result)).toMap();
    EXPECT_TRUE(answer.contains("invoice_id"));
    EXPECT_TRUE(answer.contains("payment_status"));
    EXPECT_EQ(answer.value("invoice_number").toString(), world.printed.last().invoiceNumber);
}

TEST(CreateInvoiceScreen, EditingAfterTheTaxSwitchWasTurnedOffKeepsTheStoredTax)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    // The price excludes tax, so 18 % is added on top: 100 + 18 = 118.
    world.addTaxedItem("Mustard Oil", 80, 100, "exclusive");

    Opened opened = open();
    fillSameStateGstInvoice(opened.screen, "Mustard");
    EXPECT_EQ(shown(opened.screen, "Grand Total"), "Rs. 118.00");
    saveAndClosePreview(opened.screen);
    awaitTask(std::move(opened.result));
    const Invoice created = world.invoices().value(0);
    ASSERT_DOUBLE_EQ(created.grandTotal, 118);

    // Turned off between storing and editing, so the current setting contradicts the stored
    // invoice. Taxing the edit by that setting would bring the total down to 100.
    world.setTax(false, "Karnataka");
    Opened edit = open({.invoiceId = created.id});
    WAIT_UNTIL(!edit.screen->isLoading(), 20000);
    EXPECT_EQ(shown(edit.screen, "Grand Total"), "Rs. 118.00");
    // A field without any influence on the amounts is changed, so that the save has something to
    // write while the stored tax must come through untouched.
    type(edit.screen, "addressField", "New address");
    saveAndClosePreview(edit.screen);
    awaitTask(std::move(edit.result));
    const Invoice edited = *awaitTask(InvoiceService::getInvoiceById(*created.id));
    EXPECT_DOUBLE_EQ(edited.grandTotal, 118);
    EXPECT_DOUBLE_EQ(edited.taxAmount, 18);
    EXPECT_EQ(edited.invoiceType, "gst_invoice");
    EXPECT_EQ(edited.customerAddress, "New address");
}

TEST(CreateInvoiceScreen, TheSummaryShowsTheTaxTheLedgerReceives)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    world.addTaxedItem("Basmati Rice", 400, 600, "inclusive");

    Opened opened = open();
    fillSameStateGstInvoice(opened.screen, "Basmati");
    // 600 with 18 % in it: 91.5254 of tax is 91.53, and the CGST and SGST rows add up to it.
    WAIT_EQ(shown(opened.screen, "Total Tax"), QStringLiteral("Rs. 91.53"), 5000);
    // The subtotal is what remains after the rounded tax: 600 - 91.53 = 508.47. Half of 91.53 is
    // 45.765; rounding both halves up would give 91.54, so CGST takes 45.76 and SGST the remaining
    // 45.77.
    EXPECT_EQ(shown(opened.screen, "Subtotal"), "Rs. 508.47");
    EXPECT_EQ(shown(opened.screen, "CGST 9%"), "Rs. 45.76");
    EXPECT_EQ(shown(opened.screen, "SGST 9%"), "Rs. 45.77");
    EXPECT_EQ(shown(opened.screen, "Output CGST"), "Rs. 45.76");
    EXPECT_EQ(shown(opened.screen, "Output SGST"), "Rs. 45.77");
    EXPECT_EQ(shown(opened.screen, "Grand Total"), "Rs. 600.00");
    // A picture is written only when a folder for it is set; the checks do not depend on it. The
    // card is resized to its size hint after the pending layout requests have run, since the hint
    // would otherwise be that of the earlier rows.
    if (const QString shots = documentShotsFolder(); !shots.isEmpty()) {
        QWidget *card = child<QLabel>(opened.screen, "summaryTitle")->parentWidget();
        QCoreApplication::sendPostedEvents();   // the rebuilt rows' layout requests
        card->resize(card->width(), card->sizeHint().height());
        card->grab().save(shots + "/invoice-editor-tax.png");
    }
    saveAndClosePreview(opened.screen);
    awaitTask(std::move(opened.result));

    // Balances are gathered by account type to be compared with the figures the summary showed.
    // The payment mode was left alone, and the full 600 lands in cash.
    QMap<QString, double> posted;
    for (const AccountBalance &balance : awaitTask(AccountsLedgerService::getAllBalances()))
        posted.insert(balance.accountType, balance.balance);
    EXPECT_DOUBLE_EQ(posted.value("output_cgst_payable"), 45.76);
    EXPECT_DOUBLE_EQ(posted.value("output_sgst_payable"), 45.77);
    EXPECT_DOUBLE_EQ(posted.value("cash"), 600);
}

TEST(CreateInvoiceScreen, TheSavedInvoiceIsWrittenAsItsOwnPdfAndPreviewed)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    // Puts the real PDF and preview steps in place of the recording ones, so `printed` stays empty
    // and the files themselves are checked. The world's destructor still restores the steps it
    // saved.
    CreateInvoiceScreen::documentSteps() = CreateInvoiceScreen::defaultDocumentSteps();
    QTemporaryDir folder;
    // The documents folder is a global setting. It points into the temporary directory for this
    // test and is reset at the end, before that directory is removed.
    DocumentFiles::setDocumentsFolderForTesting(folder.path());
    world.setTax(true, "Maharashtra");
    const qint64 rateId = awaitTask(TaxService::addTaxRate("gst", 5));
    Item atta = world.addItem("Chakki Atta", 30, 30, 42, "ATTA-5");
    atta.taxRateId = rateId;
    awaitTask(ItemService::updateItem(atta));

    Opened opened = open();
    WAIT_UNTIL(!opened.screen->isLoading(), 20000);
    opened.screen->setInvoiceType(QStringLiteral("gst_invoice"));
    // Pasted: QTest types only ASCII keys.
    child<QLineEdit>(opened.screen, "customerNameField")->setText(QStringLiteral("राजेश किराना"));
    opened.screen->setCustomerState("Maharashtra");
    addBySearch(opened.screen, "Atta");
    click(opened.screen, "saveButton");
    WAIT_UNTIL(qobject_cast<InvoicePreviewScreen *>(Navigator::top()), 30000);
    auto *preview = qobject_cast<InvoicePreviewScreen *>(Navigator::top());
    EXPECT_FALSE(preview->offersPayment());
    EXPECT_EQ(preview->title(), "Invoice Preview");

    const Invoice created = world.invoices().value(0);
    const QStringList files = QDir(folder.path()).entryList({"*.pdf"}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(",").toStdString();
    EXPECT_TRUE(files[0].contains(QString::number(*created.id))) << files[0].toStdString();
    QProcess pdftotext;
    // "-" sends the text to standard output and "-layout" keeps words in their place on the page.
    // waitForFinished also returns false when the program cannot be started, so a missing
    // pdftotext fails the assertion instead of yielding an empty text.
    pdftotext.start("pdftotext", {"-layout", folder.filePath(files[0]), "-"});
    ASSERT_TRUE(pdftotext.waitForFinished(20000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    EXPECT_TRUE(text.contains(created.invoiceNumber)) << text.toStdString();
    EXPECT_TRUE(text.contains("Tax Invoice")) << text.toStdString();
    EXPECT_TRUE(text.contains("Rs. 42.00")) << text.toStdString();

    Navigator::pop(preview);
    EXPECT_EQ(awaitTask(std::move(opened.result)), QVariant(true));
    DocumentFiles::setDocumentsFolderForTesting(std::nullopt);
}

// A form as it was loaded or filled from its source holds nothing unsaved, nor does one whose
// invoice was stored (its PDF failing or not): the back arrow leaves at once, with the stored
// invoice for the opener. A line added but not saved does hold something.
TEST(CreateInvoiceScreen, OnlyAFormWithUnsavedWorkHoldsTheBackArrow)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    world.setTax(true, "Karnataka");
    const Item dal = world.addItem("Toor Dal", 10, 80, 120, "DAL");
    const Customer linked = world.addCustomer("Meera Stores", "Goa", 7);
    Opened first = open();
    WAIT_UNTIL(!first.screen->isLoading(), 20000);
    first.screen->setInvoiceType(QStringLiteral("gst_invoice"));
    addBySearch(first.screen, "Toor");
    saveAndClosePreview(first.screen);
    const Invoice stored = world.invoices().value(0);
    // A valid result means that the first invoice was stored; its id is needed for the edit case
    // below.
    ASSERT_TRUE(awaitTask(std::move(first.result)).isValid());

    CreateInvoiceScreen::Args fromOrder;
    fromOrder.salesOrder = InvoiceSource::SalesOrder{linked.id, "Meera", "", "Panaji", "Goa", ""};
    fromOrder.salesOrderItems = {{dal.id, "Toor Dal", "DAL", 115, 2}};
    CreateInvoiceScreen::Args fromQuotation;
    fromQuotation.quotation = InvoiceSource::Quotation{{std::nullopt, "Walk-in", "", "", "", ""}, "QT-1"};
    fromQuotation.quotationLines = {{dal.id, "Toor Dal", "DAL", "", "Kg", "No Tax", "inclusive", 0, 110, 1}};
    // Each way of opening the editor fills the form differently: with nothing, from a stored
    // invoice, from an order whose linked customer has 7 credit days, and from a quotation. None
    // of that filling may count as the user's work.
    const struct {
        const char *name;
        CreateInvoiceScreen::Args args;
    } untouched[] = {
        {"new", {}},
        {"edit", {.invoiceId = stored.id}},
        {"from an order", fromOrder},
        {"from a quotation", fromQuotation},
    };
    for (const auto &c : untouched) {
        SCOPED_TRACE(c.name);
        Opened opened = open(c.args);
        WAIT_UNTIL(!opened.screen->isLoading(), 20000);
        // Lets queued signals of the prefill run first, since a late one could still mark the form
        // as changed.
        settleEvents();
        EXPECT_FALSE(UnsavedChanges::hasChanges(opened.screen));
        click(child<QWidget>(opened.screen, "formPage"), "backButton");
        // Awaiting the result proves that the back arrow was not held up by a question, and its
        // being invalid that nothing was stored.
        EXPECT_FALSE(awaitTask(std::move(opened.result)).isValid());
    }

    // A line added: unsaved. Stored with its PDF failing: nothing unsaved, the back arrow leaves.
    world.failures = 1;
    Opened opened = open();
    WAIT_UNTIL(!opened.screen->isLoading(), 20000);
    opened.screen->setInvoiceType(QStringLiteral("non_gst_invoice"));
    addBySearch(opened.screen, "Toor");
    EXPECT_TRUE(UnsavedChanges::hasChanges(opened.screen));
    click(opened.screen, "saveButton");
    WAIT_UNTIL(MessageBar::currentText(opened.screen).contains("could not be made"), 20000);
    // The invoice is stored even though its PDF failed, so the line that counted as unsaved before
    // the press no longer does.
    EXPECT_FALSE(UnsavedChanges::hasChanges(opened.screen));
    click(child<QWidget>(opened.screen, "formPage"), "backButton");
    EXPECT_EQ(awaitTask(std::move(opened.result)), QVariant(true)) << "the opener learns it was stored";
    // The invoice made at the start of the test and this one; the four untouched editors added
    // none.
    EXPECT_EQ(world.invoices().size(), 2);

    // A quotation converted with its PDF failing: the opener still gets the invoice, so that
    // the quotation stops offering its conversion.
    world.failures = 1;
    Opened converted = open(fromQuotation);
    WAIT_UNTIL(!converted.screen->isLoading(), 20000);
    converted.screen->setInvoiceType(QStringLiteral("non_gst_invoice"));
    click(converted.screen, "saveButton");
    // The failure count back at 0 shows that the conversion reached its PDF step, which comes
    // after the invoice is stored.
    WAIT_UNTIL(world.failures == 0 && !converted.screen->isSaving(), 20000);
    EXPECT_TRUE(MessageBar::currentText(converted.screen).contains("could not be made"));
    click(child<QWidget>(converted.screen, "formPage"), "backButton");
    const QVariantMap answer = awaitTask(std::move(converted.result)).toMap();
    const QList<Invoice> afterConversion = world.invoices();
    ASSERT_EQ(afterConversion.size(), 3);
    // The id and the number in the answer must belong to the same stored invoice; finding each on
    // a different one would not pass.
    EXPECT_TRUE(std::any_of(afterConversion.begin(), afterConversion.end(), [&](const Invoice &invoice) {
        return invoice.id == answer.value("invoice_id").toLongLong()
               && invoice.invoiceNumber == answer.value("invoice_number").toString();
    }));
}

TEST(CreateInvoiceScreen, TheTitleBarsNewInvoiceOpensABlankEditor)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    // Parented to the window, which deletes the button along with the world.
    auto *button = new NewInvoiceButton(&world.host);
    button->resize(140, 36);
    button->show();
    // The point lies well inside the 140 x 36 button.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 10));
    auto *editor = qobject_cast<CreateInvoiceScreen *>(Navigator::top());
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isEditMode());
    WAIT_UNTIL(!editor->isLoading(), 20000);
    // A new invoice has no number yet, so the field shows a placeholder word that cannot be typed
    // over.
    EXPECT_EQ(child<QLineEdit>(editor, "invoiceNumberField")->text(), "Auto");
    EXPECT_TRUE(child<QLineEdit>(editor, "invoiceNumberField")->isReadOnly());
}

TEST(CreateInvoiceScreen, ASecondInvoiceMadeWhileTheFirstPreviewIsOpenKeepsBothApart)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    CreateInvoiceScreen::documentSteps() = CreateInvoiceScreen::defaultDocumentSteps();
    QTemporaryDir folder;
    DocumentFiles::setDocumentsFolderForTesting(folder.path());
    const Item dal = world.addItem("Toor Dal", 20, 90, 120, "DAL-1");
    // Remembered so that the end of the test can show that both editors and both previews have
    // left the stack.
    const int depthBefore = Navigator::depth();

    Opened first = open();
    WAIT_UNTIL(!first.screen->isLoading(), 20000);
    type(first.screen, "customerNameField", "Anand Stores");
    addBySearch(first.screen, "Toor");
    click(first.screen, "saveButton");
    WAIT_UNTIL(qobject_cast<InvoicePreviewScreen *>(Navigator::top()), 30000);
    // A QPointer becomes null when its screen is deleted, so the later assertion can tell whether
    // the first preview survived the second editor.
    QPointer<InvoicePreviewScreen> firstPreview = qobject_cast<InvoicePreviewScreen *>(Navigator::top());

    // The title bar's "New Invoice" opens a blank editor over the open preview.
    NewInvoiceButton button(&world.host);
    // This button lives on the stack although it has a parent. It is declared after the world, so
    // it is destroyed first and takes itself off the window, which then does not try to delete it.
    button.resize(140, 36);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(20, 10));
    QPointer<CreateInvoiceScreen> second = qobject_cast<CreateInvoiceScreen *>(Navigator::top());
    ASSERT_NE(second, nullptr);
    WAIT_UNTIL(!second->isLoading(), 20000);
    EXPECT_EQ(child<QLineEdit>(second, "invoiceNumberField")->text(), "Auto");
    EXPECT_TRUE(second->state().billItems.isEmpty()) << "nothing of the first invoice is carried over";
    type(second, "customerNameField", "Bharat General");
    // Name and SKU find the same item, so the second invoice has one line with quantity 2 where
    // the first has quantity 1. A mix-up of the two would show in the stock.
    addBySearch(second, "Toor");
    addBySearch(second, "DAL-1");
    ASSERT_EQ(second->state().billItems.size(), 1);
    EXPECT_EQ(second->state().billItems[0].quantity, 2);
    click(second, "saveButton");
    // The first preview is of the same type, so the wait also asks for a different screen on top.
    WAIT_UNTIL(qobject_cast<InvoicePreviewScreen *>(Navigator::top()) && Navigator::top() != firstPreview, 30000);
    QPointer<InvoicePreviewScreen> secondPreview = qobject_cast<InvoicePreviewScreen *>(Navigator::top());
    ASSERT_TRUE(firstPreview) << "the first preview stays under the second editor";

    const QList<Invoice> invoices = world.invoices();
    ASSERT_EQ(invoices.size(), 2);
    EXPECT_NE(invoices[0].invoiceNumber, invoices[1].invoiceNumber);
    // One sold on the first invoice and two on the second: 20 - 1 - 2 = 17.
    EXPECT_EQ(awaitTask(ItemService::getItemById(*dal.id))->stock, 17);
    // Each invoice has its own file, holding its own number and customer.
    const QStringList files = QDir(folder.path()).entryList({"*.pdf"}, QDir::Files);
    ASSERT_EQ(files.size(), 2) << files.join(",").toStdString();
    for (const Invoice &invoice : invoices) {
        SCOPED_TRACE(invoice.invoiceNumber.toStdString());
        // The ".pdf" right after the id keeps invoice 1 from also matching the file of invoice 11.
        const QStringList own = files.filter(QStringLiteral("invoice-%1.pdf").arg(*invoice.id));
        ASSERT_EQ(own.size(), 1) << files.join(",").toStdString();
        QProcess pdftotext;
        pdftotext.start("pdftotext", {"-layout", folder.filePath(own[0]), "-"});
        ASSERT_TRUE(pdftotext.waitForFinished(20000));
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
        EXPECT_TRUE(text.contains(invoice.invoiceNumber)) << text.toStdString();
        EXPECT_TRUE(text.contains(invoice.customerName)) << text.toStdString();
        // The other customer's name must be absent, which would reveal a file written from the
        // wrong form.
        const QString other = invoice.customerName == "Anand Stores" ? "Bharat General" : "Anand Stores";
        EXPECT_FALSE(text.contains(other)) << text.toStdString();
    }

    // Closing the second preview ends the second editor alone; the first preview is back on top,
    // still showing its pages, and closing it ends the first editor.
    Navigator::pop(secondPreview);
    WAIT_UNTIL(Navigator::top() == firstPreview, 5000);
    // A popped screen may be deleted at once or a little later, so either a null pointer or being
    // off the stack counts as closed.
    EXPECT_TRUE(second.isNull() || !Navigator::isMounted(second));
    // The first preview must still have its document loaded after a second PDF was written and
    // shown above it.
    EXPECT_EQ(firstPreview->document()->status(), QPdfDocument::Status::Ready);
    EXPECT_GE(firstPreview->document()->pageCount(), 1);
    EXPECT_TRUE(firstPreview->pageView()->isVisible());
    Navigator::pop(firstPreview);
    EXPECT_EQ(awaitTask(std::move(first.result)), QVariant(true));
    EXPECT_EQ(Navigator::depth(), depthBefore);
    EXPECT_EQ(world.invoices().size(), 2);
    DocumentFiles::setDocumentsFolderForTesting(std::nullopt);
}

// A walk-in customer without a state buys over the counter: the shop's own state is the place of
// supply, so the GST invoice charges CGST + SGST, the form says so, and the server stores and
// posts that tax from the lines it was sent.
TEST(CreateInvoiceScreen, AWalkInSaleIsTaxedWithinTheShopsOwnState)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    world.setTax(true, "Karnataka");
    const qint64 rateId = awaitTask(TaxService::addTaxRate("gst", 5));
    Item rice = world.addItem("Sona Rice", 10, 80, 105);
    rice.taxRateId = rateId;
    rice.pricingMode = "inclusive";
    awaitTask(ItemService::updateItem(rice));

    Opened opened = open();
    CreateInvoiceScreen *screen = opened.screen;
    WAIT_UNTIL(!screen->isLoading(), 20000);
    screen->setInvoiceType(QStringLiteral("gst_invoice"));
    addBySearch(screen, "Sona");
    // 105 with 5 % in it: 100 taxable and 5.00 of tax, half CGST and half SGST.
    WAIT_EQ(shown(screen, "Total Tax"), QStringLiteral("Rs. 5.00"), 5000);
    EXPECT_EQ(shown(screen, "CGST 2.5%"), "Rs. 2.50");
    EXPECT_EQ(shown(screen, "SGST 2.5%"), "Rs. 2.50");
    EXPECT_EQ(shown(screen, "Output CGST"), "Rs. 2.50");
    // A sale within one state must have no IGST row at all, not merely one with a zero.
    EXPECT_EQ(shown(screen, "IGST 5%"), "(no row)");
    auto *picker = child<QComboBox>(screen, "statePicker");
    // No state is chosen on the customer's behalf: the picker stays empty and its placeholder
    // names the state that applies.
    EXPECT_EQ(picker->currentIndex(), -1);
    EXPECT_EQ(picker->placeholderText(), "None: sold at the shop in Karnataka");
    // Several labels may share this object name, so their texts are joined and the sentence is
    // looked for in all of them.
    QStringList notes;
    for (const QLabel *note : screen->findChildren<QLabel *>("summaryNote"))
        notes << note->text();
    EXPECT_TRUE(notes.join('\n').contains("a sale over the counter is supplied in Karnataka")) << notes.join('\n').toStdString();

    saveAndClosePreview(screen);   // nothing to confirm: the tax is charged
    EXPECT_EQ(awaitTask(std::move(opened.result)), QVariant(true));
    const Invoice created = world.invoices().value(0);
    EXPECT_EQ(created.invoiceType, "gst_invoice");
    // The shop's state decides the tax but is not written to the invoice as if the customer had
    // given it.
    EXPECT_EQ(created.customerState, "");
    EXPECT_DOUBLE_EQ(created.grandTotal, 105);
    EXPECT_DOUBLE_EQ(created.taxAmount, 5);
    EXPECT_DOUBLE_EQ(created.subtotal, 100);
    const QList<InvoiceLine> lines = awaitTask(InvoiceService::getInvoiceLines(*created.id));
    ASSERT_EQ(lines.size(), 1);
    // The stored line keeps its own label and rates: 5 % split into 2.5 and 2.5, with none for
    // IGST.
    EXPECT_EQ(lines[0].taxLabelSnapshot, "GST 5%");
    EXPECT_DOUBLE_EQ(lines[0].cgstRateSnapshot, 2.5);
    EXPECT_DOUBLE_EQ(lines[0].sgstRateSnapshot, 2.5);
    EXPECT_DOUBLE_EQ(lines[0].igstRateSnapshot, 0);
    QMap<QString, double> posted;
    for (const AccountBalance &balance : awaitTask(AccountsLedgerService::getAllBalances()))
        posted.insert(balance.accountType, balance.balance);
    // The ledger has to agree with the 2.50 and 2.50 in the summary. A missing account reads as 0
    // from the map, so the IGST check holds whether or not that account exists.
    EXPECT_DOUBLE_EQ(posted.value("output_cgst_payable"), 2.5);
    EXPECT_DOUBLE_EQ(posted.value("output_sgst_payable"), 2.5);
    EXPECT_DOUBLE_EQ(posted.value("output_igst_payable"), 0);
}

// A tax invoice that would carry no tax on a taxed item (the shop's state is not set) asks
// first: cancelling stores nothing, confirming stores it untaxed.
TEST(CreateInvoiceScreen, ATaxInvoiceLeavingATaxedItemUntaxedAsksBeforeSaving)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    world.addTaxedItem("Mustard Oil", 80, 100, "exclusive");
    // Has to come after addTaxedItem, which sets Karnataka. With the state blank there is nothing
    // to decide between CGST with SGST and IGST, so the price of 100 stays without its 18.
    world.setTax(true, "");

    Opened opened = open();
    CreateInvoiceScreen *screen = opened.screen;
    WAIT_UNTIL(!screen->isLoading(), 20000);
    screen->setInvoiceType(QStringLiteral("gst_invoice"));
    addBySearch(screen, "Mustard");
    WAIT_EQ(shown(screen, "Grand Total"), QStringLiteral("Rs. 100.00"), 5000);
    EXPECT_EQ(shown(screen, "Total Tax"), "Rs. 0.00");

    // Waits up to 5 seconds for a visible dialog and returns null if none appears, which the
    // callers assert on. The last dialog found is taken, because the cancelled one may still exist
    // when the second press opens another.
    const auto question = [screen]() -> ConfirmDialog * {
        ConfirmDialog *dialog = nullptr;
        const bool shownUp = waitUntil([&] {
            const QList<ConfirmDialog *> open = screen->window()->findChildren<ConfirmDialog *>();
            dialog = open.isEmpty() ? nullptr : open.last();
            return dialog && dialog->isVisible();
        }, 5000);
        return shownUp ? dialog : nullptr;
    };
    click(screen, "saveButton");
    ConfirmDialog *first = question();
    ASSERT_NE(first, nullptr) << "no confirmation before saving without tax";
    EXPECT_EQ(first->windowTitle(), "Save without tax?");
    // The dialog may be deleted once it is closed, so the wait below accepts either a null pointer
    // or a hidden dialog.
    const QPointer<ConfirmDialog> cancelled(first);
    click(first, "cancelButton");
    WAIT_UNTIL(!cancelled || !cancelled->isVisible(), 5000);
    // The cancelled save has to finish before the button is pressed again.
    WAIT_UNTIL(!screen->isSaving(), 5000);
    EXPECT_TRUE(world.invoices().isEmpty());
    EXPECT_EQ(Navigator::top(), screen);

    click(screen, "saveButton");
    ConfirmDialog *second = question();
    ASSERT_NE(second, nullptr);
    click(second, "confirmButton");
    // saveAndClosePreview is not used here, as it would press the save button once more.
    WAIT_UNTIL(Navigator::top() && Navigator::top()->objectName().startsWith("previewOf:"), 20000);
    Navigator::pop(Navigator::top());
    EXPECT_EQ(awaitTask(std::move(opened.result)), QVariant(true));
    const QList<Invoice> saved = world.invoices();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].invoiceType, "gst_invoice");
    EXPECT_DOUBLE_EQ(saved[0].taxAmount, 0);
    EXPECT_DOUBLE_EQ(saved[0].grandTotal, 100);
}

TEST(CreateInvoiceScreen, SuggestionsComeFromTheServerSearchOverACatalogueItNeverReads)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    // Recent picks outlast an editor, so they are cleared before the test, to start from none, and
    // at the end, to leave none to later tests.
    RecentPicks<Item>::forget();
    // More items than the recent picks would hold, and one that a word of its name finds.
    TestBackend::admin()->exec("INSERT INTO items (business_id, name, sku, unit_of_measure, sell_price)"
                               " SELECT $1, 'Stock item ' || n, 'ST-' || n, 'Piece', 10 FROM generate_series(1, $2::int) n",
                               {world.businessId.toUtf8(), QByteArray::number(RecentPicks<Item>::capacity + 20)});
    // The only item with "saffron" in its name, so exactly one suggestion is expected out of a
    // catalogue larger than the recent picks can hold.
    Item saffron = world.addItem("Kashmiri saffron", 5, 300, 450, "SAF-1");
    saffron.unitOfMeasure = "Gram";
    awaitTask(ItemService::updateItem(saffron));
    world.addCustomer("Meena Kirana", "Karnataka");

    Opened opened = open();
    WAIT_UNTIL(!opened.screen->isLoading(), 20000);
    // A blank invoice names nothing: the editor holds no item and no customer of its own.
    EXPECT_TRUE(opened.screen->state().knownItems.isEmpty());
    // Both lists being empty shows that the later suggestions cannot come from anything the editor
    // loaded when it opened.
    EXPECT_TRUE(opened.screen->state().knownCustomers.isEmpty());
    opened.screen->setInvoiceType(QStringLiteral("gst_invoice"));

    type(opened.screen, "itemSearchField", "saffron");
    auto *list = child<SuggestionList>(opened.screen, "itemSuggestions");
    WAIT_UNTIL(list->isVisible() && list->count() > 0, 15000);
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(list->item(0)->text().startsWith("Kashmiri saffron")) << list->item(0)->text().toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    WAIT_UNTIL(opened.screen->state().billItems.size() == 1, 5000);
    const BillItem line = opened.screen->state().billItems.first();
    // Id, price and unit have to arrive with the suggestion itself, since the editor has no item
    // list of its own to look them up in.
    EXPECT_EQ(line.item.id, saffron.id);
    EXPECT_EQ(line.price, 450);
    EXPECT_EQ(line.item.unitOfMeasure, "Gram");
    EXPECT_EQ(line.quantity, 1);
    // The pick is what a failed search offers next time.
    EXPECT_EQ(RecentPicks<Item>::all().value(0).id, saffron.id);

    // Typed in lower case, so the search has to ignore letter case to find "Meena Kirana".
    type(opened.screen, "customerNameField", "meena");
    auto *customers = child<SuggestionList>(opened.screen, "customerSuggestions");
    WAIT_UNTIL(customers->isVisible() && customers->count() == 1, 15000);
    EXPECT_TRUE(customers->item(0)->text().startsWith("Meena Kirana"));
    RecentPicks<Item>::forget();
}

// Two customers whose rows read alike (same name and phone, states apart): each row picks its own.
TEST(CreateInvoiceScreen, ASuggestionThatReadsLikeAnotherPicksItsOwnCustomer)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    const Customer kerala = world.addCustomer("Ramesh Stores", "Kerala");
    const Customer goa = world.addCustomer("Ramesh Stores", "Goa");

    Opened opened = open();
    WAIT_UNTIL(!opened.screen->isLoading(), 20000);
    opened.screen->setInvoiceType(QStringLiteral("gst_invoice"));
    auto *customers = child<SuggestionList>(opened.screen, "customerSuggestions");
    // A set, because the order of the two rows is not assumed: each click must yield a customer,
    // and together they must yield both ids.
    QSet<qint64> picked;
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        // Emptying and retyping the name starts a fresh search and should let go of the earlier
        // pick. If the first customer stayed selected, the set would end with one id and the last
        // check would fail.
        child<QLineEdit>(opened.screen, "customerNameField")->clear();
        type(opened.screen, "customerNameField", "ramesh");
        WAIT_UNTIL(customers->isVisible() && customers->count() == 2, 15000);
        // Asserted first, because the test has a point only while the rows show the same text and
        // nothing but the row itself can tell the customers apart.
        ASSERT_EQ(customers->item(0)->text(), customers->item(1)->text());
        QTest::mouseClick(customers->viewport(), Qt::LeftButton, {}, customers->visualItemRect(customers->item(row)).center());
        WAIT_UNTIL(opened.screen->state().selectedCustomer.has_value(), 5000);
        picked.insert(opened.screen->state().selectedCustomer->id.value_or(0));
    }
    EXPECT_EQ(picked, (QSet<qint64>{*kerala.id, *goa.id}));
}

TEST(CreateInvoiceScreen, AFailedSearchOffersTheRecentlyUsedItemsAndSaysSo)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    Opened opened = open();
    WAIT_UNTIL(!opened.screen->isLoading(), 20000);
    opened.screen->setInvoiceType(QStringLiteral("gst_invoice"));
    // From here on the requests go to a business the user is no member of: the server refuses
    // every search, and the picks of that business are what is left to offer.
    FixedBusinessScope stranger(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // Stays in force until the end of the test, so the pick remembered next and the searches after
    // it all belong to this other business.
    BusinessScope::Override override(stranger);
    Item tea;
    // This item is not stored in the catalogue, so the suggestion below can only have come from
    // the recent picks.
    tea.id = 424242;
    tea.name = "Assam tea";
    tea.sellPrice = 150;
    RecentPicks<Item>::remember(tea);

    type(opened.screen, "itemSearchField", "tea");
    auto *list = child<SuggestionList>(opened.screen, "itemSuggestions");
    WAIT_UNTIL(MessageBar::currentText(opened.screen).contains("Could not search items"), 15000);
    WAIT_UNTIL(list->isVisible() && list->count() == 1, 5000);
    EXPECT_TRUE(list->item(0)->text().startsWith("Assam tea"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    WAIT_UNTIL(opened.screen->state().billItems.size() == 1, 5000);
    // The line takes its price from the remembered item, as the server gave no answer to read it
    // from.
    EXPECT_EQ(opened.screen->state().billItems.first().price, 150);

    // Nothing recent matches: no list, the message again, the editor still there.
    MessageBar::clear(opened.screen);
    // The message bar has just been cleared, so the text awaited next must come from this search
    // and not from the one for "tea".
    type(opened.screen, "itemSearchField", "saffron");
    WAIT_UNTIL(MessageBar::currentText(opened.screen).contains("Could not search items"), 15000);
    EXPECT_FALSE(list->isVisible());
    RecentPicks<Item>::forget();
}

TEST(CreateInvoiceScreen, AScannedCodeIsLookedUpOnTheServer)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    Item rice = world.addItem("Basmati rice", 10, 80, 120, "RICE-5");
    rice.barcodeValue = "8901234567890";
    awaitTask(ItemService::updateItem(rice));
    world.addItem("Rice 8901234567890 pack", 10, 80, 120); // holds the code in its name only

    Opened opened = open();
    WAIT_UNTIL(!opened.screen->isLoading(), 20000);
    opened.screen->setInvoiceType(QStringLiteral("gst_invoice"));
    struct Case {
        const char *scanned;
        std::optional<qint64> added;
    };
    // The first code has a space on either side, which must be trimmed before the lookup. An empty
    // `added` means that no line may appear.
    const Case cases[] = {
        {" 8901234567890 ", rice.id},
        {"8901234567", std::nullopt},       // a part of the code is no match
        {"RICE-5", std::nullopt},           // a SKU is no barcode
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scanned);
        // Cleared for each row; otherwise the message left by the second row would satisfy the
        // wait of the third.
        MessageBar::clear(opened.screen);
        const qsizetype before = opened.screen->state().billItems.size();
        // The scan runs while the test acts as the scanner: it waits for the scanner screen, then
        // pops it with the code as its result. The task is awaited at the end of the row, so the
        // scan is over before the next one begins.
        QCoro::Task<void> scanning = opened.screen->scanAndAddItem();
        WAIT_UNTIL(Navigator::top() && Navigator::top()->objectName() == "barcodeScannerScreen", 5000);
        Navigator::popTop(QString::fromUtf8(c.scanned));
        if (c.added) {
            WAIT_UNTIL(opened.screen->state().billItems.size() == before + 1, 15000);
            EXPECT_EQ(opened.screen->state().billItems.last().item.id, c.added);
        } else {
            WAIT_EQ(MessageBar::currentText(opened.screen), QStringLiteral("No item found for scanned barcode/QR"), 15000);
            EXPECT_EQ(opened.screen->state().billItems.size(), before);
        }
        awaitTask(std::move(scanning));
    }
}


TEST(CreateInvoiceScreen, AnOrderOpensWithItsItemsFoundByIdCodeOrExactNameAmongManyAlike)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    // Many names that hold "Rice" and sort before the one named just so.
    TestBackend::admin()->exec("INSERT INTO items (business_id, name, unit_of_measure, sell_price)"
                               " SELECT $1, 'Aged rice ' || n, 'Kg', 10 FROM generate_series(1, 80) n",
                               {world.businessId.toUtf8()});
    // Named exactly "Rice" among 80 others that contain the word. A lookup that read only the
    // first matches in name order could miss it.
    const Item rice = world.addItem("Rice", 10, 40, 60);
    const Item dal = world.addItem("Toor dal", 10, 90, 120, "DAL-1");
    const Item sugar = world.addItem("Sugar", 10, 35, 45);
    // Archived with its id, name and SKU intact, so the order line below has three ways to find it
    // and none of them may succeed.
    Item archived = world.addItem("Old jaggery", 0, 0, 50, "JAG-1");
    awaitTask(ItemService::archiveItem(*archived.id));

    struct Case {
        const char *name;
        CreateInvoiceScreen::Args args;
        // The expected item id of each bill line, in order; an empty entry is a line that is kept
        // without a catalogue item.
        QList<std::optional<qint64>> ids;
        QString unmatched;
    };
    // "Dal" is not the item's name, so only "dal-1" can lead to Toor dal, with letter case
    // ignored. "rice" has no SKU and must find "Rice", not an "Aged rice". In the second order,
    // 987654321 matches no item, so the line falls back to its SKU DAL-1.
    const Case cases[] = {
        {"online order: SKU in another case, the exact name, nothing alike",
         {.onlineOrder = InvoiceSource::OnlineOrder{"Meena", "", "", ""},
          .onlineOrderItems = {{"Dal", "dal-1", 120, 1}, {"rice", "", 60, 2}, {"Basmati", "", 90, 1}}},
         {dal.id, rice.id, std::nullopt},
         "Basmati"},
        {"sales order: by id, an archived id then its name, an unknown id then its SKU",
         {.salesOrder = InvoiceSource::SalesOrder{},
          .salesOrderItems = {{sugar.id, "Sugar", "", 45, 1}, {archived.id, "Old jaggery", "JAG-1", 50, 1},
                              {987654321, "Toor dal", "DAL-1", 120, 1}}},
         {sugar.id, std::nullopt, dal.id},
         "Old jaggery"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Opened opened = open(c.args);
        WAIT_UNTIL(!opened.screen->isLoading(), 20000);
        QList<std::optional<qint64>> ids;
        for (const BillItem &line : opened.screen->state().billItems)
            ids << line.item.id;
        EXPECT_EQ(ids, c.ids);
        // The user has to be told by name which line found no item, so that it can be put right
        // before saving.
        EXPECT_TRUE(MessageBar::currentText(opened.screen).contains(c.unmatched))
            << MessageBar::currentText(opened.screen).toStdString();
        // Closed without saving, so each case starts from the same stack.
        Navigator::pop(opened.screen);
    }
}

namespace {

// The editor's line cards from top to bottom.
QList<DocumentLineCard *> cardsInOrder(CreateInvoiceScreen *screen)
{
    // Removed cards may wait for a deferred delete and would still turn up among the children, so
    // those deletions are carried out first. Pointers from an earlier call can therefore be dead
    // after this one; fetch the cards again after each change.
    settleEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<DocumentLineCard *> cards;
    for (DocumentLineCard *card : screen->findChildren<DocumentLineCard *>())
        if (card->isVisible())
            cards.append(card);
    // findChildren follows the object tree, not the layout, so the cards are sorted by the height
    // of their top edge, mapped to the screen they share.
    std::sort(cards.begin(), cards.end(), [screen](QWidget *a, QWidget *b) {
        return a->mapTo(screen, QPoint()).y() < b->mapTo(screen, QPoint()).y();
    });
    return cards;
}

} // namespace

// A field being typed in belongs to its line: removing another line, or pressing its own line's
// quantity buttons, neither hands its figure to another line nor undoes the press.
TEST(CreateInvoiceScreen, AFieldBeingTypedInKeepsItsFigureWithItsOwnLine)
{
    ZENTU_REQUIRE_BACKEND();
    EditorWorld world;
    world.setTax(false, "Karnataka");
    for (const char *name : {"Alpha Soap", "Bravo Soap", "Charlie Soap"})
        world.addItem(name, 50, 10, 20);
    Opened opened = open();
    CreateInvoiceScreen *screen = opened.screen;
    WAIT_UNTIL(!screen->isLoading(), 20000);
    for (const char *query : {"Alpha", "Bravo", "Charlie"})
        addBySearch(screen, query);
    // Reads the editor's state rather than its fields, since what counts is the figure that would
    // be saved.
    const auto quantities = [&] {
        QStringList figures;
        for (const BillItem &line : screen->state().billItems)
            figures << QStringLiteral("%1 %2").arg(line.item.name).arg(line.quantity);
        return figures;
    };
    ASSERT_EQ(quantities(), QStringList({"Alpha Soap 1", "Bravo Soap 1", "Charlie Soap 1"}));

    // Bravo's quantity is being typed when Alpha's bin is pressed.
    QList<DocumentLineCard *> cards = cardsInOrder(screen);
    ASSERT_EQ(cards.size(), 3);
    // Typing leaves the figure in a field that still has the focus, and the click on the bin then
    // removes the line above it.
    type(cards[1], "quantityField", "5");
    QTest::mouseClick(child<QWidget>(cards[0], "removeLine"), Qt::LeftButton);
    settleEvents();
    // Moving to another field ends the typing in Bravo's. By then Bravo has moved from row 1 to
    // row 0, so a figure stored by its old row number would give Charlie the 5.
    click(screen, "phoneField");
    settleEvents();
    EXPECT_EQ(quantities(), QStringList({"Bravo Soap 5", "Charlie Soap 1"}));

    // Charlie's quantity is typed, then its "+" pressed, then the field left.
    cards = cardsInOrder(screen);
    // The cards are fetched again after the removal: Bravo is now first and Charlie is cards[1].
    ASSERT_EQ(cards.size(), 2);
    type(cards[1], "quantityField", "3");
    // The press has to count from the typed figure: 3 + 1 = 4, where the quantity before the
    // typing was 1.
    QTest::mouseClick(child<QWidget>(cards[1], "increaseQty"), Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(child<QLineEdit>(cards[1], "quantityField")->text(), "4");
    // Leaving the field must not write the typed 3 back over the 4 that the button made.
    click(screen, "phoneField");
    settleEvents();
    EXPECT_EQ(quantities(), QStringList({"Bravo Soap 5", "Charlie Soap 4"}));
}
