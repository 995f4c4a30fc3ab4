// The input tax credit and output tax liability screens: the opening form's amounts as tables;
// against the local backend, the balances, the one-time opening amounts (also when the server
// refuses a second one) and the way to each account's ledger and back; against a stand-in
// backend, a failed load and an overtaken one.
#include "AwaitTask.h"
#include "SignedInClient.h"
#include "TestBackend.h"
#include "WidgetTest.h"
#include "items/ItemsTestWorld.h"
#include "parties/FakePartyBackend.h"
#include "../backend/purchases/PurchasesClient.h"
#include "screens/ledger/AccountLedgerDetailScreen.h"
#include "screens/ledger/AccountsLedgerScreen.h"
#include "screens/ledger/TaxAccountsSide.h"
#include "screens/ledger/TaxLedgerScreens.h"
#include "screens/ledger/TaxOpeningAmount.h"
#include "services/core/RealtimeService.h"
#include "services/ledger/AccountsLedgerService.h"
#include "services/team/TeamService.h"
#include "theme/AppTheme.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"
#include "widgets/PrimaryButton.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(TaxOpeningAmount, FieldTextIsWholeOrTwoDecimals)
{
    // Wholeness is judged before rounding: 99.999 is not whole, so it takes the two-decimal form
    // and comes out as "100.00", where a true 100 would carry no decimals.
    const QList<std::pair<double, QString>> cases{
        {0, "0"}, {1500, "1500"}, {1500.5, "1500.50"}, {0.1, "0.10"}, {120000, "120000"}, {99.999, "100.00"},
    };
    for (const auto &[amount, text] : cases)
        EXPECT_EQ(TaxOpeningAmount::text(amount), text) << amount;
}

