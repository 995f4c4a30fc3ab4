// The entry, transfer, lend-and-borrow and repayment sheets on Qt's offscreen platform, filled
// in as a person would: what each answers, and what each refuses while staying open.
#include "WidgetTest.h"
#include "screens/ledger/LedgerSheets.h"
#include "widgets/BottomSheet.h"
#include "widgets/MessageBar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Each test opens a sheet over a plain window, works its child widgets by object name and reads
// the outcome from an optional filled in by record. That optional has two layers: the outer one is
// empty while the sheet is still open, and the inner one is empty when the sheet was closed
// without a result. A refused confirm must therefore leave the outer layer empty and put a message
// in the bar, while an accepted confirm fills both. The fixture's helpers look up the open sheet,
// fill in its fields and press its confirm button.
template <typename Result, typename Open>
QCoro::Task<void> record(Open open, std::optional<std::optional<Result>> &answer)
{
    // The open callable is held by value, so it lives in the coroutine's frame for as long as the
    // sheet is awaited. The answer is a reference, so the caller's optional must outlive the task.
    answer = co_await open();
}

class Sheets : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The size matters to later checks: the lend-and-borrow sheet takes 78% of the height, and
        // 900 x 0.78 = 702. The width of 700 also decides which of the two "use full" buttons the
        // repayment sheet shows.
        window.resize(700, 900);
        window.show();
        settleEvents();
    }
    void TearDown() override { MessageBar::clear(&window); }

    // The sheet of type T now open over the window.
    template <typename T>
    T *sheet()
    {
        // Pending events run first, so that the search sees the window as it stands after opening
        // or closing a sheet. The result is null when no sheet of that type is found.
        settleEvents();
        return window.findChild<T *>();
    }
    void fill(QWidget *sheet, const QString &amount, const QString &note)
    {
        child<QLineEdit>(sheet, "amountField")->setText(amount);
        child<QPlainTextEdit>(sheet, "noteField")->setPlainText(note);
    }
    void confirm(QWidget *sheet) { child<QAbstractButton>(sheet, "confirmButton")->click(); }
    QString bar() { return MessageBar::currentText(&window); }

    QWidget window;
};

} // namespace

TEST_F(Sheets, TheEntrySheetReadsTheAmountAndKeepsTheChosenDirection)
{
    // Thousands separators and outer spaces are accepted. Zero is refused here even though
    // LedgerText::typedAmount reads "0" as a number, so the sheet applies a limit of its own on
    // top of the parsing.
    const struct {
        const char *typed;
        std::optional<double> amount;   // none: refused
    } cases[] = {{"1,500", 1500}, {"  250.75 ", 250.75}, {"0", std::nullopt}, {"-5", std::nullopt},
                 {"abc", std::nullopt}, {"", std::nullopt}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        std::optional<std::optional<AccountEntryResult>> answer;
        auto task = record<AccountEntryResult>(
            [&] { return AccountEntryDialog::open(&window, "Add Entry", "Cash in Hand", "in"); }, answer);
        auto *entry = sheet<AccountEntryDialog>();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(child<QLabel>(entry, "sheetTitle")->text(), "Add Entry");
        EXPECT_EQ(child<QLabel>(entry, "sheetSubtitle")->text(), "Cash in Hand");
        EXPECT_TRUE(child<QPushButton>(entry, "addChip")->isChecked());
        // "Reduce" changes the answer's direction, not the title.
        click(entry, "reduceChip");
        EXPECT_EQ(child<QLabel>(entry, "sheetTitle")->text(), "Add Entry");
        // The note is blank on purpose: this sheet does not require one, and the answer carries an
        // empty string instead of the three spaces.
        fill(entry, c.typed, "   ");
        confirm(entry);
        settleEvents();
        if (!c.amount) {
            EXPECT_EQ(bar(), "Please enter a valid amount");
            EXPECT_FALSE(answer);
            // A refusal keeps the text exactly as it was typed, spaces included, so that it can be
            // corrected. Cancelling afterwards fills only the outer layer of the answer.
            EXPECT_EQ(child<QLineEdit>(entry, "amountField")->text(), c.typed);
            click(entry, "cancelButton");
            WAIT_UNTIL(answer.has_value(), 5000);
            EXPECT_FALSE(answer->has_value());
            continue;
        }
        WAIT_UNTIL(answer.has_value(), 5000);
        ASSERT_TRUE(answer->has_value());
        EXPECT_EQ(**answer, (AccountEntryResult{"out", *c.amount, ""}));
    }
}

