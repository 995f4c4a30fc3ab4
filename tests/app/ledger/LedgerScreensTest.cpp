// The ledger screens on Qt's offscreen platform: a day's use against the local backend (opening
// cash, a transfer to the bank, money lent and partly received back) with every figure checked
// against the invoices, bills and expenses made before; and, against a stand-in backend, what a
// failed or overtaken load shows.
#include "AwaitTask.h"
#include "SignedInClient.h"
#include "TestBackend.h"
#include "WidgetTest.h"
#include "items/ItemsTestWorld.h"
#include "parties/FakePartyBackend.h"
#include "../backend/purchases/PurchasesClient.h"
#include "screens/invoices/InvoiceDetailScreen.h"
#include "screens/ledger/AccountLedgerDetailScreen.h"
#include "screens/ledger/AccountsLedgerScreen.h"
#include "screens/ledger/LedgerSheets.h"
#include "screens/ledger/UdharDetailScreen.h"
#include "services/core/RealtimeService.h"
#include "services/ledger/AccountsLedgerService.h"
#include "services/ledger/UdharService.h"
#include "services/team/TeamService.h"
#include "theme/AppTheme.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A missing child is recorded as a failure, but the check is not fatal: null still comes back and
// the test runs on. That is why lookups whose result is kept are followed by ASSERT_NE before the
// pointer is used. T defaults to QWidget for callers that only tap the result.
template <typename T = QWidget>
T *required(const QObject *parent, const QString &name)
{
    settleEvents();
    T *found = child<T>(parent, name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// The text of the label `name`; "(none)" while there is no such label (a wait may ask while the
// screen is still loading).
QString textOf(const QObject *parent, const QString &name)
{
    settleEvents();
    auto *label = child<QLabel>(parent, name);
    return label ? label->text() : QStringLiteral("(none)");
}

// The texts of `name` in each visible card called `cardName`, top to bottom.
QStringList cardTexts(const QWidget *screen, const QString &cardName, const QString &name)
{
    // findChildren() walks the object tree, so neither visibility nor screen order can be taken
    // from it. Hidden cards are dropped first, the rest are sorted by position, and only then are
    // the labels read. A card without a label `name` adds nothing, so the list can be shorter than
    // the number of cards.
    settleEvents();
    QList<QWidget *> cards;
    for (QWidget *card : screen->findChildren<QWidget *>(cardName))
        if (card->isVisibleTo(screen))
            cards << card;
    // Global coordinates are used because cards may sit in different parents, where their own y()
    // values would not be comparable.
    std::sort(cards.begin(), cards.end(), [](QWidget *a, QWidget *b) {
        return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
    });
    QStringList texts;
    for (QWidget *card : cards)
        if (auto *label = card->findChild<QLabel *>(name))
            texts << label->text();
    return texts;
}

// ASSERT_NE leaves only this helper, not the test that called it. A null widget is therefore
// reported and nothing is clicked, while the caller continues.
void tap(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    settleEvents();
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Returns the first visible match in object-tree order, not the topmost on screen, so it suits
// screens that show one such card. Null means that none is visible; a test may use that to ask
// whether a card is shown at all.
QWidget *firstCard(const QWidget *screen, const QString &name)
{
    settleEvents();
    for (QWidget *card : screen->findChildren<QWidget *>(name))
        if (card->isVisibleTo(screen))
            return card;
    return nullptr;
}

// Runs the ledger screens in a real window against the local backend, with a fresh business and a
// fresh window for each test.
class LedgerScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AppTheme::lightTheme().applyTo(*qApp); }
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        world = std::make_unique<ItemsTestWorld>();
        host = std::make_unique<NavigatorHost>();
        host->resize(1100, 900);
        host->show();
    }
    void TearDown() override
    {
        // googletest calls TearDown() even when SetUp() ended early, so the window may not have
        // been made. The message is cleared while the window it belongs to still exists.
        if (host)
            MessageBar::clear(host.get());
        // The window goes here, while `world` is still alive.
        host.reset();
    }
    // The text of the message now showing on the window. Waiting for it is how these tests learn
    // that a save has finished.
    QString bar() { return MessageBar::currentText(host.get()); }

    // Declared before `host`, so it is also destroyed after it.
    std::unique_ptr<ItemsTestWorld> world;
    std::unique_ptr<NavigatorHost> host;
};

} // namespace