TEST(TaxOpeningAmount, ReadsMoneyToThePaisaAndRefusesWhatIsNoAmount)
{
    // An empty optional stands for refused input, while blank text is a real 0.0, so a form with a
    // field left empty can still be saved.
    struct Case {
        QString typed;
        std::optional<double> amount;
    };
    const QList<Case> cases{
        {"", 0.0},
        {"   ", 0.0},
        {"1,20,000", 120000.0},
        {" 1500.50 ", 1500.5},
        {"33.335", 33.34},       // to the paisa, half away from zero
        {"0.004", 0.0},
        {"-5", std::nullopt},    // a sign is a typo in an amount field
        {"abc", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1e400", std::nullopt}, // would be infinite
        {"1e20", std::nullopt},  // more than any shop's amount
        {"12.5.6", std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<double> read = TaxOpeningAmount::read(c.typed);
        // Presence is compared first and ends the test on a mismatch, so below a value in `read`
        // guarantees one in `c.amount` and both can be dereferenced.
        ASSERT_EQ(read.has_value(), c.amount.has_value()) << c.typed.toStdString();
        if (read)
            EXPECT_EQ(*read, *c.amount) << c.typed.toStdString();   // exactly the two-decimal double
    }
}

// Finds a widget that the test cannot go on without. A missing one is recorded with EXPECT,
// because ASSERT cannot be used in a function that returns a value; the caller then still receives
// the null pointer.
template <typename T = QWidget>
T *required(const QObject *parent, const QString &name)
{
    settleEvents();
    T *found = child<T>(parent, name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// The text of the label `name`; "(none)" while there is none.
QString textOf(const QObject *parent, const QString &name)
{
    // Pending events are handled first, so the text is read after queued updates have reached the
    // label. A missing label gives a readable mismatch in the comparison instead of a crash.
    settleEvents();
    auto *label = child<QLabel>(parent, name);
    return label ? label->text() : QStringLiteral("(none)");
}

// The balance shown on the row of `accountType`.
QString rowBalance(const QWidget *screen, const QString &accountType)
{
    // The balance label has the same object name in the rows of all accounts, so the search is
    // narrowed to the row widget first, whose name carries the account type.
    return textOf(child<QWidget>(screen, "taxRow_" + accountType), "taxRowBalance");
}

// Texts of the opening fields in the fixed order CGST, SGST, IGST, which `fill` shares, so a list
// passed to one can be compared with the result of the other.
QStringList fieldTexts(const QWidget *screen)
{
    settleEvents();
    QStringList texts;
    for (const char *name : {"openingCgstField", "openingSgstField", "openingIgstField"})
        texts << (child<QLineEdit>(screen, name) ? child<QLineEdit>(screen, name)->text() : QStringLiteral("(none)"));
    return texts;
}

// Puts texts straight into the fields. QLineEdit::setText does not apply the validator, so "-5" or
// "nan" get in here although typing could not produce them; this is how the check made on saving
// is reached. The three fields must exist and `texts` must hold three entries.
void fill(const QWidget *screen, const QStringList &texts)
{
    const char *names[] = {"openingCgstField", "openingSgstField", "openingIgstField"};
    for (int i = 0; i < 3; ++i)
        child<QLineEdit>(screen, names[i])->setText(texts[i]);
}

// False for a widget that does not exist as well as for a hidden one. Visibility is asked relative
// to the screen, so the answer does not depend on whether the screen itself is covered or its
// window is shown.
bool shown(const QWidget *screen, const QString &name)
{
    settleEvents();
    auto *widget = child<QWidget>(screen, name);
    return widget && widget->isVisibleTo(screen);
}

// Opening entries of a side, as the database holds them: "account amount" in account order.
QStringList openingRows(const QString &businessId, const QString &reference)
{
    // Read over the admin connection and not through the app's services, so the check does not
    // lean on the code under test. The cast fixes two decimals: an entry of 1500 reads "1500.00".
    // An account without an opening entry has no row at all.
    const auto rows = TestBackend::admin()->exec(
        "SELECT account_type || ' ' || amount::numeric(14,2) FROM account_ledger_entries"
        " WHERE business_id = $1 AND reference_type = $2 ORDER BY account_type",
        {businessId.toUtf8(), reference.toUtf8()});
    QStringList texts;
    for (int i = 0; i < rows.rows(); ++i)
        texts << rows.text(i, 0);
    return texts;
}

// Fixture for the tests against the local backend. It gives a test its own world and a navigator
// host with one plain page at the bottom, above which screens are pushed.
class TaxScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AppTheme::lightTheme().applyTo(*qApp); }
    void SetUp() override
    {
        // Comes before anything is built, since the world needs the backend. When SetUp ends here,
        // googletest still calls TearDown, with `host` null.
        ZENTU_REQUIRE_BACKEND();
        world = std::make_unique<ItemsTestWorld>();
        host = std::make_unique<NavigatorHost>();
        host->resize(1000, 900);
        host->show();
        // A bottom page, so that a pushed screen has something beneath it when it is popped.
        Navigator::replaceStack(new QWidget);
    }
    void TearDown() override
    {
        // The message bar belongs to the host, so it is cleared while the host still exists. The
        // null check covers a SetUp that ended early.
        if (host)
            MessageBar::clear(host.get());
        // The host goes here and the world later, with the fixture's members, so the screens are
        // gone before the world they read from.
        host.reset();
    }
    QString bar() { return MessageBar::currentText(host.get()); }
    // Pushes a new screen and waits up to 15 seconds for its first load. The outcome of the wait
    // is not reported, so a load that never ends shows up in the assertions of the calling test.
    template <typename Screen>
    Screen *open()
    {
        auto *screen = new Screen;
        Navigator::push(screen);
        waitUntil([screen] { return !screen->isLoading(); }, 15000);
        return screen;
    }

    std::unique_ptr<ItemsTestWorld> world;
    std::unique_ptr<NavigatorHost> host;
};

} // namespace

TEST_F(TaxScreens, ABusinessWithoutBalancesShowsZerosAndAFormStartingAtZero)
{
    auto *screen = open<InputTaxCreditScreen>();
    // Confirms that the wait in `open` ended because the load did, not because time ran out; the
    // zeros below would otherwise prove little.
    ASSERT_FALSE(screen->isLoading());
    EXPECT_EQ(textOf(screen, "appBarTitle"), "Input Tax Credit");
    EXPECT_EQ(textOf(screen, "totalLabel"), "Total Available ITC");
    EXPECT_EQ(textOf(screen, "totalAmount"), "Rs. 0.00");
    // An account without any entry still has its row, showing zero.
    for (const char *type : {"input_cgst_credit", "input_sgst_credit", "input_igst_credit"})
        EXPECT_EQ(rowBalance(screen, type), "Rs. 0.00") << type;
    EXPECT_EQ(textOf(screen, "openingLine"), "Set old GST credit balance once, then manage changes from each ledger.");
    EXPECT_FALSE(shown(screen, "openingForm"));

    // The same button opens and cancels the form, so the pointer is kept and its caption is
    // checked again after a click.
    auto *toggle = required<QPushButton>(screen, "openingToggleButton");
    EXPECT_EQ(toggle->text(), "Set Opening ITC");
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(shown(screen, "openingForm"));
    EXPECT_EQ(toggle->text(), "Cancel Opening ITC");
    EXPECT_EQ(fieldTexts(screen), QStringList({"0", "0", "0"}));

    // The field takes no sign, as a decimal keypad has none.
    type(screen, "openingCgstField", "-12.5");
    // Simulated keys pass through the field's own filter, unlike `fill`: the minus is dropped and
    // the digits after it are kept.
    EXPECT_EQ(child<QLineEdit>(screen, "openingCgstField")->text(), "12.5");

    // Cancelled, nothing is sent; opened again, the form starts from the balances once more.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(shown(screen, "openingForm"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The 12.5 typed before cancelling is gone, so a cancelled form leaves nothing behind for the
    // next time.
    EXPECT_EQ(fieldTexts(screen), QStringList({"0", "0", "0"}));
    EXPECT_TRUE(openingRows(world->businessId, "opening_tax_credit").isEmpty());
}

TEST_F(TaxScreens, TheOpeningIsSetOnceAndTheBalancesFollow)
{
    // Credit already on the books before the opening: it stays, the opening adds to it.
    awaitTask(AccountsLedgerService::createManualEntry("input_cgst_credit", "in", 100, "Earlier"));
    // Opened after the manual entry is stored, so the first load already includes the 100.
    auto *screen = open<InputTaxCreditScreen>();
    EXPECT_EQ(rowBalance(screen, "input_cgst_credit"), "Rs. 100.00");
    EXPECT_EQ(textOf(screen, "totalAmount"), "Rs. 100.00");

    // The form sets the opening, not the balance: it starts at 0, never at the 100 already held,
    // which saving unchanged would post a second time.
    click(screen, "openingToggleButton");
    EXPECT_EQ(fieldTexts(screen), QStringList({"0", "0", "0"}));
    // Three ways of reading at once: a grouping comma is ignored (1500), a third decimal is
    // rounded (1500.505 becomes 1500.51), and an empty field counts as 0.
    fill(screen, {"1,500", "1500.505", ""});
    click(screen, "openingSaveButton");
    // The message is the signal that saving is over. What follows is checked without another wait,
    // so the form must be closed and the new balances loaded by the time it appears.
    WAIT_EQ(bar(), QStringLiteral("Opening ITC saved"), 15000);

    EXPECT_EQ(openingRows(world->businessId, "opening_tax_credit"),
              QStringList({"input_cgst_credit 1500.00", "input_sgst_credit 1500.51"}));   // a 0 posts nothing
    EXPECT_FALSE(screen->isSaving());
    EXPECT_FALSE(shown(screen, "openingForm"));
    EXPECT_FALSE(shown(screen, "openingToggleButton"));
    EXPECT_EQ(textOf(screen, "openingLine"),
              "Opening ITC is set. Open CGST, SGST, or IGST ledger below to add or reduce entries.");
    // CGST is the earlier 100 plus the opening 1,500. With 1,500.51 of SGST and no IGST the total
    // is 3,100.51.
    EXPECT_EQ(rowBalance(screen, "input_cgst_credit"), "Rs. 1,600.00");
    EXPECT_EQ(rowBalance(screen, "input_sgst_credit"), "Rs. 1,500.51");
    EXPECT_EQ(rowBalance(screen, "input_igst_credit"), "Rs. 0.00");
    EXPECT_EQ(textOf(screen, "totalAmount"), "Rs. 3,100.51");

    // Opened again later, the server's opening entry keeps the form away; the other side is
    // still open for its own opening.
    Navigator::pop(screen);
    auto *again = open<InputTaxCreditScreen>();
    // A new screen object knows nothing of the save above, so this answer comes from its own load.
    EXPECT_TRUE(again->hasOpening());
    EXPECT_FALSE(shown(again, "openingToggleButton"));
    auto *output = open<OutputTaxLiabilityScreen>();
    // The two sides are tracked by separate reference types, so an input opening must not close
    // the output one.
    EXPECT_FALSE(output->hasOpening());
    EXPECT_EQ(textOf(output, "openingLine"), "Set old GST payable balance once, then manage changes from each ledger.");
    EXPECT_EQ(required<QPushButton>(output, "openingToggleButton")->text(), "Set Opening Output Tax");
}

TEST_F(TaxScreens, ASecondOpeningRefusedByTheServerIsSaidAndTheFormKeepsWhatWasTyped)
{
    auto *screen = open<OutputTaxLiabilityScreen>();
    // The form has to be open before the other opening is stored. In the opposite order the
    // screen's load would find that opening and never offer the form, and the server's refusal
    // would not be reached.
    click(screen, "openingToggleButton");
    // Meanwhile the opening is set elsewhere (another window, another member).
    awaitTask(AccountsLedgerService::setOpeningOutputTaxLiability(10, 10, 0));

    fill(screen, {"250", "250", "75.25"});
    click(screen, "openingSaveButton");
    WAIT_EQ(bar(), QStringLiteral("Opening Output Tax Liability has already been set"), 15000);
    // After a refusal the screen leaves its saving state and the button works again, so the user
    // can correct or cancel without typing anew.
    EXPECT_FALSE(screen->isSaving());
    EXPECT_TRUE(shown(screen, "openingForm"));
    EXPECT_EQ(fieldTexts(screen), QStringList({"250", "250", "75.25"}));
    EXPECT_TRUE(required<PrimaryButton>(screen, "openingSaveButton")->isEnabled());
    // The first opening stands alone: 250 was neither added to the 10 nor put in its place, and
    // the refused 75.25 left no IGST row.
    EXPECT_EQ(openingRows(world->businessId, "opening_output_tax"),
              QStringList({"output_cgst_payable 10.00", "output_sgst_payable 10.00"}));
}

TEST_F(TaxScreens, AmountsThatAreNegativeOrNoAmountAreRefusedBeforeAnythingIsSent)
{
    auto *screen = open<InputTaxCreditScreen>();
    click(screen, "openingToggleButton");
    // In these rows one bad field is enough to refuse the whole form, even beside valid amounts
    // such as 10, and a minus of a single paisa counts as negative.
    const QList<QStringList> refused{
        {"10", "-5", "0"},
        {"-0.01", "0", "0"},
        {"10", "10", "nan"},
        {"1e400", "0", "0"},
    };
    for (const QStringList &typed : refused) {
        // The expected message is the same in each round, so one left over from the previous round
        // would make the check pass by itself.
        MessageBar::clear(host.get());
        fill(screen, typed);
        click(screen, "openingSaveButton");
        // Read without waiting: the refusal is decided on the spot, before any request is started.
        EXPECT_EQ(bar(), "Please enter valid amounts") << typed.join(' ').toStdString();
        EXPECT_FALSE(screen->isSaving());
        EXPECT_TRUE(shown(screen, "openingForm"));
    }
    // Nothing reached the server: the form is still offered and no entry exists.
    EXPECT_TRUE(openingRows(world->businessId, "opening_tax_credit").isEmpty());
    EXPECT_FALSE(awaitTask(AccountsLedgerService::hasOpeningInputTaxCreditEntry()));
}

TEST_F(TaxScreens, ARowOpensItsLedgerAndTheScreenReadsAgainWhenItCloses)
{
    // Set in the database before the ledger screen is created, so that its first load reads the
    // setting.
    TestBackend::admin()->exec("UPDATE business_profiles SET tax_system_enabled = true WHERE business_id = $1",
                               {world->businessId.toUtf8()});
    auto *ledger = new AccountsLedgerScreen;
    // The ledger becomes the bottom of the stack, which lets both back steps of this test end on
    // it.
    Navigator::replaceStack(ledger);
    WAIT_UNTIL(!ledger->isLoading(), 15000);
    click(ledger, "outputTaxCard");
    // The cast checks that the card led to the right kind of screen; the null check must end the
    // test, as the pointer is used from here on.
    auto *screen = qobject_cast<OutputTaxLiabilityScreen *>(Navigator::top());
    ASSERT_NE(screen, nullptr);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    EXPECT_EQ(rowBalance(screen, "output_igst_payable"), "Rs. 0.00");

    click(screen, "taxRow_output_igst_payable");
    auto *account = qobject_cast<AccountLedgerDetailScreen *>(Navigator::top());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->accountType(), "output_igst_payable");
    WAIT_UNTIL(!account->isLoading(), 15000);
    // Stored while the account's ledger covers the tax screen, whose shown balance is therefore
    // out of date until it loads again.
    awaitTask(AccountsLedgerService::createManualEntry("output_igst_payable", "in", 42.5, "Correction"));
    // Taken before going back. The covered screen is idle already, so waiting for `isLoading` to
    // be false could succeed before the reload begins; a higher count of finished loads cannot.
    const int loadsBefore = screen->loadsFinished();
    click(account, "backButton");
    WAIT_UNTIL(screen->loadsFinished() > loadsBefore, 15000);
    EXPECT_EQ(Navigator::top(), screen);
    EXPECT_EQ(rowBalance(screen, "output_igst_payable"), "Rs. 42.50");
    EXPECT_EQ(textOf(screen, "totalAmount"), "Rs. 42.50");

    // Back on the accounts ledger, its tax card reads the same total.
    click(screen, "backButton");
    // The ledger had loaded before the correction existed, so 42.50 can appear here only after it
    // reads again, hence the wait.
    WAIT_EQ(textOf(ledger, "outputTaxCardAmount"), QStringLiteral("Rs. 42.50"), 15000);
}