TEST_F(Sheets, TheTransferSheetAnswersItsRouteAndNeedsANote)
{
    std::optional<std::optional<TransferResult>> answer;
    auto task = record<TransferResult>([&] { return TransferDialog::open(&window, "bank_to_cash"); }, answer);
    auto *transfer = sheet<TransferDialog>();
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(child<QLabel>(transfer, "fromLabel")->text(), "Bank Balance");
    EXPECT_EQ(child<QLabel>(transfer, "toLabel")->text(), "Cash in Hand");

    // The first row is wrong in both fields and must report the amount, which fixes the order of
    // the checks: amount first, then note.
    const struct {
        const char *amount, *note, *message;
    } refused[] = {
        {"", "", "Please enter a valid amount"},
        {"0", "Deposit", "Please enter a valid amount"},
        {"500", "   ", "Please enter a note or reason"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.message);
        // Several rows in turn expect the same text, so the bar is emptied first; otherwise the
        // message from the row before would satisfy the check.
        MessageBar::clear(&window);
        fill(transfer, r.amount, r.note);
        confirm(transfer);
        settleEvents();
        EXPECT_EQ(bar(), r.message);
        EXPECT_FALSE(answer);
    }
    fill(transfer, "2,000", "  ATM withdrawal ");
    confirm(transfer);
    WAIT_UNTIL(answer.has_value(), 5000);
    EXPECT_EQ(**answer, (TransferResult{"bank", "cash", 2000, "ATM withdrawal"}));

    // Reversed in the sheet, the route and the answer follow.
    answer.reset();
    // The answer was emptied before this second opening, because the wait below would otherwise
    // end at once on the first sheet's result. The sheet again starts as bank to cash, so the
    // reversed route can only come from the chip.
    auto again = record<TransferResult>([&] { return TransferDialog::open(&window, "bank_to_cash"); }, answer);
    transfer = sheet<TransferDialog>();
    click(transfer, "cashToBankChip");
    EXPECT_EQ(child<QLabel>(transfer, "fromLabel")->text(), "Cash in Hand");
    fill(transfer, "300", "Deposit");
    confirm(transfer);
    WAIT_UNTIL(answer.has_value(), 5000);
    EXPECT_EQ(**answer, (TransferResult{"cash", "bank", 300, "Deposit"}));
}

TEST_F(Sheets, TheLendAndBorrowSheetChecksNameAmountAndNoteInThatOrder)
{
    // Rows with more than one fault pin the order: all fields empty reports the name, and "five"
    // with an empty note reports the amount.
    const struct {
        const char *name, *amount, *note, *message;
    } refused[] = {
        {"   ", "500", "Fees", "Please enter the person's name"},
        {"", "", "", "Please enter the person's name"},
        {"Ravi", "0", "Fees", "Please enter a valid amount"},
        {"Ravi", "-10", "Fees", "Please enter a valid amount"},
        {"Ravi", "five", "", "Please enter a valid amount"},
        {"Ravi", "500", "  ", "Please enter a note or reason"},
    };
    for (const UdharDialog::Mode mode : {UdharDialog::Mode::Give, UdharDialog::Mode::Take}) {
        const bool give = mode == UdharDialog::Mode::Give;
        SCOPED_TRACE(give ? "lend" : "borrow");
        std::optional<std::optional<UdharDialogResult>> answer;
        auto task = record<UdharDialogResult>([&] { return UdharDialog::open(&window, mode); }, answer);
        auto *udhar = sheet<UdharDialog>();
        ASSERT_NE(udhar, nullptr);
        EXPECT_EQ(child<QLabel>(udhar, "sheetTitle")->text(), give ? "Lend Money" : "Borrow Money");
        EXPECT_EQ(child<QAbstractButton>(udhar, "confirmButton")->text(), give ? "Confirm Loan" : "Confirm Borrow");
        // It opens at 78% of the window.
        EXPECT_EQ(BottomSheet::of(udhar)->panel()->height(), 702);
        for (const auto &r : refused) {
            SCOPED_TRACE(r.message);
            MessageBar::clear(&window);
            child<QLineEdit>(udhar, "nameField")->setText(r.name);
            fill(udhar, r.amount, r.note);
            confirm(udhar);
            settleEvents();
            EXPECT_EQ(bar(), r.message);
            EXPECT_FALSE(answer);
        }
        child<QLineEdit>(udhar, "nameField")->setText("  Ravi Kumar ");
        fill(udhar, "1,250", "  School fees ");
        // Only the borrowing pass picks an account. The lending pass leaves the choice alone and
        // so shows that cash is the default.
        if (!give)
            click(udhar, "bankChip");
        confirm(udhar);
        WAIT_UNTIL(answer.has_value(), 5000);
        EXPECT_EQ(**answer, (UdharDialogResult{"Ravi Kumar", 1250, give ? "cash" : "bank", "School fees"}));
    }
}

