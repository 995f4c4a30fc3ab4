// The purchase bill and expense screens against the local backend, driven as a person would on
// the offscreen platform: what they refuse, what they send, and what the books say afterwards.
#include "AnswerDroppingProxy.h"
#include "AwaitTask.h"
#include "SignedInClient.h"
#include "TestBackend.h"
#include "WidgetTest.h"
#include "items/ItemsTestWorld.h"
#include "parties/FakePartyBackend.h"
#include "screens/purchases/AddExpenseScreen.h"
#include "screens/purchases/ExpensesScreen.h"
#include "screens/purchases/PurchaseBillDetailScreen.h"
#include "screens/purchases/PurchaseBillScreen.h"
#include "services/business/TaxService.h"
#include "services/items/ItemService.h"
#include "services/parties/SupplierService.h"
#include "services/purchases/ExpenseService.h"
#include "services/purchases/PurchaseBillService.h"
#include "services/team/TeamService.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"
#include "widgets/PaymentEntryDialog.h"
#include "widgets/PrimaryButton.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A window holding the screen stack, as the workspace does.
struct Window {
    // Navigator::push and Navigator::top are called without naming a host, so each test builds its
    // Window before it pushes the first screen.
    NavigatorHost host;
    Window()
    {
        host.resize(1100, 900);
        // A child widget reports isVisible() only while its whole chain of parents is shown.
        // Without this call the visibility checks in the tests would read false even for a form
        // that is open.
        host.show();
        host.activateWindow();
        // A constructor cannot hold a fatal ASSERT, because that macro returns out of the
        // function. The failure is recorded here and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host)) << "the test window never became active";
    }
};

// Empties the field named `name`, then types `text` into it key by key.
void retype(QWidget *root, const char *name, const QString &text)
{
    // ASSERT_NE leaves only this helper when the field is missing. The calling test carries on
    // with the failure recorded.
    auto *field = child<QLineEdit>(root, name);
    ASSERT_NE(field, nullptr) << name;
    field->setFocus();
    // clear() removes the old text in one step, then keyClicks sends a press and a release for
    // each character, so the field's handlers also see the partial texts. Passing an empty string
    // leaves the field blank, which the expense refusals use.
    field->clear();
    QTest::keyClicks(field, text);
}

// Gives the text of a label found by object name, or "(none)" when the root is null or holds no
// such label. An absent label thus compares like any other text, and WAIT_EQ can poll for one that
// has not been built yet.
QString shown(QWidget *root, const QString &name)
{
    // findChild searches the whole subtree and does not look at visibility, so the text of a
    // hidden label is returned as well.
    auto *label = root ? root->findChild<QLabel *>(name) : nullptr;
    return label ? label->text() : QStringLiteral("(none)");
}

// The business sells from Maharashtra; the tax switch as given.
void setTaxSwitch(const ItemsTestWorld &world, bool on)
{
    // This is an UPDATE, so the business must already have its profile row; without one nothing
    // changes. The state is written whichever way the switch goes, because comparing it with the
    // supplier's state decides where input tax lands: a purchase from Kerala counts as interstate
    // and goes to Input IGST.
    TestBackend::admin()->exec("UPDATE business_profiles SET tax_system_enabled = $2, state = 'Maharashtra' "
                               "WHERE business_id = $1",
                               {world.businessId.toUtf8(), on ? QByteArray("true") : QByteArray("false")});
}

// Reads one account through the admin connection, past the screens and services under test. An
// account without a row reads as 0, so an expected 0 also passes for an account never touched, or
// for a misspelt name.
double balance(const ItemsTestWorld &world, const char *account)
{
    const PgResult row = TestBackend::admin()->exec(
        "SELECT balance::text FROM account_balances WHERE business_id = $1 AND account_type = $2",
        {world.businessId.toUtf8(), QByteArray(account)});
    return row.rows() ? row.text(0, 0).toDouble() : 0;
}

// Counts the business's bills in the table itself, so the result does not depend on what the
// signed-in client can reach. count(*) yields a row even for an empty table, so no row check is
// needed before reading it.
qint64 billCount(const ItemsTestWorld &world)
{
    const PgResult row = TestBackend::admin()->exec("SELECT count(*)::text FROM purchase_bills WHERE business_id = $1",
                                                    {world.businessId.toUtf8()});
    return row.text(0, 0).toLongLong();
}

// An 18% GST template and an item on it, priced before tax.
Item taxedItem(ItemsTestWorld &world, const QString &name, const QString &barcode = {})
{
    // The rate comes first because the item row refers to it by id. The item starts with stock 0
    // and a purchase price of 100, so one unit on a GST bill costs 100 + 18 = 118.
    const qint64 rateId = awaitTask(TaxService::addTaxRate(QStringLiteral("gst"), 18));
    const Item item = world.addItem(name, 0, 100, 150);
    TestBackend::admin()->exec("UPDATE items SET tax_rate_id = $1, pricing_mode = 'exclusive', barcode_value = $3 "
                               "WHERE id = $2",
                               {QByteArray::number(rateId), QByteArray::number(*item.id), barcode.toUtf8()});
    // Read again because the record from addItem was made before the UPDATE and would put the item
    // on a bill without its rate. The result is dereferenced unchecked, so the item must exist.
    return *awaitTask(ItemService::getItemById(*item.id));
}

// Stores a supplier through the service, as the signed-in user. Phone and address are the same for
// each one; the tests vary the name, the state and the tax number, which the editor takes over
// when the supplier is picked.
qint64 supplier(const QString &name, const QString &state, const QString &gst = {})
{
    Supplier record;
    record.name = name;
    record.phone = QStringLiteral("98470 11223");
    record.address = QStringLiteral("Spice Market, Kochi");
    record.state = state;
    record.gstNumber = gst;
    return awaitTask(SupplierService::addSupplier(record));
}