// One set of books is carried through the whole day, so each figure builds on the ones before.
// Cash goes -100, +1,000 = 900, -300 = 600, -500 = 100, +50 = 150. The bank goes 300, then +200 =
// 500. Receivables go 1,180, +500 = 1,680, -200 = 1,480. A changed amount in an early step shifts
// the expectations after it.
TEST_F(LedgerScreens, ADayOfCashBankAndCreditAgreesWithWhatWasBilledBefore)
{
    // Earlier: a credit sale of 1,180 to Meena Stores, a credit purchase of 500, rent of 100 in cash.
    const PurchasesClient books(world->owner.id, world->businessId);
    // Sold on credit, the invoice moves no cash: its 1,180 shows under receivables only, as the
    // 500 of the bill shows under liabilities. Only the rent touches cash, which starts the day at
    // -100.
    books.createOk(invoiceHeader(1180, {{"payment_mode", "credit"}, {"customer_name", "Meena Stores"}}),
                   {invoiceLine(std::nullopt, 1, 1180)});
    books.createBillOk({purchaseLine(std::nullopt, 1, 500)}, {{"payment_mode", "credit"}});
    ASSERT_EQ(books.createExpense("Rent", 100.0, "cash").status, 200);

    // The screen loads after it is placed on the stack, so nothing is read from it until
    // isLoading() turns false.
    auto *ledger = new AccountsLedgerScreen;
    Navigator::replaceStack(ledger);
    WAIT_UNTIL(!ledger->isLoading(), 15000);
    EXPECT_EQ(textOf(ledger, "cashCardAmount"), "-Rs. 100.00");
    EXPECT_EQ(child<QLabel>(ledger, "cashCardAmount")->property("tone").toString(), "error")
        << "cash below zero is drawn in the error colour, not the cash card's green";
    EXPECT_EQ(textOf(ledger, "receivableCardAmount"), "Rs. 1,180.00");
    EXPECT_EQ(textOf(ledger, "liabilityCardAmount"), "Rs. 500.00");
    EXPECT_EQ(child<QWidget>(ledger, "inputTaxCard"), nullptr);   // the tax switch is off

    // Cash: the expense is listed; set the opening cash of 1,000.
    tap(required(ledger, "cashCard"));
    // The cast doubles as a check that the tap opened the right kind of screen; any other screen
    // on top gives null.
    auto *cash = qobject_cast<AccountLedgerDetailScreen *>(Navigator::top());
    ASSERT_NE(cash, nullptr);
    WAIT_UNTIL(!cash->isLoading(), 15000);
    EXPECT_EQ(required<QPushButton>(cash, "tabExpenses")->text(), "Expenses (1)");
    EXPECT_EQ(cardTexts(cash, "expenseCard", "expenseAmount"), QStringList({"− Rs. 100.00"}));
    // The form shows the opening entry (none yet), never the balance of -100.
    EXPECT_EQ(required<QPushButton>(cash, "openingToggleButton")->text(), "Set Opening Balance");
    tap(required(cash, "openingToggleButton"));
    EXPECT_EQ(required<QLineEdit>(cash, "openingField")->text(), "0");
    // Typed with a grouping comma, which the form must accept as 1000. The balance then reads -100
    // + 1,000 = 900.
    required<QLineEdit>(cash, "openingField")->setText("1,000");
    tap(required(cash, "openingSaveButton"));
    WAIT_EQ(bar(), QStringLiteral("Opening balance saved successfully"), 15000);
    EXPECT_EQ(textOf(cash, "balanceValue"), "Rs. 900.00");

    // Opened again, the form holds the opening entry's 1,000; saved untouched, nothing moves.
    EXPECT_EQ(required<QPushButton>(cash, "openingToggleButton")->text(), "Change Opening Balance");
    tap(required(cash, "openingToggleButton"));
    // The field is filled with the plain number, without the comma typed before.
    EXPECT_EQ(required<QLineEdit>(cash, "openingField")->text(), "1000");
    // The second save ends with the same message as the first. Without clearing it, the wait below
    // would be met at once by the old text, before the save had run.
    MessageBar::clear(host.get());
    tap(required(cash, "openingSaveButton"));
    WAIT_EQ(bar(), QStringLiteral("Opening balance saved successfully"), 15000);
    // Still 900 and not 1,900: saving again replaces the opening entry and does not add another.
    // The form has closed as well.
    EXPECT_EQ(textOf(cash, "balanceValue"), "Rs. 900.00");
    EXPECT_EQ(child<QWidget>(cash, "openingField"), nullptr);

    // Move 300 to the bank.
    tap(required(cash, "transferButton"));
    // Looked up from the window and not from `cash`, since the sheet is not searched for among the
    // screen's own children.
    auto *transfer = required<TransferDialog>(host.get(), "transferDialog");
    ASSERT_NE(transfer, nullptr);
    EXPECT_FALSE(required<QPushButton>(cash, "addButton")->isEnabled());   // busy while the sheet is open
    // Typed with a third decimal: it goes out as the paisa it shows.
    required<QLineEdit>(transfer, "amountField")->setText("299.995");
    // The note also marks the transfer's rows, so the query below can find them.
    required<QPlainTextEdit>(transfer, "noteField")->setPlainText("Deposit");
    tap(required(transfer, "confirmButton"));
    WAIT_EQ(bar(), QStringLiteral("Rs. 300.00 transferred to Bank Balance"), 15000);
    // A transfer writes two rows, one for each account, and both must hold exactly 300. The typed
    // 299.995 has to be rounded before it is stored, or bool_and() would give false.
    EXPECT_EQ(TestBackend::admin()
                  ->exec("SELECT count(*) || ' ' || bool_and(amount = 300) FROM account_ledger_entries"
                         " WHERE business_id = $1 AND note = 'Deposit'",
                         {world->businessId.toUtf8()})
                  .text(0, 0),
              "2 true");
    EXPECT_EQ(textOf(cash, "balanceValue"), "Rs. 600.00");
    EXPECT_TRUE(required<QPushButton>(cash, "addButton")->isEnabled());

    tap(required(cash, "tabOther"));
    // Newest first, so the running balances are followed from the bottom: -100 after the rent, 900
    // after the opening cash, 600 after the transfer. The opening entry was saved twice but is
    // listed once.
    EXPECT_EQ(cardTexts(cash, "entryCard", "entryAmount"),
              QStringList({"- Rs. 300.00", "+ Rs. 1,000.00", "- Rs. 100.00"}));
    EXPECT_EQ(cardTexts(cash, "entryCard", "entryLabel"),
              QStringList({"Ledger Entry", "Opening Balance", "Expense — Rent"}));
    EXPECT_EQ(cardTexts(cash, "entryCard", "entryBadge"), QStringList({"Entry", "Opening", "Expense"}));
    EXPECT_EQ(cardTexts(cash, "entryCard", "entryBalance"),
              QStringList({"Balance: Rs. 600.00", "Balance: Rs. 900.00", "Balance: -Rs. 100.00"}));
    EXPECT_EQ(cardTexts(cash, "entryCard", "entryNote"), QStringList({"Deposit", "Opening balance", "Expense - Rent"}));

    tap(required(cash, "backButton"));
    // The card read -100 when the ledger was left, so 600 can only appear after the ledger has
    // read its balances again.
    WAIT_EQ(textOf(ledger, "cashCardAmount"), QStringLiteral("Rs. 600.00"), 15000);
    EXPECT_EQ(child<QLabel>(ledger, "cashCardAmount")->property("tone").toString(), "success");
    EXPECT_EQ(textOf(ledger, "bankCardAmount"), "Rs. 300.00");

    // Receivable: the unpaid invoice, then 500 lent to Ravi from cash.
    tap(required(ledger, "receivableCard"));
    auto *receivable = qobject_cast<AccountLedgerDetailScreen *>(Navigator::top());
    ASSERT_NE(receivable, nullptr);
    WAIT_UNTIL(!receivable->isLoading(), 15000);
    EXPECT_EQ(required<QPushButton>(receivable, "tabDebt")->text(), "Loans (0)");
    EXPECT_EQ(required<QPushButton>(receivable, "tabInvoices")->text(), "Invoices (1)");
    tap(required(receivable, "tabInvoices"));
    EXPECT_EQ(cardTexts(receivable, "invoiceCard", "invoiceCardParty"), QStringList({"Meena Stores"}));
    EXPECT_EQ(cardTexts(receivable, "invoiceCard", "invoiceCardDue"), QStringList({"Rs. 1,180.00"}));
    // The invoice card opens the invoice's detail; back on the ledger, it reads again.
    tap(required(receivable, "invoiceCard"));
    auto *detail = qobject_cast<InvoiceDetailScreen *>(Navigator::top());
    ASSERT_NE(detail, nullptr);
    // Opened from the ledger, the detail is not limited to collecting a payment.
    EXPECT_FALSE(detail->collectionScoped());
    WAIT_UNTIL(!detail->isLoading(), 15000);
    // Fatal, because the next line reads through the optional, which must not be empty.
    ASSERT_TRUE(detail->invoice().has_value());
    EXPECT_EQ(detail->invoice()->customerName, "Meena Stores");
    tap(required(detail, "backButton"));
    // Waits for the reload to begin, not just for an idle screen. isLoading() may still be false
    // right after the return, and a wait for that alone could pass before the reload had started
    // and rebuilt the tabs.
    WAIT_UNTIL(Navigator::top() == receivable && receivable->isLoading(), 15000);
    WAIT_UNTIL(!receivable->isLoading(), 15000);
    // A widget given to deleteLater() can still be found by name until its deferred deletion runs.
    // Sending those events now keeps the lookups below from meeting a leftover of the view before
    // the reload.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tap(required(receivable, "tabDebt"));
    tap(required(receivable, "lendButton"));
    auto *lend = required<UdharDialog>(host.get(), "udharDialog");
    ASSERT_NE(lend, nullptr);
    // No account chip is tapped here, so the loan leaves from the account the sheet starts with.
    // That is cash, as the movement's label and the cash card show later.
    required<QLineEdit>(lend, "nameField")->setText("Ravi");
    required<QLineEdit>(lend, "amountField")->setText("500");
    required<QPlainTextEdit>(lend, "noteField")->setPlainText("School fees");
    tap(required(lend, "confirmButton"));
    WAIT_EQ(bar(), QStringLiteral("Rs. 500.00 lent to Ravi"), 15000);
    // The unpaid invoice and the new loan together: 1,180 + 500 = 1,680.
    EXPECT_EQ(textOf(receivable, "balanceValue"), "Rs. 1,680.00");
    EXPECT_EQ(textOf(receivable, "outstandingSummaryLine"), "1 person owes you");
    EXPECT_EQ(cardTexts(receivable, "loanCard", "loanLine"), QStringList({"Lent: Rs. 500.00  •  Received: Rs. 0.00"}));

    // The loan: 200 comes back into the bank.
    tap(firstCard(receivable, "loanCard"));
    auto *loan = qobject_cast<UdharDetailScreen *>(Navigator::top());
    ASSERT_NE(loan, nullptr);
    WAIT_UNTIL(!loan->isLoading(), 15000);
    EXPECT_EQ(textOf(loan, "loanBadge"), "Open");
    tap(required(loan, "recordButton"));
    auto *receive = required<UdharPaymentDialog>(host.get(), "udharPaymentDialog");
    ASSERT_NE(receive, nullptr);
    required<QLineEdit>(receive, "amountField")->setText("200");
    required<QPlainTextEdit>(receive, "noteField")->setPlainText("First part");
    // Moves the payment from the default account to the bank, so the bank card rises by 200 while
    // cash stays at 100.
    tap(required(receive, "bankChip"));
    tap(required(receive, "confirmButton"));
    WAIT_EQ(bar(), QStringLiteral("Rs. 200.00 received from Ravi"), 15000);
    // The message and the reload of the loan are separate, so the figure gets a wait of its own:
    // 500 lent - 200 back = 300 owed.
    WAIT_EQ(textOf(loan, "owedFigure"), QStringLiteral("Rs. 300.00"), 15000);
    EXPECT_EQ(textOf(loan, "backFigure"), "Rs. 200.00");
    EXPECT_EQ(cardTexts(loan, "movementCard", "movementLabel"),
              QStringList({"Payment Received (in Bank)", "Loan Given (via Cash)"}));

    tap(required(loan, "backButton"));
    WAIT_EQ(cardTexts(receivable, "loanCard", "loanBalance"), QStringList({"Rs. 300.00"}), 15000);
    // The invoice's 1,180 and the 300 still owed on the loan.
    EXPECT_EQ(textOf(receivable, "balanceValue"), "Rs. 1,480.00");
    tap(required(receivable, "backButton"));
    // Waited for on the bank, which the payment changed: the cash card read the same before it.
    WAIT_EQ(textOf(ledger, "bankCardAmount"), QStringLiteral("Rs. 500.00"), 15000);
    EXPECT_EQ(textOf(ledger, "cashCardAmount"), "Rs. 100.00");
    EXPECT_EQ(textOf(ledger, "receivableCardAmount"), "Rs. 1,480.00");
    // Nothing was paid on the purchase all day, so the liability is unchanged.
    EXPECT_EQ(textOf(ledger, "liabilityCardAmount"), "Rs. 500.00");

    // A change made elsewhere reaches the cards through the balance channel.
    awaitTask(AccountsLedgerService::createManualEntry("cash", "in", 50, "Found in the till"));
    // Nothing is tapped and no reload is asked for: the 100 must become 150 on the open screen by
    // itself.
    WAIT_EQ(textOf(ledger, "cashCardAmount"), QStringLiteral("Rs. 150.00"), 15000);
}