TEST_F(TaxScreens, SalesPurchasesAndExpensesReachTheScreensAsTheWorkedExamplesSay)
{
    // The figures of published worked examples (see tests/backend/reports/GstWorkedExamplesTest):
    // 10,000 + 18 % within the state (CGST 900, SGST 900), 20,000 with 18 % inside it within the
    // state (CGST 1,525.42, SGST 1,525.43); stock of 1,00,000 + 12 % IGST bought from another
    // state, goods of 8,400 + 18 % with the credit blocked, rent of 10,000 + 18 % claimed.
    const PurchasesClient books(world->owner.id, world->businessId);
    const QJsonArray sale{gstLine(std::nullopt, 1, 10000, 18, true)};
    books.createOk(invoiceHeaderFor(sale), sale);
    QJsonObject inclusive = gstLine(std::nullopt, 1, 20000, 18, true);
    // With the price inclusive, the line total is the 20,000 itself. It holds 20,000 × 18 / 118 =
    // 3,050.85 of tax, an odd number of paise, so SGST gets one paisa more than CGST.
    inclusive.insert("pricing_mode_snapshot", "inclusive");
    inclusive.insert("line_total", 20000);
    books.createOk(invoiceHeaderFor({inclusive}), {inclusive});
    // The three purchases differ in what they may add to the credit: 12,000 of IGST from another
    // state, nothing from the 8,400 bill because its credit is blocked, and 900 + 900 from the
    // rent's 1,800.
    books.createBillOk({purchaseLine(std::nullopt, 1, 100000, 12, true, true, Split::OtherState)});
    books.createBillOk({purchaseLine(std::nullopt, 1, 8400, 18, true, false, Split::SameState)});
    ASSERT_EQ(books.createExpense("Rent", 10000.0, "bank", "gst_expense", "tax_exclusive", 18.0, true).status, 200);

    auto *output = open<OutputTaxLiabilityScreen>();
    // 900 from the exclusive sale plus 1,525.42 from the inclusive one; SGST is a paisa higher,
    // and together they make 4,850.85.
    EXPECT_EQ(rowBalance(output, "output_cgst_payable"), "Rs. 2,425.42");
    EXPECT_EQ(rowBalance(output, "output_sgst_payable"), "Rs. 2,425.43");
    EXPECT_EQ(rowBalance(output, "output_igst_payable"), "Rs. 0.00");
    EXPECT_EQ(textOf(output, "totalAmount"), "Rs. 4,850.85");
    auto *input = open<InputTaxCreditScreen>();
    EXPECT_EQ(rowBalance(input, "input_cgst_credit"), "Rs. 900.00");
    EXPECT_EQ(rowBalance(input, "input_sgst_credit"), "Rs. 900.00");
    EXPECT_EQ(rowBalance(input, "input_igst_credit"), "Rs. 12,000.00");
    // 900 + 900 + 12,000. The blocked bill's 1,512 of tax would show up here if it were counted.
    EXPECT_EQ(textOf(input, "totalAmount"), "Rs. 13,800.00");
}