// Opens the editor for a new bill, or for a stored one when an id is given. The task from push is
// dropped here, so tests that check the closing result push the screen themselves. A successful
// save destroys the screen, so callers that save keep a QPointer beside the raw pointer.
PurchaseBillScreen *openEditor(std::optional<qint64> billId = std::nullopt)
{
    auto *screen = new PurchaseBillScreen(billId);
    Navigator::push(screen);
    return screen;
}

// Answers the confirmation found under `root`. Callers pass the window's host rather than the
// screen that asked, so the dialog is found wherever it sits in the stack.
void answerDialog(QWidget *root, bool confirm)
{
    ConfirmDialog *dialog = nullptr;
    // The lookup is part of the condition, so it is repeated on each poll until a dialog exists
    // and is visible.
    WAIT_UNTIL((dialog = root->findChild<ConfirmDialog *>()) && dialog->isVisible(), 5000);
    settleEvents();
    QTest::mouseClick(dialog->findChild<QWidget *>(confirm ? "confirmButton" : "cancelButton"), Qt::LeftButton);
}

// Picks the first row of a suggestion list once it shows.
void pickFirst(QWidget *screen, const char *field, const char *list, const QString &typed)
{
    type(screen, field, typed);
    QListWidget *rows = nullptr;
    // The list must be visible and filled: the suggestions arrive after the typing, and item(0) is
    // null while the list is empty.
    WAIT_UNTIL((rows = screen->findChild<QListWidget *>(list)) && rows->isVisible() && rows->count() > 0, 10000);
    settleEvents();
    // Item views take mouse input on their viewport, and visualItemRect gives its rectangle in
    // viewport coordinates. The pending events are settled first so that the rectangle matches the
    // final layout.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(0)).center());
}

} // namespace

TEST(PurchaseBillEditor, RefusesWhatCannotBeSavedWithItsMessage)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    // The bill type choice appears only with the switch on, and two of the cases need a GST bill
    // to get as far as their message.
    setTaxSwitch(world, true);
    const Item kettle = taxedItem(world, QStringLiteral("Kettle"));
    Window window;

    // The rows also pin the order of the checks, since none of them gives a supplier state. With
    // no lines the missing item is reported first, with a line but a blank name the supplier is
    // reported, and only the last row gets as far as the state. Three spaces count as a blank
    // name.
    const struct {
        const char *label;
        bool gst;
        bool addLine;
        const char *supplier;
        const char *shown;
    } cases[] = {
        {"no lines", true, false, "Kumar Traders", "Please add at least one item"},
        {"blank supplier", true, true, "   ", "Supplier name is required"},
        {"GST without state", true, true, "Kumar Traders", "Supplier state is required for GST purchase bills"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        PurchaseBillScreen *editor = openEditor();
        WAIT_UNTIL(!editor->isLoading(), 15000);
        // With the switch on the form waits for the bill type.
        WAIT_UNTIL(child<QWidget>(editor, "chooseTypeHint")->isVisible(), 5000);
        // The form stays hidden until a type is clicked, so the fields are filled in only after
        // that.
        EXPECT_FALSE(child<QWidget>(editor, "purchaseForm")->isVisible());
        click(editor, c.gst ? "gstBillChoice" : "nonGstBillChoice");
        WAIT_UNTIL(child<QWidget>(editor, "purchaseForm")->isVisible(), 5000);
        if (c.addLine)
            editor->_addItemToBill(kettle);
        type(editor, "supplierNameField", QString::fromUtf8(c.supplier));
        click(editor, "saveButton");
        WAIT_EQ(MessageBar::currentText(editor), QString::fromUtf8(c.shown), 5000);
        // A refused save must leave the editor on top and no longer saving, so that the person can
        // correct the form and press again.
        EXPECT_EQ(Navigator::top(), editor);
        EXPECT_FALSE(editor->isSaving());
        // A refused editor does not close by itself, so it is popped before the next case opens a
        // fresh one.
        Navigator::pop(editor);
    }
    EXPECT_EQ(billCount(world), 0);

    // A non-GST bill needs no state; "Change" brings the type choice back with the lines kept.
    PurchaseBillScreen *editor = openEditor();
    // QPointer turns null when the screen is destroyed. Waiting for that is how these tests learn
    // that a save went through and the editor closed; the raw pointer must not be used afterwards.
    QPointer<PurchaseBillScreen> alive(editor);
    WAIT_UNTIL(!editor->isLoading(), 15000);
    click(editor, "gstBillChoice");
    editor->_addItemToBill(kettle);
    click(editor, "changeTypeButton");
    WAIT_UNTIL(child<QWidget>(editor, "chooseTypeHint")->isVisible(), 5000);
    // The line was added under the GST choice and must survive the return to the type step.
    EXPECT_EQ(editor->draft().lines.size(), 1);
    click(editor, "nonGstBillChoice");
    type(editor, "supplierNameField", QStringLiteral("Walk-in Supplier"));
    click(editor, "saveButton");
    WAIT_UNTIL(!alive, 15000);
    const QList<PurchaseBill> bills = awaitTask(PurchaseBillService::searchPurchaseBills(10));
    ASSERT_EQ(bills.size(), 1);
    EXPECT_EQ(bills[0].purchaseBillType, PurchaseBillType::nonGst);
    // The kettle carries an 18% rate, yet a non-GST bill stores no tax: the rate on the item alone
    // does not bring tax in.
    EXPECT_EQ(bills[0].taxAmount, 0);
    // No supplier record bears this name, so the bill keeps just the typed name and no link.
    EXPECT_FALSE(bills[0].supplierId.has_value());
}

