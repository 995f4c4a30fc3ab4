/*
 * Holds the ledger's four input sheets, which ask for an entry, a transfer, a loan or a repayment
 * and only answer with what was typed; none of them records anything itself. A caller awaits a
 * sheet's static open, which builds the sheet and suspends until BottomSheet delivers an answer.
 * Each constructor lays out its parts from top to bottom and then selects a starting choice, which
 * needs the chips to exist already. Confirming runs _submit, which checks the fields one by one,
 * stops at the first refusal with the sheet still open, and otherwise closes with a result struct.
 * Closing without a result reaches the caller as nullopt.
 */
#include "LedgerSheets.h"

#include "screens/ledger/LedgerText.h"
#include "theme/AppStyle.h"
#include "services/ledger/AccountsLedgerService.h"
#include "utils/CurrencyFormat.h"
#include "utils/Paise.h"
#include "widgets/BottomSheet.h"
#include "widgets/PrimaryButton.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// The tones (AppColors' names) of the chips.
const QString green = QStringLiteral("success");
const QString red = QStringLiteral("loss");
const QString blue = QStringLiteral("bank");

// Carries the typed result out of the QVariant that closeWith sent. Result has to be the very
// struct the sheet's _submit wraps, and declared as a metatype: an answer that cannot convert to
// it ends as nullopt, just like a cancelled sheet.
template <typename Result>
QCoro::Task<std::optional<Result>> openSheet(QWidget *context, QWidget *sheet, BottomSheet::Options options)
{
    const QVariant answer = co_await BottomSheet::open(context, sheet, options);
    if (!answer.canConvert<Result>() || !answer.isValid())
        co_return std::nullopt;
    co_return answer.value<Result>();
}

const BottomSheet::Options sheetSize{0.75, 0.5, 0.94};
} // namespace

// ---- entry ------------------------------------------------------------------------------------

AccountEntryDialog::AccountEntryDialog(const QString &title, const QString &accountTitle, const QString &direction,
                                       QWidget *parent)
    : LedgerSheet(QStringLiteral("accountEntryDialog"), parent), m_direction(direction)
{
    addHeader(title, accountTitle);
    addLabel(QStringLiteral("Adjust"));
    QBoxLayout *chips = addPairRow();
    m_add = makeChip(QStringLiteral("addChip"), QStringLiteral("Add"), green, chips,
                     [this] { selectDirection(LedgerDirection::in); });
    m_reduce = makeChip(QStringLiteral("reduceChip"), QStringLiteral("Reduce"), red, chips,
                        [this] { selectDirection(LedgerDirection::out); });
    m_amount = addAmountField();
    m_note = addNoteField(QStringLiteral("Entry Note (Optional)"), QStringLiteral("Add a note if needed"), 3);
    addActions(QStringLiteral("Create"))->setOnPressed([this] { _submit(); });
    // Runs after both chips are made, because it marks them; the initializer list has stored the
    // direction but shown nothing.
    selectDirection(direction);
}

// The strings are taken by value, so the coroutine keeps its own copies instead of references into
// the caller.
QCoro::Task<std::optional<AccountEntryResult>> AccountEntryDialog::open(QWidget *context, QString title,
                                                                       QString accountTitle, QString direction)
{
    co_return co_await openSheet<AccountEntryResult>(context, new AccountEntryDialog(title, accountTitle, direction),
                                                     sheetSize);
}

// Any direction other than in or out is stored all the same and leaves both chips unselected, so
// callers should pass one of the LedgerDirection values.
void AccountEntryDialog::selectDirection(const QString &direction)
{
    m_direction = direction;
    setChipSelected(m_add, direction == LedgerDirection::in);
    setChipSelected(m_reduce, direction == LedgerDirection::out);
}

// The note is optional here, so it is only trimmed and may go out empty; the amount alone can keep
// the sheet open.
void AccountEntryDialog::_submit()
{
    const std::optional<double> amount = typedAmount(m_amount);
    if (!amount)
        return;
    closeWith(QVariant::fromValue(AccountEntryResult{m_direction, *amount, m_note->toPlainText().trimmed()}));
}

// ---- transfer ---------------------------------------------------------------------------------

TransferDialog::TransferDialog(const QString &direction, QWidget *parent)
    : LedgerSheet(QStringLiteral("transferDialog"), parent)
{
    addHeader(QStringLiteral("Transfer Funds"), QStringLiteral("Move money between cash and bank without leaving this screen."));
    addLabel(QStringLiteral("Transfer Direction"));
    QBoxLayout *chips = addPairRow();
    m_cashToBank = makeChip(QStringLiteral("cashToBankChip"), QStringLiteral("Cash to Bank"), blue, chips,
                            [this] { selectDirection(QStringLiteral("cash_to_bank")); });
    m_bankToCash = makeChip(QStringLiteral("bankToCashChip"), QStringLiteral("Bank to Cash"), green, chips,
                            [this] { selectDirection(QStringLiteral("bank_to_cash")); });

    auto *route = new QHBoxLayout;
    m_from = new QLabel(this);
    m_from->setObjectName(QStringLiteral("fromLabel"));
    m_to = new QLabel(this);
    m_to->setObjectName(QStringLiteral("toLabel"));
    auto *arrow = new QLabel(QStringLiteral("→"), this);
    for (QLabel *label : {m_from, m_to})
        AppStyle::mark(label, AppStyle::LedgerRoute);
    route->addWidget(m_from, 1);
    route->addWidget(arrow);
    route->addWidget(m_to, 1);
    m_column->addLayout(route);

    m_amount = addAmountField();
    m_note = addNoteField(QStringLiteral("Note"), QStringLiteral("e.g. Deposited cash in bank"), 2);
    addActions(QStringLiteral("Transfer"))->setOnPressed([this] { _submit(); });
    // Fills the two route labels as well as the chips, so it has to follow the creation of both.
    selectDirection(direction);
}