namespace {

// A signed-in client against the stand-in backend, whose tax accounts read the test answers.
class TaxScreenFailures : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AppTheme::lightTheme().applyTo(*qApp); }
    void SetUp() override
    {
        // Signing in comes first, then the team context is loaded through that client, and after
        // that the host is built for the screens.
        client = std::make_unique<SignedInClient>(backend.url(), "key", FakePartyBackend::userId, "fake@example.test",
                                                  "token");
        awaitTask(TeamService::loadContext());
        host = std::make_unique<NavigatorHost>();
        host->resize(900, 800);
        host->show();
        Navigator::replaceStack(new QWidget);
        // No account has an opening entry in these tests, so what varies between them is the
        // answer to the balance reads.
        backend.on("/rest/v1/account_ledger_entries",
                   [](const auto &) { return std::optional(FakePartyBackend::Reply{200, QJsonArray()}); });
    }
    void TearDown() override
    {
        // The screens are destroyed first, then the subscriptions and the team state are dropped.
        // Both are reached through static calls and would otherwise carry over into the next test.
        host.reset();
        RealtimeService::unsubscribeAll();
        TeamService::clearPersistedState();
    }
    // Each account read answers the balance `balances` gives its type.
    static FakePartyBackend::Reply balances(const FakePartyBackend::Request &request, double cgst, double sgst, double igst)
    {
        const QList<std::pair<QString, double>> rows{
            {"input_cgst_credit", cgst}, {"input_sgst_credit", sgst}, {"input_igst_credit", igst}};
        for (const auto &[type, balance] : rows)
            if (request.query.contains(type))
                return {200, QJsonArray{QJsonObject{{"account_type", type}, {"balance", balance}}}};
        return {200, QJsonArray()};
    }

    // Declared before the client, so it is destroyed after it and the address the client uses
    // stays served for the client's whole life.
    FakePartyBackend backend;
    std::unique_ptr<SignedInClient> client;
    std::unique_ptr<NavigatorHost> host;
};

} // namespace