// The expenses' total under an account is what left it: with input tax claimed, an expense's
// total paid, as each card shows, not its amount before tax.
TEST_F(LedgerScreens, TheExpensesTotalIsWhatLeftTheAccount)
{
    // Set in the database before any expense is made or screen opened, so that both see the tax
    // switch on.
    TestBackend::admin()->exec("UPDATE business_profiles SET tax_system_enabled = true, state = 'Karnataka' WHERE business_id = $1",
                               {world->businessId.toUtf8()});
    const PurchasesClient books(world->owner.id, world->businessId);
    ASSERT_EQ(books.createExpense("Rent", 100.0, "cash").status, 200);
    // The 18% comes on top of the 100, so 118 leaves the account, while the rent carries no tax.
    // The total must read 118 + 100 = 218; adding up the amounts before tax would give 200.
    ASSERT_EQ(books.createExpense("Courier", 100.0, "cash", "gst_expense", "tax_exclusive", 18.0, true).status, 200);

    auto *cash = new AccountLedgerDetailScreen(QStringLiteral("cash"));
    Navigator::replaceStack(cash);
    WAIT_UNTIL(!cash->isLoading(), 15000);
    tap(required(cash, "tabExpenses"));
    EXPECT_EQ(cardTexts(cash, "expenseCard", "expenseAmount"), QStringList({"− Rs. 118.00", "− Rs. 100.00"}));
    EXPECT_EQ(textOf(cash, "expenseSummaryAmount"), "Rs. 218.00");
}