// An unlinked bill edited to name an existing supplier exactly is linked to it on save, though the
// editor never read the whole supplier list.
TEST(PurchaseBillEditor, AnEditedBillTypedWithASuppliersExactNameIsLinkedToIt)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    setTaxSwitch(world, false);
    const Item kettle = taxedItem(world, QStringLiteral("Kettle"));
    const qint64 spices = supplier(QStringLiteral("Kerala Spice Traders"), QStringLiteral("Kerala"));
    // The second name begins with the whole of the first. Both come up as suggestions, so linking
    // by prefix would be ambiguous and only a full match points to the right supplier.
    supplier(QStringLiteral("Kerala Spice Traders Annexe"), QStringLiteral("Kerala"));
    Window window;

    PurchaseBillScreen *editor = openEditor();
    QPointer<PurchaseBillScreen> alive(editor);
    WAIT_UNTIL(!editor->isLoading(), 15000);
    editor->_addItemToBill(kettle);
    type(editor, "supplierNameField", QStringLiteral("Walk-in Supplier"));
    click(editor, "saveButton");
    WAIT_UNTIL(!alive, 15000);
    const QList<PurchaseBill> bills = awaitTask(PurchaseBillService::searchPurchaseBills(10));
    ASSERT_EQ(bills.size(), 1);
    // The bill has to start unlinked, or the link found at the end would prove nothing about the
    // edit.
    ASSERT_FALSE(bills[0].supplierId.has_value());

    PurchaseBillScreen *edit = openEditor(bills[0].id);
    QPointer<PurchaseBillScreen> editAlive(edit);
    WAIT_UNTIL(!edit->isLoading(), 15000);
    // The bill keeps its number: shown, not to be typed over (it would not be saved).
    EXPECT_EQ(child<QLineEdit>(edit, "billNumberField")->text(), bills[0].billNumber);
    EXPECT_TRUE(child<QLineEdit>(edit, "billNumberField")->isReadOnly());
    // Typed in lower case on purpose: the match on save covers the full name but ignores case.
    type(edit, "supplierNameField", QStringLiteral("kerala spice traders"));
    // Both suggestions are awaited so that the search has answered before the save. Typing alone
    // must not link, so the link has to come from the save itself.
    WAIT_UNTIL(edit->supplierSuggestions().size() == 2, 10000);
    EXPECT_FALSE(edit->linkedSupplier().has_value()) << "nothing was picked";
    click(edit, "saveButton");
    WAIT_UNTIL(!editAlive, 15000);
    // Comparing the optional with an id also fails when it is empty, so this covers a missing link
    // as well as a wrong one.
    EXPECT_EQ(awaitTask(PurchaseBillService::getPurchaseBillById(*bills[0].id))->supplierId, spices);
}

TEST(PurchaseBillEditor, WithTheTaxSwitchOffOpensOnThePlainForm)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    setTaxSwitch(world, false);
    Window window;
    PurchaseBillScreen *editor = openEditor();
    WAIT_UNTIL(!editor->isLoading(), 15000);
    // No choice was clicked: with the switch off the editor settles on a non-GST bill by itself.
    EXPECT_TRUE(editor->billTypeChosen());
    EXPECT_FALSE(editor->draft().isGstBill());
    WAIT_UNTIL(child<QWidget>(editor, "purchaseForm")->isVisible(), 5000);
    EXPECT_FALSE(child<QWidget>(editor, "billTypeSection")->isVisible());
    EXPECT_FALSE(child<QWidget>(editor, "supplierTaxIdField")->isVisible());
    EXPECT_FALSE(child<QWidget>(editor, "itcSwitch")->isVisible());
    // A new bill has no number yet and shows "Auto", while the editor for a stored bill shows that
    // bill's number, read-only.
    EXPECT_EQ(child<QLineEdit>(editor, "billNumberField")->text(), "Auto");
    EXPECT_EQ(shown(editor, "paymentModeLine"), "This purchase amount will be deducted from cash balance.");
    // "(none)" means that the summary has no such row at all, since a hidden label would still
    // have returned its text.
    EXPECT_EQ(shown(editor, "summary:Input Tax Credit"), "(none)");
}