QCoro::Task<std::optional<TransferResult>> TransferDialog::open(QWidget *context, QString direction)
{
    co_return co_await openSheet<TransferResult>(context, new TransferDialog(direction), sheetSize);
}

// Everything except "cash_to_bank" counts as bank to cash, here and in _fromAccount and
// _toAccount, so the chips, the route shown and the result agree. m_direction is set first because
// both account methods read it: "cash_to_bank" gives cash on the left of the arrow and bank on the
// right.
void TransferDialog::selectDirection(const QString &direction)
{
    m_direction = direction;
    setChipSelected(m_cashToBank, direction == QLatin1String("cash_to_bank"));
    setChipSelected(m_bankToCash, direction != QLatin1String("cash_to_bank"));
    m_from->setText(AccountsLedgerService::accountTitle(_fromAccount()));
    m_to->setText(AccountsLedgerService::accountTitle(_toAccount()));
}

QString TransferDialog::_fromAccount() const
{
    return m_direction == QLatin1String("cash_to_bank") ? AccountType::cash : AccountType::bank;
}

// The same test as _fromAccount with the branches swapped, so the two ends of a transfer are never
// the same account. A change to one needs the same change in the other.
QString TransferDialog::_toAccount() const
{
    return m_direction == QLatin1String("cash_to_bank") ? AccountType::bank : AccountType::cash;
}

// The accounts are worked out from the direction at this moment, so the result follows the chip
// pressed last.
void TransferDialog::_submit()
{
    const std::optional<double> amount = typedAmount(m_amount);
    if (!amount)
        return;
    const std::optional<QString> note = requiredNote(m_note, QStringLiteral("Please enter a note or reason"));
    if (!note)
        return;
    closeWith(QVariant::fromValue(TransferResult{_fromAccount(), _toAccount(), *amount, *note}));
}

// ---- the cash or bank choice ------------------------------------------------------------------

void AccountSheet::addAccountChips(const QString &label)
{
    addLabel(label);
    QBoxLayout *chips = addPairRow();
    m_cash = makeChip(QStringLiteral("cashChip"), QStringLiteral("₹  Cash"), green, chips,
                      [this] { selectAccount(AccountType::cash); });
    m_bank = makeChip(QStringLiteral("bankChip"), QStringLiteral("🏦  Bank"), blue, chips,
                      [this] { selectAccount(AccountType::bank); });
}

// Needs addAccountChips to have run, as the chip pointers are null before that. m_account starts
// as cash, but no chip shows it until this is called, which is why the constructors of both
// account sheets end with a selection.
void AccountSheet::selectAccount(const QString &account)
{
    m_account = account;
    setChipSelected(m_cash, account == AccountType::cash);
    setChipSelected(m_bank, account == AccountType::bank);
}

// ---- lend and borrow --------------------------------------------------------------------------

UdharDialog::UdharDialog(Mode mode, QWidget *parent) : AccountSheet(QStringLiteral("udharDialog"), parent), m_mode(mode)
{
    // Lending and borrowing differ only in their wording. The result does not carry the mode, so
    // the caller has to remember which one it opened.
    const bool give = _isGive();
    addHeader(give ? QStringLiteral("Lend Money") : QStringLiteral("Borrow Money"),
              give ? QStringLiteral("Create a new udhar entry for money you gave to someone.")
                   : QStringLiteral("Create a new udhar entry for money you borrowed from someone."));
    addLabel(give ? QStringLiteral("Who did you lend to?") : QStringLiteral("Who did you borrow from?"));
    m_name = addLineField(QStringLiteral("nameField"), QStringLiteral("e.g. Ramesh Kumar"));
    m_amount = addAmountField();
    addAccountChips(give ? QStringLiteral("Source Account") : QStringLiteral("Received In"));
    m_note = addNoteField(QStringLiteral("Note"),
                          give ? QStringLiteral("Reason for lending") : QStringLiteral("Reason for borrowing"), 2);
    addActions(give ? QStringLiteral("Confirm Loan") : QStringLiteral("Confirm Borrow"))->setOnPressed([this] {
        _submit();
    });
    selectAccount(AccountType::cash);
}