// An open loan follows its movements: a payment recorded elsewhere shows without a reload.
TEST_F(LedgerScreens, EntriesCanBeNotedAndManualOnesDeleted)
{
    TestBackend::admin()->exec("UPDATE business_profiles SET tax_system_enabled = true WHERE business_id = $1",
                               {world->businessId.toUtf8()});
    // The three opening parts make 40 + 40 + 20 = 100, the figure expected on the input tax card.
    // With the 12.50 of VAT credit made next, it would read 112.50.
    awaitTask(AccountsLedgerService::setOpeningInputTaxCredit(40, 40, 20));
    awaitTask(AccountsLedgerService::createManualEntry("input_vat_credit", "in", 12.5, "  "));
    auto *ledger = new AccountsLedgerScreen;
    Navigator::replaceStack(ledger);
    WAIT_UNTIL(!ledger->isLoading(), 15000);
    EXPECT_EQ(textOf(ledger, "inputTaxCardAmount"), "Rs. 100.00");   // without the VAT credit
    EXPECT_EQ(textOf(ledger, "outputTaxCardAmount"), "Rs. 0.00");

    // A GST account: only "Add" and "Reduce", no opening balance, the opening credit labelled.
    auto *cgst = new AccountLedgerDetailScreen("input_cgst_credit");
    Navigator::push(cgst);
    WAIT_UNTIL(!cgst->isLoading(), 15000);
    EXPECT_EQ(child<QWidget>(cgst, "openingToggleButton"), nullptr);
    EXPECT_EQ(child<QWidget>(cgst, "transferButton"), nullptr);
    EXPECT_NE(child<QWidget>(cgst, "reduceButton"), nullptr);
    EXPECT_EQ(cardTexts(cgst, "entryCard", "entryLabel"), QStringList({"Opening Input Tax Credit"}));
    EXPECT_EQ(cardTexts(cgst, "entryCard", "entryBadge"), QStringList({"Opening ITC"}));
    tap(required(cgst, "backButton"));

    auto *vat = new AccountLedgerDetailScreen("input_vat_credit");
    Navigator::push(vat);
    WAIT_UNTIL(!vat->isLoading(), 15000);
    EXPECT_NE(child<QWidget>(vat, "openingToggleButton"), nullptr);
    // The entry was made with a note of two spaces, which counts as no note and is shown as a
    // dash.
    EXPECT_EQ(cardTexts(vat, "entryCard", "entryNote"), QStringList({"—"}));
    tap(required(firstCard(vat, "entryCard"), "editNoteButton"));
    auto *editor = required<QPlainTextEdit>(vat, "noteEditor");
    ASSERT_NE(editor, nullptr);
    // The outer spaces are there to be trimmed: the card must show the note without them.
    editor->setPlainText("  Credit from the old books ");
    tap(required(vat, "noteSaveButton"));
    WAIT_EQ(bar(), QStringLiteral("Note updated successfully"), 15000);
    EXPECT_EQ(cardTexts(vat, "entryCard", "entryNote"), QStringList({"Credit from the old books"}));

    // Locked in the database since it was read: the note stays and the editor with it.
    const qint64 entryId = firstCard(vat, "entryCard")->property("entryId").toLongLong();
    // Changed behind the screen's back. The card still offers its edit button, and the refusal
    // only comes when the note is saved.
    TestBackend::admin()->exec("UPDATE account_ledger_entries SET can_edit_note = false WHERE id = $1",
                               {QByteArray::number(entryId)});
    tap(required(firstCard(vat, "entryCard"), "editNoteButton"));
    required<QPlainTextEdit>(vat, "noteEditor")->setPlainText("Changed");
    tap(required(vat, "noteSaveButton"));
    WAIT_EQ(bar(), QStringLiteral("This ledger entry note cannot be edited"), 15000);
    // The editor stays open after a refusal, so the typed text is not lost; it has to be cancelled
    // before the next step.
    EXPECT_NE(child<QWidget>(vat, "noteEditor"), nullptr);
    tap(required(vat, "noteCancelButton"));

    // The manual entry goes after a confirmation.
    tap(required(firstCard(vat, "entryCard"), "deleteEntryButton"));
    ConfirmDialog *dialog = nullptr;
    // The dialog may exist before it is shown, so the wait asks for both. The assignment inside
    // the condition keeps the pointer for the lines below.
    WAIT_UNTIL((dialog = host->findChild<ConfirmDialog *>("confirmDialog")) != nullptr && dialog->isVisible(), 5000);
    EXPECT_EQ(dialog->windowTitle(), "Delete entry?");
    click(dialog, "confirmButton");
    WAIT_EQ(bar(), QStringLiteral("Entry deleted successfully"), 15000);
    // It was this account's only entry, so the list gives way to the empty card and the balance
    // drops from 12.50 to zero.
    EXPECT_NE(firstCard(vat, "emptyCard"), nullptr);
    EXPECT_EQ(textOf(vat, "balanceValue"), "Rs. 0.00");
}