// Buys on credit from another state with IGST credit through the editor, pays half from the
// detail, edits the bill after the tax switch went off (it stays a GST bill with its credit),
// and deletes it: stock, the supplier's due and the balances follow each step.
TEST(PurchaseBillScreens, CreatePayEditAndDeleteKeepTheBooksRight)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    setTaxSwitch(world, true);
    const Item kettle = taxedItem(world, QStringLiteral("Copper Kettle"));
    // Kerala differs from the business's Maharashtra, so the tax on this purchase is interstate
    // and its credit belongs in Input IGST.
    const qint64 supplierId = supplier(QStringLiteral("Kerala Spice Traders"), QStringLiteral("Kerala"),
                                       QStringLiteral("32ABCDE1234F1Z5"));
    Window window;

    PurchaseBillScreen *editor = openEditor();
    QPointer<PurchaseBillScreen> alive(editor);
    WAIT_UNTIL(!editor->isLoading(), 15000);
    click(editor, "gstBillChoice");
    // Picking the suggestion, rather than only typing, links the supplier at once and fills in the
    // tax number and state checked below. The state is needed for a GST bill to be saved.
    pickFirst(editor, "supplierNameField", "supplierSuggestions", QStringLiteral("Kerala Spice"));
    WAIT_UNTIL(editor->linkedSupplier().has_value(), 5000);
    EXPECT_EQ(editor->linkedSupplier()->id, supplierId);
    EXPECT_EQ(child<QLineEdit>(editor, "supplierTaxIdField")->text(), "32ABCDE1234F1Z5");
    EXPECT_EQ(editor->draft().supplierState, "Kerala");
    pickFirst(editor, "itemSearchField", "itemSuggestions", QStringLiteral("Copper"));
    WAIT_EQ(editor->draft().lines.size(), 1, 5000);
    settleEvents();
    // The line's quantity field exists only once the picked item is on the bill, hence the wait
    // for one line and the settled events before typing.
    type(editor, "quantityField", QStringLiteral("10"));
    EXPECT_EQ(editor->draft().lines[0].quantity, 10);
    auto *mode = child<QComboBox>(editor, "paymentModeBox");
    mode->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt sends only for a choice made by the user.
    // The test emits it by hand so that a handler on that signal runs.
    emit mode->activated(2);
    EXPECT_EQ(editor->paymentMode(), "credit");
    // Ten kettles at 100 make 1,000 before tax; 18% of that is 180, and the grand total is 1,180.
    WAIT_EQ(shown(editor, "summary:Input IGST"), QStringLiteral("Rs. 180.00"), 5000);
    EXPECT_EQ(shown(editor, "summary:Grand Total"), "Rs. 1,180.00");
    EXPECT_EQ(shown(editor, "itcText"), "Different state purchase: ITC will go to Input IGST.");
    click(editor, "saveButton");
    WAIT_UNTIL(!alive, 15000);

    const QList<PurchaseBill> bills = awaitTask(PurchaseBillService::searchPurchaseBills(10));
    ASSERT_EQ(bills.size(), 1);
    const qint64 billId = *bills[0].id;
    EXPECT_EQ(bills[0].supplierId, supplierId);
    EXPECT_EQ(bills[0].supplierNameSnapshot, "Kerala Spice Traders");
    EXPECT_EQ(bills[0].supplierStateSnapshot, "Kerala");
    EXPECT_EQ(bills[0].purchaseBillType, PurchaseBillType::gst);
    EXPECT_EQ(bills[0].paymentStatus, "unpaid");
    EXPECT_NEAR(bills[0].dueAmount, 1180, 1e-9);
    EXPECT_EQ(awaitTask(ItemService::getItemById(*kettle.id))->stock, 10);
    // On credit no money moves yet. The full 1,180 is owed to the supplier, and the 180 of tax
    // stands as a claim beside it.
    EXPECT_NEAR(balance(world, "input_igst_credit"), 180, 1e-9);
    EXPECT_NEAR(balance(world, "liability"), 1180, 1e-9);

    auto *detail = new PurchaseBillDetailScreen(billId);
    QPointer<PurchaseBillDetailScreen> detailAlive(detail);
    // The task is kept because its result is checked at the end: the screen closes with true after
    // a confirmed delete.
    QCoro::Task<QVariant> detailClosing = Navigator::push(detail);
    WAIT_UNTIL(!detail->isLoading(), 15000);
    EXPECT_EQ(shown(detail, "pay:Payable Amount"), "Rs. 1,180.00");
    EXPECT_EQ(shown(detail, "paymentHistoryCardEmpty"), "No payment entries found") << "a credit bill not yet paid";

    // Half is paid from the bank through the payment sheet.
    click(detail, "payButton");
    PaymentEntryDialog *sheet = nullptr;
    // The sheet is pushed onto the same stack, so it is found as the top screen while the detail
    // waits beneath it. The detail's pay button is disabled meanwhile, which keeps a second
    // payment from being started.
    WAIT_UNTIL((sheet = qobject_cast<PaymentEntryDialog *>(Navigator::top())), 5000);
    EXPECT_TRUE(detail->isPaying());
    EXPECT_FALSE(child<QWidget>(detail, "payButton")->isEnabled());
    type(sheet, "amountField", QStringLiteral("590"));
    auto *sheetMode = child<QComboBox>(sheet, "modeField");
    // The mode is chosen by its stored value instead of its position, so the order of the entries
    // does not matter here.
    sheetMode->setCurrentIndex(sheetMode->findData(QStringLiteral("bank")));
    emit sheetMode->activated(sheetMode->currentIndex());
    // The sheet's submit handler is called directly, without a click on its button.
    sheet->_submit();
    WAIT_EQ(MessageBar::currentText(detail), QStringLiteral("Supplier payment saved successfully"), 15000);
    EXPECT_FALSE(detail->isPaying());
    // 1,180 less the 590 paid leaves 590. The same 590 leaves the bank, which started at 0 and so
    // goes negative, and the liability falls by as much.
    EXPECT_EQ(shown(detail, "pay:Payable Amount"), "Rs. 590.00");
    ASSERT_EQ(detail->payments().size(), 1);
    EXPECT_EQ(detail->payments()[0].paymentMode, "bank");
    EXPECT_NEAR(balance(world, "bank"), -590, 1e-9);
    EXPECT_NEAR(balance(world, "liability"), 590, 1e-9);

    // The switch goes off; editing keeps the stored GST bill, its snapshots and its credit.
    setTaxSwitch(world, false);
    click(detail, "editButton");
    PurchaseBillScreen *edit = nullptr;
    WAIT_UNTIL((edit = qobject_cast<PurchaseBillScreen *>(Navigator::top())), 5000);
    QPointer<PurchaseBillScreen> editAlive(edit);
    WAIT_UNTIL(!edit->isLoading(), 15000);
    // These values must come from the stored bill. With the switch now off, a new draft would be
    // non-GST and carry no credit.
    EXPECT_TRUE(edit->draft().isGstBill());
    EXPECT_TRUE(edit->draft().claimInputTaxCredit);
    EXPECT_EQ(shown(edit, "billTypeTitle"), "GST Bill");
    EXPECT_EQ(shown(edit, "paymentModeLine"), "Payment mode cannot be changed while editing an existing purchase bill.");
    EXPECT_FALSE(child<QComboBox>(edit, "paymentModeBox")->isEnabled());
    EXPECT_TRUE(edit->linkedSupplier().has_value());
    EXPECT_EQ(child<QLineEdit>(edit, "supplierTaxIdField")->text(), "32ABCDE1234F1Z5");
    click(edit, "saveButton");
    WAIT_UNTIL(!editAlive, 15000);
    WAIT_EQ(MessageBar::currentText(detail), QStringLiteral("Purchase bill updated successfully"), 5000);
    const PurchaseBill kept = *awaitTask(PurchaseBillService::getPurchaseBillById(billId));
    EXPECT_EQ(kept.purchaseBillType, PurchaseBillType::gst);
    EXPECT_NEAR(kept.inputTaxCreditAmount, 180, 1e-9);
    EXPECT_EQ(kept.supplierTaxIdSnapshot, "32ABCDE1234F1Z5");
    EXPECT_EQ(kept.supplierId, supplierId);
    // The payment made before the edit still counts: the total is again 1,180, of which 590 is
    // paid. Rewriting the bill must neither reset the due amount nor add the credit a second time.
    EXPECT_NEAR(kept.dueAmount, 590, 1e-9);
    EXPECT_NEAR(balance(world, "input_igst_credit"), 180, 1e-9);

    // Cancelling the delete changes nothing; confirming reverses everything and closes with true.
    click(detail, "deleteButton");
    answerDialog(&window.host, false);
    // Gives a deletion started by mistake the chance to run before the screen and the bill count
    // are checked.
    settleEvents();
    EXPECT_TRUE(detailAlive);
    EXPECT_EQ(billCount(world), 1);
    click(detail, "deleteButton");
    answerDialog(&window.host, true);
    WAIT_UNTIL(!detailAlive, 15000);
    // The task is moved in because a QCoro task cannot be copied. It can be awaited after the
    // screen is gone, since the test owns it.
    EXPECT_EQ(awaitTask(std::move(detailClosing)), QVariant(true));
    EXPECT_EQ(billCount(world), 0);
    EXPECT_EQ(awaitTask(ItemService::getItemById(*kettle.id))->stock, 0);
    // The 590 paid from the bank has to come back as well, along with the credit and the remaining
    // debt. Cash was not part of this bill and is included to catch a refund sent to the wrong
    // account.
    for (const char *account : {"input_igst_credit", "liability", "bank", "cash"})
        EXPECT_NEAR(balance(world, account), 0, 1e-9) << account;
}