TEST_F(TaxScreenFailures, AFailedLoadKeepsTheTitleBarAndOffersRetry)
{
    backend.on("/rest/v1/account_balances", [](const auto &) {
        return std::optional(FakePartyBackend::Reply{503, QJsonObject{{"message", "Service unavailable"}}});
    });
    auto *screen = new InputTaxCreditScreen;
    Navigator::push(screen);
    // The retry button marks the end of the failed load, so it is waited for before the rest of
    // the error state is checked.
    WAIT_UNTIL(child<QPushButton>(screen, "retryButton") != nullptr, 15000);
    EXPECT_FALSE(screen->isLoading());
    EXPECT_EQ(textOf(screen, "errorText"), "Failed to load input tax credit");
    EXPECT_EQ(textOf(screen, "appBarTitle"), "Input Tax Credit");
    EXPECT_NE(child<QWidget>(screen, "backButton"), nullptr);
    // Without balances no total is shown, so a failure cannot be mistaken for a total of zero.
    EXPECT_FALSE(shown(screen, "totalPanel"));

    // Registering the same path again replaces the failing answer, so the retry succeeds: 12.50 +
    // 12.50 + 5 gives the 30.00 expected below.
    backend.on("/rest/v1/account_balances",
               [](const FakePartyBackend::Request &request) { return std::optional(balances(request, 12.5, 12.5, 5)); });
    click(screen, "retryButton");
    WAIT_EQ(textOf(screen, "totalAmount"), QStringLiteral("Rs. 30.00"), 15000);
    EXPECT_TRUE(shown(screen, "totalPanel"));
    EXPECT_FALSE(shown(screen, "retryButton"));
    EXPECT_EQ(rowBalance(screen, "input_sgst_credit"), "Rs. 12.50");
    click(screen, "backButton");
    // One page is left, the plain one from SetUp, so going back works after a failure and a retry.
    WAIT_EQ(Navigator::depth(), 1, 5000);
}