namespace {

// A signed-in client against the stand-in backend, whose ledger reads the test answers.
class LedgerScreenFailures : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AppTheme::lightTheme().applyTo(*qApp); }
    void SetUp() override
    {
        client = std::make_unique<SignedInClient>(backend.url(), "key", FakePartyBackend::userId, "fake@example.test",
                                                  "token");
        // The team context is loaded before any screen is made, so the screens start with it in
        // place.
        awaitTask(TeamService::loadContext());
        host = std::make_unique<NavigatorHost>();
        host->resize(900, 800);
        host->show();
        // A blank screen at the bottom of the stack gives a pushed screen something to go back to;
        // depth 1 then means that only this one is left.
        Navigator::replaceStack(new QWidget);
    }
    void TearDown() override
    {
        // The window goes first, so it no longer exists when the subscriptions are dropped. Those
        // and the team state are reached through static calls and do not belong to the fixture, so
        // they are cleared here to keep them out of the next test.
        host.reset();
        RealtimeService::unsubscribeAll();
        TeamService::clearPersistedState();
    }
    // Gives the same reply to each read of `table`, whatever its query. The status and body are
    // captured by copy, because the handler runs long after this call has returned. Calling it
    // again for a table puts the new reply in place of the old one, which the retry test relies
    // on.
    void answer(const QString &table, int status, const QJsonValue &body)
    {
        backend.on("/rest/v1/" + table, [=](const auto &) { return std::optional(FakePartyBackend::Reply{status, body}); });
    }
    // A manual incoming entry whose running balance equals its amount, as if it were the account's
    // first. Only the id and the amount differ between rows.
    static QJsonObject entryRow(qint64 id, double amount)
    {
        return {{"id", id}, {"account_type", "input_vat_credit"}, {"direction", "in"}, {"amount", amount},
                {"entry_source", "manual"}, {"running_balance", amount}, {"created_at", "2025-03-05T08:37:00Z"}};
    }

    // Declared first and so destroyed last, after the client that talks to it.
    FakePartyBackend backend;
    std::unique_ptr<SignedInClient> client;
    std::unique_ptr<NavigatorHost> host;
};

} // namespace