// The bill was stored but its answer was lost on the way back. The network layer sends the
// request again by itself after a broken connection; where those answers are lost too, the
// editor says the save failed and the person presses again. Either way the same form finds the
// stored bill instead of bringing the stock in twice. A form changed after the failure is a new
// bill.
TEST(PurchaseBillEditor, ASaveWhoseAnswerWasLostIsStoredOnce)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    setTaxSwitch(world, false);
    const Item rice = world.addItem(QStringLiteral("Rice"), 0, 40, 60);
    // The proxy acts on answers from this one path. Signing in again with its URL sends the client
    // through it, while the admin queries still go straight to the database and can see what was
    // stored when the client cannot.
    AnswerDroppingProxy network(QUrl(TestBackend::url()), "/rest/v1/rpc/create_purchase_bill");
    world.signIn(world.owner, world.businessId, network.url());
    Window window;

    using Cut = AnswerDroppingProxy::Cut;
    // The kind of cut decides who retries. A break before the answer makes the network layer send
    // the request again, while cuts inside the answer end in a failure that the editor reports,
    // leaving the second press to the person.
    const struct {
        const char *name;
        Cut cut;
        bool changedBeforeRetry;
    } cases[] = {
        {"one answer lost, sent again by the network layer", Cut::BeforeTheAnswer, false},
        {"every answer lost, pressed again unchanged", Cut::InsideTheAnswer, false},
        {"every answer lost, changed before pressing again", Cut::InsideTheAnswer, true},
    };
    // Counts units of rice over the cases. Each bill holds one unit, so this is also the number of
    // bills stored: 1 + 1 + 2 = 4 at the end.
    int bought = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = billCount(world);
        auto *editor = new PurchaseBillScreen;
        QPointer<PurchaseBillScreen> alive(editor);
        QCoro::Task<QVariant> closing = Navigator::push(editor);
        WAIT_UNTIL(!editor->isLoading(), 15000);
        WAIT_UNTIL(child<QWidget>(editor, "purchaseForm")->isVisible(), 5000);
        editor->_addItemToBill(rice);
        type(editor, "supplierNameField", QStringLiteral("Kumar Traders"));
        const bool onlyOnce = c.cut == Cut::BeforeTheAnswer;
        // One drop lets the automatic second attempt through. A hundred is there to outlast
        // whatever the network layer sends by itself, so that the failure reaches the editor.
        network.dropNextAnswers(onlyOnce ? 1 : 100, c.cut);
        // The proxy's count runs on from case to case, so each case measures from its own starting
        // value.
        const int sent = network.markedRequests();
        click(editor, "saveButton");
        if (onlyOnce) {
            WAIT_UNTIL(!alive, 15000);
            EXPECT_EQ(network.dropsLeft(), 0);
            // Two requests reached the backend, the one whose answer was lost and its repeat,
            // though one bill is expected.
            EXPECT_EQ(network.markedRequests(), sent + 2) << "sent again by the network layer";
        } else {
            // The message is awaited together with the end of saving, because it is what shows
            // that the editor took the attempt for a failure.
            WAIT_UNTIL(!editor->isSaving() && !MessageBar::currentText(editor).isEmpty(), 15000);
            // Answers must pass again before the second press, or that one would be lost too.
            network.dropNextAnswers(0, c.cut);
            EXPECT_EQ(Navigator::top(), editor) << "the save failed as far as the editor knows";
            // Fatal if untrue: unless the first attempt was stored, a single bill after the retry
            // would say nothing about duplicates.
            ASSERT_EQ(billCount(world), before + 1) << "the bill was stored";
            if (c.changedBeforeRetry)
                type(editor, "supplierPhoneField", QStringLiteral("98450 12345"));
            click(editor, "saveButton");
            WAIT_UNTIL(!alive, 15000);
        }
        EXPECT_EQ(awaitTask(std::move(closing)), QVariant(true));
        const QList<PurchaseBill> stored = awaitTask(PurchaseBillService::searchPurchaseBills(10));
        // In the last case two bills exist already, the first attempt adds a third and the changed
        // form a fourth: 2 + 2 = 4.
        EXPECT_EQ(stored.size(), before + (c.changedBeforeRetry ? 2 : 1));
        bought += c.changedBeforeRetry ? 2 : 1;
        if (c.changedBeforeRetry)
            EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const PurchaseBill &bill) {
                return bill.supplierPhoneSnapshot == "98450 12345";
            })) << "the changed form is a bill of its own";
    }
    // Stock and money are checked besides the number of bills, since a repeat could leave one bill
    // and still book its effects twice. Four units at 40 take 160 from cash.
    EXPECT_EQ(awaitTask(ItemService::getItemById(*rice.id))->stock, bought);
    EXPECT_NEAR(balance(world, "cash"), -40.0 * bought, 1e-9);
}