TEST_F(TaxScreenFailures, AnOlderLoadThatAnswersLastIsNotApplied)
{
    // Counts balance reads over both loads; the handler tells them apart by this number alone.
    int reads = 0;
    backend.on("/rest/v1/account_balances", [&](const FakePartyBackend::Request &request) {
        // The first load's three reads are held; the later load's answer at once.
        if (++reads <= 3)
            return std::optional<FakePartyBackend::Reply>();
        return std::optional(balances(request, 70, 0, 0));
    });
    auto *screen = new InputTaxCreditScreen;
    Navigator::push(screen);
    // All three reads of the first load must have arrived before the second starts. Otherwise a
    // read of the second could be among the first three and be held.
    WAIT_EQ(backend.heldCount(), 3, 15000);
    screen->_loadBalances();
    // The newer load ends the loading state although the older one is still unanswered.
    WAIT_UNTIL(!screen->isLoading(), 15000);
    EXPECT_EQ(textOf(screen, "totalAmount"), "Rs. 70.00");

    // The late answers carry 5, different from the 70 on screen, so applying them would be
    // visible.
    for (int i = 0; i < 3; ++i)
        backend.releaseOldest({200, QJsonArray{QJsonObject{{"account_type", "input_cgst_credit"}, {"balance", 5}}}});
    // The overtaken load also counts as finished. Waiting for the second finish makes sure its
    // answers were handled before the screen is checked again.
    WAIT_EQ(screen->loadsFinished(), 2, 15000);
    EXPECT_EQ(textOf(screen, "totalAmount"), "Rs. 70.00");
    EXPECT_EQ(rowBalance(screen, "input_cgst_credit"), "Rs. 70.00");
}