TEST_F(LedgerScreenFailures, AFailedLoadShowsWhyWithRetryAndTheWayBack)
{
    // Only the balances fail while the entries are answered properly: one failed read is enough
    // for the screen to show the error. The text shown is the `message` of the reply.
    answer("account_balances", 503, QJsonObject{{"message", "Service unavailable"}});
    answer("account_ledger_entries", 200, QJsonArray());
    auto *screen = new AccountLedgerDetailScreen("input_vat_credit");
    Navigator::push(screen);
    WAIT_UNTIL(child<QPushButton>(screen, "retryButton") != nullptr, 15000);
    EXPECT_EQ(textOf(screen, "errorText"), "Service unavailable");
    EXPECT_FALSE(screen->isLoading());
    EXPECT_NE(child<QWidget>(screen, "backButton"), nullptr);

    // Both answers are changed before the tap, so the retry reads the new ones.
    answer("account_balances", 200, QJsonArray{QJsonObject{{"account_type", "input_vat_credit"}, {"balance", 12.5}}});
    answer("account_ledger_entries", 200, QJsonArray{entryRow(3, 12.5)});
    tap(required(screen, "retryButton"));
    // isLoading() was already false after the failure, so it could not tell a finished retry from
    // one not yet begun. The balance label can.
    WAIT_UNTIL(child<QLabel>(screen, "balanceValue") != nullptr, 15000);
    EXPECT_EQ(textOf(screen, "balanceValue"), "Rs. 12.50");
    EXPECT_EQ(cardTexts(screen, "entryCard", "entryAmount"), QStringList({"+ Rs. 12.50"}));
    tap(required(screen, "backButton"));
    WAIT_EQ(Navigator::depth(), 1, 5000);
}