TEST(PurchaseBillDetail, MissingAndFullyPaidBills)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    setTaxSwitch(world, false);
    const Item soap = world.addItem(QStringLiteral("Soap"), 0, 20, 30);
    Window window;

    auto *missing = new PurchaseBillDetailScreen(987654321);
    Navigator::push(missing);
    WAIT_UNTIL(!missing->isLoading(), 15000);
    // An unknown id ends in a message instead of a blank bill, and the actions that need a bill
    // stay hidden.
    EXPECT_EQ(shown(missing, "notFoundText"), "Purchase bill not found");
    EXPECT_FALSE(child<QWidget>(missing, "payButton")->isVisible());
    EXPECT_FALSE(child<QWidget>(missing, "deleteButton")->isVisible());
    Navigator::pop(missing);

    // The bill is made without the editor: the draft computes the totals into the header and
    // supplies the lines, and the id is read from the service's answer.
    PurchaseBillDraft draft;
    draft.addItem(soap);
    PurchaseBill header;
    header.supplierNameSnapshot = QStringLiteral("Cash Supplier");
    header.purchaseBillType = PurchaseBillType::nonGst;
    const qint64 billId =
        awaitTask(PurchaseBillService::createPurchaseBill(draft.withTotals(header), draft.toLines())).value("bill_id").toInteger();
    auto *paid = new PurchaseBillDetailScreen(billId);
    Navigator::push(paid);
    WAIT_UNTIL(!paid->isLoading(), 15000);
    EXPECT_EQ(shown(paid, "pay:Payable Amount"), "Rs. 0.00");
    // Nothing owed: no payment is offered, and the history says how the bill was settled.
    EXPECT_FALSE(child<QWidget>(paid, "payButton")->isVisible());
    EXPECT_TRUE(child<QWidget>(paid, "editButton")->isVisible());
    // The header names no payment mode, and the bill comes out as settled in cash. Such a bill has
    // no separate payment entries, so this text takes the place of the empty history.
    EXPECT_EQ(shown(paid, "paymentHistoryCardEmpty"), "Paid in full (Cash) when the bill was made");
    EXPECT_TRUE(paid->payments().isEmpty());
}