TEST_F(Sheets, TheRepaymentSheetComparesWithWhatIsOwedInPaise)
{
    // Used for the first and the last sheet of this test, so that both owe the same 250.50 and
    // differ only in the width of the window.
    const auto open = [&](std::optional<std::optional<UdharPaymentResult>> &answer) {
        return record<UdharPaymentResult>(
            [&] { return UdharPaymentDialog::open(&window, "Receive from Ravi", "Receive", "Receive In", "Ravi", 250.5); },
            answer);
    };
    std::optional<std::optional<UdharPaymentResult>> answer;
    auto task = open(answer);
    auto *pay = sheet<UdharPaymentDialog>();
    ASSERT_NE(pay, nullptr);
    EXPECT_EQ(child<QLabel>(pay, "outstandingLabel")->text(), "Outstanding: Rs. 250.50");
    // The limit is tested one paisa apart: 250.51 is 25051 paise against 25050 owed and is
    // refused, while 250.5 passes the amount check and gets as far as the missing note.
    const struct {
        const char *amount, *note, *message;
    } refused[] = {
        {"", "", "Please enter a valid amount"},
        {"250.51", "Rest", "Amount cannot exceed the outstanding balance"},
        {"1,000", "Rest", "Amount cannot exceed the outstanding balance"},
        {"250.5", " ", "Please enter a note"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.message);
        MessageBar::clear(&window);
        fill(pay, r.amount, r.note);
        confirm(pay);
        settleEvents();
        EXPECT_EQ(bar(), r.message);
        EXPECT_FALSE(answer);
    }
    // "Use Full" writes what is owed with two decimals, and that is accepted.
    click(pay, "useFullButton");
    EXPECT_EQ(child<QLineEdit>(pay, "amountField")->text(), "250.50");
    child<QPlainTextEdit>(pay, "noteField")->setPlainText("Settled in full");
    click(pay, "bankChip");
    confirm(pay);
    WAIT_UNTIL(answer.has_value(), 5000);
    EXPECT_EQ(**answer, (UdharPaymentResult{250.5, "bank", "Settled in full"}));

    // Two thirds of a rupee owed: "Use Full" writes 0.67, a little more than 0.6666..., yet what
    // is owed to the paisa, so it is accepted.
    answer.reset();
    // Comparing the rupee values directly would refuse 0.67 against 0.6666... Counted in paise,
    // the debt of 66.66... rounds to 67, which equals the 67 entered.
    auto third = record<UdharPaymentResult>(
        [&] { return UdharPaymentDialog::open(&window, "Repay to Asha", "Repay", "Pay From", "Asha", 2.0 / 3); }, answer);
    pay = sheet<UdharPaymentDialog>();
    click(pay, "useFullButton");
    child<QPlainTextEdit>(pay, "noteField")->setPlainText("All");
    confirm(pay);
    WAIT_UNTIL(answer.has_value(), 5000);
    ASSERT_TRUE(answer->has_value());
    // The answer carries the rounded amount from the field, not the unrounded debt the sheet was
    // opened with.
    EXPECT_EQ((*answer)->amount, 0.67);

    // In a narrow window "Use Full Amount" stands under the field instead.
    window.resize(340, 800);
    answer.reset();
    auto narrow = open(answer);
    pay = sheet<UdharPaymentDialog>();
    settleEvents();
    // The button is still found by name, because the narrow layout hides it without removing it.
    // Both buttons write the same text into the field.
    EXPECT_FALSE(child<QPushButton>(pay, "useFullButton")->isVisible());
    click(pay, "useFullAmountButton");
    EXPECT_EQ(child<QLineEdit>(pay, "amountField")->text(), "250.50");
    // Closing leaves the inner layer empty even though a full amount stands in the field: nothing
    // counts until it is confirmed.
    click(pay, "closeButton");
    WAIT_UNTIL(answer.has_value(), 5000);
    EXPECT_FALSE(answer->has_value());
}