// Two loads overlap and the older one is answered last. The entries of the later load must stay on
// the screen whatever order the replies come in.
TEST_F(LedgerScreenFailures, ALoadOvertakenByALaterOneIsNotApplied)
{
    answer("account_balances", 200, QJsonArray());
    // Counts only the list reads. Queries that mention reference_type get an empty list before the
    // count, so they cannot take the place of the read that is to be held.
    int bounded = 0;
    backend.on("/rest/v1/account_ledger_entries", [&](const FakePartyBackend::Request &request) {
        if (request.query.contains("reference_type"))
            return std::optional(FakePartyBackend::Reply{200, QJsonArray()});
        // The first list read is held; the later one answers at once.
        if (++bounded == 1)
            return std::optional<FakePartyBackend::Reply>();
        return std::optional(FakePartyBackend::Reply{200, QJsonArray{entryRow(9, 70)}});
    });
    auto *screen = new AccountLedgerDetailScreen("input_vat_credit");
    Navigator::push(screen);
    // Makes sure the first load is really waiting at the backend before the second one starts;
    // otherwise the two might not overlap.
    WAIT_EQ(backend.heldCount(), 1, 15000);
    screen->_choosePeriod(LedgerText::Period::Last7Days);
    // The later load alone ends the loading state, though the first is still unanswered.
    WAIT_UNTIL(!screen->isLoading(), 15000);
    EXPECT_EQ(cardTexts(screen, "entryCard", "entryAmount"), QStringList({"+ Rs. 70.00"}));

    // The first load's answer arrives last: the screen keeps the later period's entries.
    backend.releaseOldest({200, QJsonArray{entryRow(4, 30), entryRow(2, 20)}});
    // loadsFinished() also counts the load whose result is dropped. Waiting for 2 proves that the
    // late answer was handled; without it the checks below could pass simply because the answer
    // had not arrived yet.
    WAIT_UNTIL(screen->loadsFinished() == 2, 15000);
    EXPECT_EQ(screen->filterOption(), LedgerText::Period::Last7Days);
    EXPECT_EQ(cardTexts(screen, "entryCard", "entryAmount"), QStringList({"+ Rs. 70.00"}));
}