TEST(Expenses, TwoStepsWithTheirBreakdownAndTheListTotals)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    setTaxSwitch(world, true);
    Window window;
    auto *list = new ExpensesScreen;
    Navigator::push(list);
    WAIT_UNTIL(!list->isLoading(), 15000);
    EXPECT_EQ(shown(list, "entriesCount"), "0 entries");
    EXPECT_EQ(shown(list, "total:P&L Expense"), "Rs. 0.00");
    EXPECT_EQ(shown(list, "emptyText"), "No expenses recorded yet.");

    click(list, "addExpenseButton");
    AddExpenseScreen *add = nullptr;
    WAIT_UNTIL((add = qobject_cast<AddExpenseScreen *>(Navigator::top())), 5000);
    QPointer<AddExpenseScreen> addAlive(add);
    // The screen reads the tax switch after it opens. Until that is known it cannot tell whether
    // an expense type is needed.
    WAIT_UNTIL(add->taxSwitchLoaded(), 15000);
    click(add, "bankTile");
    // With the switch on, "Next" waits for the expense type.
    EXPECT_FALSE(child<PrimaryButton>(add, "bottomButton")->isEnabled());
    click(add, "gstExpenseTile");
    EXPECT_TRUE(child<PrimaryButton>(add, "bottomButton")->isEnabled());
    click(add, "bottomButton");
    EXPECT_TRUE(add->onDetailsStep());
    EXPECT_EQ(shown(add, "setupSummary"), "Bank - GST Expense");

    auto *category = child<QComboBox>(add, "categoryBox");
    category->setCurrentIndex(0); // Rent
    // Exclusive adds tax on top: 1,000 + 18% = 1,180. Inclusive takes it out: 1,180 / 1.18 =
    // 1,000, leaving 180 of tax. Claimed tax stays out of the profit and loss figure, while
    // unclaimed tax is a cost, so that figure rises from 1,000 to 1,180. A thousands comma is
    // accepted, and text that is no number shows zeros without a message while typing.
    const struct {
        const char *amount;
        const char *rate;
        bool inclusive;
        bool claim;
        const char *base, *gst, *paid, *credit, *pl;
    } breakdowns[] = {
        {"1000", "18", false, true, "Rs. 1,000.00", "Rs. 180.00", "Rs. 1,180.00", "Input Credit", "Rs. 1,000.00"},
        {"1000", "18", false, false, "Rs. 1,000.00", "Rs. 180.00", "Rs. 1,180.00", "Blocked Tax", "Rs. 1,180.00"},
        {"1,180", "18", true, true, "Rs. 1,000.00", "Rs. 180.00", "Rs. 1,180.00", "Input Credit", "Rs. 1,000.00"},
        {"abc", "18", false, true, "Rs. 0.00", "Rs. 0.00", "Rs. 0.00", "Input Credit", "Rs. 0.00"},
    };
    for (const auto &b : breakdowns) {
        SCOPED_TRACE(b.amount);
        click(add, b.inclusive ? "inclusiveTile" : "exclusiveTile");
        // Clicking toggles the switch and its state carries over from the row before, so it is
        // clicked only when it differs.
        if (add->claimItc() != b.claim)
            click(add, "claimSwitch");
        retype(add, "amountField", QString::fromUtf8(b.amount));
        retype(add, "rateField", QString::fromUtf8(b.rate));
        EXPECT_EQ(shown(add, "baseValue"), b.base);
        EXPECT_EQ(shown(add, "gstValue"), b.gst);
        EXPECT_EQ(shown(add, "totalPaidValue"), b.paid);
        EXPECT_EQ(shown(add, "creditLabel"), b.credit);
        EXPECT_EQ(shown(add, "profitAndLossValue"), b.pl);
    }

    // Each row has one bad value beside a good one, so the message can only come from that field.
    // A rate of 0 and one of 150 are both refused on a GST expense.
    const struct {
        const char *amount;
        const char *rate;
        const char *shown;
    } refusals[] = {
        {"", "18", "Please enter a valid amount"},
        {"abc", "18", "Please enter a valid amount"},
        {"1000", "0", "Please enter a valid GST rate"},
        {"1000", "150", "Please enter a valid GST rate"},
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.shown);
        // Two rows in succession expect the same text. Without clearing, the message of the
        // earlier row would satisfy the wait before the new press had any effect.
        MessageBar::clear(add);
        retype(add, "amountField", QString::fromUtf8(r.amount));
        retype(add, "rateField", QString::fromUtf8(r.rate));
        click(add, "bottomButton");
        WAIT_EQ(MessageBar::currentText(add), QString::fromUtf8(r.shown), 5000);
    }
    // None of the four refused presses may have left an expense behind.
    EXPECT_TRUE(awaitTask(ExpenseService::getExpenses()).isEmpty());

    click(add, "exclusiveTile");
    // The form is the one used for the refusals, so tile and switch are put into a known state
    // before the save that should succeed.
    if (!add->claimItc())
        click(add, "claimSwitch");
    retype(add, "amountField", QStringLiteral("1,000"));
    retype(add, "rateField", QStringLiteral("18"));
    click(add, "bottomButton");
    WAIT_UNTIL(!addAlive, 15000);
    WAIT_EQ(MessageBar::currentText(list), QStringLiteral("Expense added"), 15000);
    EXPECT_EQ(shown(list, "entriesCount"), "1 entries");
    EXPECT_NEAR(balance(world, "bank"), -1180, 1e-9);
    // The credit is added up over the three accounts, so the check holds however the 180 is split
    // between them.
    EXPECT_NEAR(balance(world, "input_igst_credit") + balance(world, "input_cgst_credit")
                    + balance(world, "input_sgst_credit"), 180, 1e-9);

    // One more without credit, recorded elsewhere, shows after "Refresh".
    awaitTask(ExpenseService::createExpense(QStringLiteral("Transport"), 500, QStringLiteral("cash"), QStringLiteral("Lorry"),
                                            ExpenseType::gst, ExpenseAmountType::exclusive, 18, false));
    click(list, "refreshButton");
    WAIT_EQ(shown(list, "entriesCount"), QStringLiteral("2 entries"), 15000);
    // The transport costs 500 plus 90 of tax with no credit, so all 590 is expense: 1,000 + 590 =
    // 1,590. Paid is 1,180 + 590 = 1,770, with 180 claimable and 90 blocked.
    EXPECT_EQ(shown(list, "total:P&L Expense"), "Rs. 1,590.00");
    EXPECT_EQ(shown(list, "total:Total Paid"), "Rs. 1,770.00");
    EXPECT_EQ(shown(list, "total:Input Credit"), "Rs. 180.00");
    EXPECT_EQ(shown(list, "total:Blocked Tax"), "Rs. 90.00");
    // The totals labels of the entries share one object name, so their texts are gathered and
    // searched instead of relying on their order.
    const QStringList totalsLines = [&] {
        QStringList lines;
        for (QLabel *label : list->findChildren<QLabel *>("expenseTotals"))
            lines.append(label->text());
        return lines;
    }();
    EXPECT_TRUE(totalsLines.contains("GST Rs. 90.00  -  Total Rs. 590.00")) << totalsLines.join(" | ").toStdString();

    // Deleting the newest (the transport) gives its money back to cash.
    settleEvents();
    // The delete buttons share a name too, and the first one found is taken as that of the newest
    // entry. The cash check below would fail if the bank expense were deleted instead.
    QTest::mouseClick(list->findChildren<QWidget *>("deleteExpenseButton").first(), Qt::LeftButton);
    answerDialog(&window.host, true);
    WAIT_EQ(shown(list, "entriesCount"), QStringLiteral("1 entries"), 15000);
    // The 590 paid for the transport left cash at -590, and the deletion brings it back to 0. It
    // was also the only entry with blocked tax.
    EXPECT_NEAR(balance(world, "cash"), 0, 1e-9);
    EXPECT_EQ(shown(list, "total:Blocked Tax"), "Rs. 0.00");
}

TEST(Expenses, WithTheTaxSwitchOffThePresetAccountIsEnoughForNext)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    setTaxSwitch(world, false);
    Window window;
    auto *add = new AddExpenseScreen(QStringLiteral("bank"));
    Navigator::push(add);
    // Checked straight after the push, before events have run to bring the settings in. The preset
    // account alone must not open the way while the switch is unknown.
    EXPECT_FALSE(add->canGoNext());
    WAIT_UNTIL(add->taxSwitchLoaded(), 15000);
    EXPECT_EQ(add->sourceAccount(), QStringLiteral("bank"));
    // With the switch off the type settles on non-GST without a click, and its tile stays hidden.
    EXPECT_EQ(add->expenseType(), ExpenseType::nonGst);
    EXPECT_TRUE(add->canGoNext());
    EXPECT_FALSE(child<QWidget>(add, "gstExpenseTile")->isVisible());
    // Without a category nothing is sent.
    click(add, "bottomButton");
    // The first press moved on to the details step; this one tries to save, with the category and
    // the amount still untouched.
    click(add, "bottomButton");
    WAIT_EQ(MessageBar::currentText(add), QStringLiteral("Please complete all required fields"), 5000);
}