QCoro::Task<std::optional<UdharDialogResult>> UdharDialog::open(QWidget *context, Mode mode)
{
    // Its own options in place of the sheetSize the other three sheets share.
    const BottomSheet::Options size{0.78, 0.6, 0.94};
    co_return co_await openSheet<UdharDialogResult>(context, new UdharDialog(mode), size);
}

// Checks from top to bottom (name, amount, note), so one press shows one message, for the first
// field that fails. A name of spaces only counts as missing.
void UdharDialog::_submit()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        refuse(QStringLiteral("Please enter the person's name"));
        return;
    }
    const std::optional<double> amount = typedAmount(m_amount);
    if (!amount)
        return;
    const std::optional<QString> note = requiredNote(m_note, QStringLiteral("Please enter a note or reason"));
    if (!note)
        return;
    closeWith(QVariant::fromValue(UdharDialogResult{name, *amount, selectedAccount(), *note}));
}

// ---- repayment --------------------------------------------------------------------------------

UdharPaymentDialog::UdharPaymentDialog(const QString &title, const QString &actionLabel, const QString &accountLabel,
                                       const QString &personName, double outstanding, QWidget *parent)
    : AccountSheet(QStringLiteral("udharPaymentDialog"), parent), m_outstanding(outstanding)
{
    addHeader(title, QStringLiteral("Record a payment update for ") + personName + QLatin1Char('.'));
    auto *owed = new QLabel(QStringLiteral("Outstanding: ") + CurrencyFormat::format(outstanding), this);
    owed->setObjectName(QStringLiteral("outstandingLabel"));
    AppStyle::mark(owed, AppStyle::LedgerPrefix);
    m_column->addWidget(owed);
    m_amount = addAmountField();
    // "Use Full" beside the field; in a narrow window "Use Full Amount" under it.
    m_useFull = new QPushButton(QStringLiteral("Use Full"), this);
    m_useFull->setObjectName(QStringLiteral("useFullButton"));
    // The last item must still be the amount's row, so nothing may be added between addAmountField
    // and this line. With the header, the outstanding line and the "Amount" label before it, the
    // count is 4 and the row is item 3. Were the last item a plain widget, layout() would be null
    // and the button would get no place in the layout.
    if (auto *row = qobject_cast<QBoxLayout *>(m_column->itemAt(m_column->count() - 1)->layout()))
        row->addWidget(m_useFull);
    m_useFullWide = new QPushButton(QStringLiteral("Use Full Amount"), this);
    m_useFullWide->setObjectName(QStringLiteral("useFullAmountButton"));
    m_column->addWidget(m_useFullWide);
    for (QPushButton *button : {m_useFull, m_useFullWide}) {
        button->setMinimumHeight(40);
        AppStyle::mark(button, AppStyle::LedgerUseFull);
        connect(button, &QPushButton::clicked, this, [this] { _fillFull(); });
    }
    addAccountChips(accountLabel);
    m_note = addNoteField(QStringLiteral("Note"), QStringLiteral("e.g. Partial payment"), 2);
    addActions(actionLabel)->setOnPressed([this] { _submit(); });
    selectAccount(AccountType::cash);
    // Hides the wide button until the first show, when _arrangePairs calls arrange again with the
    // real width.
    arrange(false);
}

// Exactly one of the two buttons is visible at a time; both run _fillFull, so switching between
// them changes nothing else.
void UdharPaymentDialog::arrange(bool narrow)
{
    m_useFull->setVisible(!narrow);
    m_useFullWide->setVisible(narrow);
}

QCoro::Task<std::optional<UdharPaymentResult>> UdharPaymentDialog::open(QWidget *context, QString title,
                                                                       QString actionLabel, QString accountLabel,
                                                                       QString personName, double outstanding)
{
    co_return co_await openSheet<UdharPaymentResult>(
        context, new UdharPaymentDialog(title, actionLabel, accountLabel, personName, outstanding), sheetSize);
}

// Replaces whatever was typed with the balance rounded to two decimals, which can come out above
// the exact one: 99.996 becomes 100.00. _submit therefore compares in paise, where both are 10000,
// and reads the text back like any typed amount.
void UdharPaymentDialog::_fillFull()
{
    m_amount->setText(LedgerText::editableAmount(m_outstanding));
}

void UdharPaymentDialog::_submit()
{
    const std::optional<double> amount = typedAmount(m_amount);
    if (!amount)
        return;
    // In paise, as the backend compares: the full amount that "Use Full" wrote (rounded to two
    // decimals) is never refused for a fraction of a paisa.
    if (Paise::exceeds(*amount, m_outstanding)) {
        // An amount equal to the balance passes, so a debt can be repaid in full. This is checked
        // before the note, so an excessive amount is reported first.
        refuse(QStringLiteral("Amount cannot exceed the outstanding balance"));
        return;
    }
    const std::optional<QString> note = requiredNote(m_note, QStringLiteral("Please enter a note"));
    if (!note)
        return;
    closeWith(QVariant::fromValue(UdharPaymentResult{*amount, selectedAccount(), *note}));
}