// The same race on the overview's cards: the first read is held, a second one brings 700, and the
// older 100 arrives afterwards.
TEST_F(LedgerScreenFailures, TheBalancesOfAnOvertakenLoadAreNotApplied)
{
    // With the tax switch off, the overview needs no tax figures, and this read cannot be what
    // delays the load.
    answer("business_profiles", 200, QJsonArray{QJsonObject{{"tax_system_enabled", false}}});
    int reads = 0;
    backend.on("/rest/v1/account_balances", [&](const FakePartyBackend::Request &) {
        // The first read is held; the later one answers at once.
        if (++reads == 1)
            return std::optional<FakePartyBackend::Reply>();
        return std::optional(FakePartyBackend::Reply{200, QJsonArray{QJsonObject{{"account_type", "cash"}, {"balance", 700}}}});
    });
    auto *ledger = new AccountsLedgerScreen;
    Navigator::replaceStack(ledger);
    WAIT_EQ(backend.heldCount(), 1, 15000);
    ledger->_loadBalances();   // "Retry" or a realtime reload while the first load still runs
    WAIT_UNTIL(!ledger->isLoading(), 15000);
    EXPECT_EQ(textOf(ledger, "cashCardAmount"), "Rs. 700.00");

    // The first load's older figures arrive last and are dropped.
    backend.releaseOldest({200, QJsonArray{QJsonObject{{"account_type", "cash"}, {"balance", 100}}}});
    // The held read must have been dealt with before the card is checked again, or 700 would prove
    // nothing.
    WAIT_EQ(ledger->loadsFinished(), 2, 15000);
    EXPECT_EQ(textOf(ledger, "cashCardAmount"), "Rs. 700.00");
}