// The expense was recorded but its answer was lost on the way back: sent again by the network
// layer, or pressed again by the person after the failure, the same form records it once. A form
// changed after the failure is an expense of its own.
TEST(Expenses, ASaveWhoseAnswerWasLostIsRecordedOnce)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    setTaxSwitch(world, false);
    // The same arrangement as for bills, with the expense call as the path whose answers are
    // dropped. The list of expenses is read through the proxy as well, but on another path, so it
    // gets through.
    AnswerDroppingProxy network(QUrl(TestBackend::url()), "/rest/v1/rpc/create_expense");
    world.signIn(world.owner, world.businessId, network.url());
    Window window;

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
    // Running totals over the cases: 1, 2, then 4 expenses, and 1,000, 2,000, then 4,250 paid.
    qint64 expected = 0;
    double paid = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *add = new AddExpenseScreen(QStringLiteral("bank"));
        QPointer<AddExpenseScreen> alive(add);
        QCoro::Task<QVariant> closing = Navigator::push(add);
        WAIT_UNTIL(add->taxSwitchLoaded(), 15000);
        // One press is enough to reach the details, since the account is preset and no type is
        // asked for with the switch off.
        click(add, "bottomButton");
        ASSERT_TRUE(add->onDetailsStep());
        child<QComboBox>(add, "categoryBox")->setCurrentIndex(0);
        retype(add, "amountField", QStringLiteral("1000"));
        const bool onlyOnce = c.cut == Cut::BeforeTheAnswer;
        // As in the bill test, one drop leaves the repeat free to succeed, and a hundred make the
        // save fail for the screen.
        network.dropNextAnswers(onlyOnce ? 1 : 100, c.cut);
        const int sent = network.markedRequests();
        click(add, "bottomButton");
        if (onlyOnce) {
            WAIT_UNTIL(!alive, 15000);
            EXPECT_EQ(network.dropsLeft(), 0);
            EXPECT_EQ(network.markedRequests(), sent + 2) << "sent again by the network layer";
        } else {
            WAIT_UNTIL(!add->isSaving() && !MessageBar::currentText(add).isEmpty(), 15000);
            network.dropNextAnswers(0, c.cut);
            EXPECT_EQ(Navigator::top(), add) << "the save failed as far as the screen knows";
            // Must hold before the retry, otherwise a single expense afterwards would not show
            // that the repeat was recognised.
            ASSERT_EQ(awaitTask(ExpenseService::getExpenses()).size(), expected + 1) << "the expense was recorded";
            // The changed amount makes this a second expense: 1,000 from the first attempt and
            // 1,250 from the retry, 2,250 for the case.
            if (c.changedBeforeRetry)
                retype(add, "amountField", QStringLiteral("1,250"));
            click(add, "bottomButton");
            WAIT_UNTIL(!alive, 15000);
        }
        EXPECT_EQ(awaitTask(std::move(closing)), QVariant(true));
        expected += c.changedBeforeRetry ? 2 : 1;
        paid += c.changedBeforeRetry ? 2250 : 1000;
        EXPECT_EQ(awaitTask(ExpenseService::getExpenses()).size(), expected);
    }
    // The bank shows whether money moved twice for one expense, which the number of entries alone
    // would not.
    EXPECT_NEAR(balance(world, "bank"), -paid, 1e-9);
}

// With the shop's tax settings unreadable (here a stand-in backend that fails their read), the
// editors show the plain form but save nothing: a GST-registered shop's bill or expense would be
// stored without its tax.
TEST(PurchaseTaxSettings, UnreadSettingsLetNothingBeSaved)
{
    FakePartyBackend backend;
    // Only the read of the business profile is made to fail, with a server error, so what the
    // screens do next follows from the missing tax settings.
    backend.on("/rest/v1/business_profiles", [](const auto &) {
        return std::optional(FakePartyBackend::Reply{500, QJsonObject{{"message", "the database is restarting"}}});
    });
    SignedInClient client(backend.url(), "key", FakePartyBackend::userId, "fake@example.test", "token");
    // The team context is loaded before the screens open, so that the failed profile read is the
    // only thing they lack.
    awaitTask(TeamService::loadContext());
    Window window;

    PurchaseBillScreen *editor = openEditor();
    // Loading must end even though the read failed, so that the person gets a form and a reason
    // instead of an endless wait.
    WAIT_UNTIL(!editor->isLoading(), 15000);
    WAIT_UNTIL(child<QWidget>(editor, "purchaseForm")->isVisible(), 5000);
    // Built by hand, since nothing is to be stored. The line and the supplier name make the bill
    // otherwise complete, leaving the unread settings as the ground for refusal.
    Item kettle;
    kettle.id = 7;
    kettle.name = QStringLiteral("Kettle");
    kettle.purchasePrice = 500;
    editor->_addItemToBill(kettle);
    type(editor, "supplierNameField", QStringLiteral("Kumar Traders"));
    click(editor, "saveButton");
    WAIT_EQ(MessageBar::currentText(editor),
            QStringLiteral("Tax settings could not be loaded. Go back and open the editor again before saving."), 5000);
    Navigator::pop(editor);

    auto *add = new AddExpenseScreen(QStringLiteral("bank"));
    Navigator::push(add);
    // This turns true after a failed read too, so it means that the attempt is over and not that
    // the switch is known.
    WAIT_UNTIL(add->taxSwitchLoaded(), 15000);
    click(add, "bottomButton");
    click(add, "bottomButton");
    WAIT_EQ(MessageBar::currentText(add),
            QStringLiteral("Tax settings could not be loaded. Go back and open this screen again before saving."), 5000);
    // The messages alone would not show that nothing went out. The backend's record does: neither
    // create call reached it.
    EXPECT_TRUE(backend.received("/rest/v1/rpc/create_purchase_bill").isEmpty());
    EXPECT_TRUE(backend.received("/rest/v1/rpc/create_expense").isEmpty());
    // Clears what the team service persisted, so that the fake user's context does not carry over
    // into the next test.
    TeamService::clearPersistedState();
}
