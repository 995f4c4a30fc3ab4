/*
 * Draws the page for one ledger account, picked by its type string, and runs the actions the user
 * can take on it. A live query calls _read, which collects one Snapshot; _apply copies that into
 * members, and _redraw throws the page away and builds it again from those members. Text being
 * typed, the chosen tab and the period are therefore kept in members too, or a redraw would lose
 * them. Saving, deleting and opening other screens go through one ActionRunner, which holds
 * _loadData as its reload and triggers a redraw when its busy state changes. The account type
 * decides which sections, tabs and buttons appear, and _read fetches data by the same tests.
 */
#include "AccountLedgerDetailScreen.h"

#include "screens/invoices/InvoiceDetailScreen.h"
#include "screens/ledger/LedgerSheets.h"
#include "screens/ledger/UdharDetailScreen.h"
#include "screens/purchases/AddExpenseScreen.h"
#include "screens/purchases/PurchaseBillDetailScreen.h"
#include "services/invoices/InvoiceService.h"
#include "services/ledger/AccountsLedgerService.h"
#include "services/ledger/UdharService.h"
#include "services/purchases/ExpenseService.h"
#include "services/purchases/PurchaseBillService.h"
#include "utils/AppException.h"
#include "utils/CurrencyFormat.h"
#include "services/core/LiveQuery.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/ActionRunner.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/DateRangePicker.h"
#include "widgets/HeldChoice.h"
#include "widgets/IconButton.h"
#include "widgets/Navigator.h"
#include "widgets/NumberField.h"
#include "widgets/ScrollPage.h"
#include "widgets/TapFrame.h"
#include "widgets/UiParts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The tones (AppColors' names) the cards, pills and actions take.
const char *const green = "success";
const char *const red = "loss";
const char *const blue = "bank";
const char *const brown = "lent";

// A card that answers a tap anywhere on it (when it has something to open).
class TapCard : public TapFrame {
public:
    TapCard(const QString &name, QWidget *parent, std::function<void()> onTap = {})
        : TapFrame(std::move(onTap), parent)
    {
        // The name is the Qt object name; several cards also use it as the prefix for the names of
        // their labels.
        setObjectName(name);
        AppStyle::mark(this, AppStyle::LedgerCard);
    }
    // The card in a look of its own, in `tone` when the look takes one.
    TapCard *in(AppStyle::Look look, const char *tone = nullptr)
    {
        // Returns the card itself, so a look can be chosen in the same expression that creates it.
        // Without a tone the "tone" state is left unset, as for the quiet entry card.
        AppStyle::mark(this, look);
        if (tone)
            AppStyle::setState(this, "tone", QString::fromLatin1(tone));
        return this;
    }
};

// A text in `tone`.
QLabel *inked(QLabel *label, const char *tone, AppStyle::Look look = AppStyle::Ink)
{
    // The tone is copied into a QString here, so the character pointer needs to stay valid only
    // for the duration of the call. _buildEntryCard relies on this when it passes a pointer into a
    // local byte array.
    AppStyle::mark(label, look);
    AppStyle::setState(label, "tone", QString::fromLatin1(tone));
    return label;
}

QLabel *inkedText(const QString &text, QWidget *parent, int pointSize, bool bold, const char *tone)
{
    return inked(UiParts::text(text, parent, pointSize, bold), tone);
}

QLabel *pill(const QString &text, const char *tone, QWidget *parent, const QString &name = {})
{
    // Same colouring as inked, but in the pill look. Callers that pass no name get a label without
    // an object name.
    QLabel *label = inked(UiParts::text(text, parent, 8, true), tone, AppStyle::LedgerPill);
    if (!name.isEmpty())
        label->setObjectName(name);
    // Wrapping is switched off so that a badge of more than one word stays on a single line.
    label->setWordWrap(false);
    return label;
}

// The first line is drawn bold as the message and the lines after it muted, as hints. A list with
// one line gives just the message, which is how the entries block uses it.
QWidget *emptyCard(QWidget *parent, const QStringList &lines)
{
    auto *card = new TapCard(QStringLiteral("emptyCard"), parent);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 18, 16, 18);
    for (int i = 0; i < lines.size(); ++i) {
        QLabel *line = i == 0 ? UiParts::text(lines[i], card, 10, true) : UiParts::muted(lines[i], card);
        line->setAlignment(Qt::AlignCenter);
        column->addWidget(line);
    }
    return card;
}

// A one-glyph button at the side of an entry's or expense's card.
QPushButton *cardAction(const QString &glyph, const QString &name, const QString &tooltip, QWidget *card)
{
    auto *button = new QPushButton(glyph, card);
    button->setObjectName(name);
    button->setToolTip(tooltip);
    button->setFixedSize(34, 34);
    IconButton::mark(button);
    return button;
}

QLabel *heading(const QString &text, QWidget *parent, const QString &name = {})
{
    QLabel *label = UiParts::text(text, parent, 12, true);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// The labels take their object names from the card's: "expenseSummary" gives
// "expenseSummaryAmount" for the figure and "expenseSummaryLine" for the text under it. Renaming a
// card therefore renames both labels.
QWidget *summaryCard(QWidget *parent, const QString &name, const QString &title, double amount, const QString &line,
                     const QString &icon, const char *color)
{
    auto *card = (new TapCard(name, parent))->in(AppStyle::LedgerSummary, color);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    auto *texts = new QVBoxLayout;
    texts->addWidget(inkedText(title, card, 10, false, "brand"));
    QLabel *value = inkedText(CurrencyFormat::format(amount), card, 16, true, color);
    value->setObjectName(name + QStringLiteral("Amount"));
    texts->addWidget(value);
    QLabel *sub = UiParts::muted(line, card);
    sub->setObjectName(name + QStringLiteral("Line"));
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    row->addWidget(inkedText(icon, card, 18, true, color));
    return card;
}

QPushButton *actionButton(const QString &name, const QString &icon, const QString &label, const char *color,
                          QWidget *parent)
{
    auto *button = new QPushButton(icon + QStringLiteral("  ") + label, parent);
    button->setObjectName(name);
    button->setMinimumHeight(44);
    AppStyle::mark(button, AppStyle::LedgerAction);
    // The colour is stored as a "tone" state, not set directly, so the look of the button is left
    // to the style that LedgerAction names.
    AppStyle::setState(button, "tone", QString::fromLatin1(color));
    return button;
}

} // namespace

// ---- kinds of account -------------------------------------------------------------------------

bool AccountLedgerDetailScreen::isCashBank(const QString &type)
{
    // Cash and bank accounts get the expenses tab, the transfer button and the expense button.
    // _read loads expenses under the same test, so a type added here gains both the section and
    // its data.
    return type == AccountType::cash || type == AccountType::bank;
}

bool AccountLedgerDetailScreen::isDebtAccount(const QString &type)
{
    // Receivable is the side of money owed to the user, liability the side the user owes. Both get
    // loans and unpaid documents, and the code tells them apart by testing for receivable, so a
    // third type added here would be treated as a liability in many places.
    return type == AccountType::receivable || type == AccountType::liability;
}

bool AccountLedgerDetailScreen::isInputTaxCreditAccount(const QString &type)
{
    return type == QLatin1String("input_cgst_credit") || type == QLatin1String("input_sgst_credit")
           || type == QLatin1String("input_igst_credit");
}

bool AccountLedgerDetailScreen::isOutputTaxLiabilityAccount(const QString &type)
{
    return type == QLatin1String("output_cgst_payable") || type == QLatin1String("output_sgst_payable")
           || type == QLatin1String("output_igst_payable");
}

bool AccountLedgerDetailScreen::offersOpeningBalance(const QString &type)
{
    // The six tax account types have no opening balance editor. Any other type gets one, including
    // a type this screen does not recognise.
    return !isInputTaxCreditAccount(type) && !isOutputTaxLiabilityAccount(type);
}

// Lists the labels in the order the buttons appear: a cash account gives "Add", "Reduce",
// "Transfer to Bank", "Expense". _buildBalanceCard writes its own button texts, so a label changed
// here has to be changed there as well.
QStringList AccountLedgerDetailScreen::actionLabels(const QString &type)
{
    QStringList labels{QStringLiteral("Add"), QStringLiteral("Reduce")};
    if (type == AccountType::cash)
        labels << QStringLiteral("Transfer to Bank");
    if (type == AccountType::bank)
        labels << QStringLiteral("Transfer to Cash");
    if (isCashBank(type))
        labels << QStringLiteral("Expense");
    if (type == AccountType::receivable)
        labels << QStringLiteral("Lend Money");
    if (type == AccountType::liability)
        labels << QStringLiteral("Borrow Money");
    return labels;
}

// ---- the screen -------------------------------------------------------------------------------

struct AccountLedgerDetailScreen::Snapshot {
    AccountBalance balance;
    // Unset when the account has no opening entry, which is different from an opening entry of 0.
    // The amount carries no sign here; _apply takes the sign from the entry's direction.
    std::optional<AccountLedgerEntry> opening;
    QList<AccountLedgerEntry> entries;
    // Loans of this account's side, split by status; both lists stay empty unless the account is
    // receivable or liability.
    QList<UdharEntry> open, settled;
    // Filled for the receivable account only, and bills for the liability account only, so at most
    // one of the two lists has content. _addInvoicesBlock depends on that.
    QList<Invoice> invoices;
    QList<PurchaseBill> bills;
    // Filled for cash and bank accounts only.
    QList<Expense> expenses;
};

AccountLedgerDetailScreen::AccountLedgerDetailScreen(QString accountType, QWidget *parent)
    : QWidget(parent), m_accountType(std::move(accountType))
{
    setObjectName(QStringLiteral("accountLedgerDetailScreen"));
    // The period is worked out inside the reader, each time it is called. A changed filter
    // therefore needs only its members set and a reload, and a period relative to now is measured
    // from the moment of that read.
    m_snapshot = new LiveQuery<Snapshot>([this] { return _read(m_accountType, _resolvedDateRange()); }, {}, this);
    // The members must be filled before the redraw, because the page is drawn from them and not
    // from the query. In the other states they keep the values of the last good load, and _redraw
    // shows the loading or failure panel instead.
    connect(m_snapshot, &LiveQueryBase::changed, this, [this] {
        if (m_snapshot->state() == LiveQueryBase::State::loaded)
            _apply(m_snapshot->rows());
        _redraw();
    });
    m_runner = new ActionRunner(this);
    // The actions further down save their change without calling _loadData themselves; this is the
    // reload the runner uses to bring the page up to date.
    m_runner->setReload([this] { return _loadData(); });
    // Whether a button is enabled is decided while the page is built, so a change of the busy
    // state only becomes visible through a redraw.
    m_runner->setBusyChanged([this](bool) { _redraw(); });
    AppStyle::mark(this, AppStyle::FormPage);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(UiParts::appBar(this, AccountsLedgerService::accountTitle(m_accountType),
                                     [this] { Navigator::pop(this); }));
    // The changing part of the page has its own layout, so that _redraw can empty it and leave the
    // app bar with its back arrow in place.
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_body, 1);
    // Has to come after the query, the runner and the body layout are created, since _redraw uses
    // all three.
    _redraw();
    // A constructor cannot await, so the returned task is dropped. The result reaches the page
    // through the changed signal connected above.
    _loadData();
}

bool AccountLedgerDetailScreen::isBusy() const
{
    return m_runner->isBusy();
}

std::optional<TimeWindow> AccountLedgerDetailScreen::_resolvedDateRange() const
{
    // Turns the chosen period into a window measured from the current time in UTC. An empty result
    // means no limits: _read then asks for the entries with no start or end.
    return LedgerText::window(m_filterOption, m_customRange, QDateTime::currentDateTimeUtc());
}

// What one load reads, applied to the screen in one step.

QCoro::Task<AccountLedgerDetailScreen::Snapshot> AccountLedgerDetailScreen::_read(QString type,
                                                                                  std::optional<TimeWindow> period)
{
    // Type and period are taken by value, so they live in the coroutine and stay valid across the
    // awaits, even if the user picks another period meanwhile.
    Snapshot read;
    // One read after another.
    read.balance = co_await AccountsLedgerService::getBalanceByAccountType(type);
    // Asked for without the period, so the opening entry is found even when its date lies outside
    // the chosen range.
    read.opening = co_await AccountsLedgerService::getOpeningBalanceEntry(type);
    // All three stay unset when there is no period, and the entries are then requested without
    // bounds.
    std::optional<QDateTime> start, end, endBefore;
    if (period) {
        start = period->start;
        end = period->end;
        endBefore = period->endBefore;
    }
    // The period limits these entries only. Loans, invoices, bills and expenses below are read
    // whole, so their tab counts and totals do not move when the period changes.
    read.entries = co_await AccountsLedgerService::getLedgerEntries(type, start, end, endBefore);
    if (isDebtAccount(type)) {
        // The service returns the loans of both sides together, so they are sorted out here:
        // receivable keeps those given, liability those taken.
        const QString kind = type == AccountType::receivable ? UdharEntryType::given : UdharEntryType::taken;
        const QList<UdharEntry> loans = co_await UdharService::getAllEntries();
        for (const UdharEntry &loan : loans) {
            if (loan.entryType != kind)
                continue;
            // A loan whose status is neither open nor settled lands in neither list and is not
            // shown.
            if (loan.status == UdharStatus::open)
                read.open << loan;
            else if (loan.status == UdharStatus::settled)
                read.settled << loan;
        }
        if (type == AccountType::receivable) {
            // The unpaid invoices are picked here out of what this call returns, so the tab's
            // count and sum cover just the invoices in that answer. A due amount of exactly 0, or
            // below it, counts as paid.
            const QList<Invoice> newest = co_await InvoiceService::searchInvoices(500);
            for (const Invoice &invoice : newest)
                if (invoice.dueAmount > 0)
                    read.invoices << invoice;
        } else {
            // The same selection for purchase bills, reached only for the liability account.
            const QList<PurchaseBill> newest = co_await PurchaseBillService::searchPurchaseBills(500);
            for (const PurchaseBill &bill : newest)
                if (bill.dueAmount > 0)
                    read.bills << bill;
        }
    }
    if (isCashBank(type))
        read.expenses = co_await ExpenseService::getExpenses(type);
    co_return read;
}

QCoro::Task<std::optional<QString>> AccountLedgerDetailScreen::_loadData()
{
    // The answer is handed on for the runner, which uses this as its reload. Other callers drop
    // the task and let the changed signal redraw the page.
    return m_snapshot->reloadAnswering();
}

bool AccountLedgerDetailScreen::isLoading() const
{
    return m_snapshot->isLoading();
}

int AccountLedgerDetailScreen::loadsStarted() const
{
    return m_snapshot->loadsStarted();
}

int AccountLedgerDetailScreen::loadsFinished() const
{
    return m_snapshot->loadsSettled();
}

void AccountLedgerDetailScreen::_apply(const Snapshot &read)
{
    // Replaces all loaded members together, so a list that has become empty also empties on the
    // page. The selected tab, the period and a note being edited are not touched and survive a
    // reload; the text in the opening balance field is set again from the stored entry.
    m_balance = read.balance;
    m_entries = read.entries;
    m_openUdharEntries = read.open;
    m_settledUdharEntries = read.settled;
    m_unpaidInvoices = read.invoices;
    m_unpaidBills = read.bills;
    m_expenses = read.expenses;
    // What left the account: each card shows an expense's total paid (its tax included), and
    // so does the sum over them, counted in paise.
    qint64 expensePaise = 0;
    // Each amount is rounded to whole paise before adding, so binary fractions do not pile up. For
    // 19.99, 0.10 and 0.20 this adds 1999 + 10 + 20 = 2029, which becomes 20.29 again below.
    for (const Expense &expense : read.expenses)
        expensePaise += qRound64(expense.totalPaid * 100);
    m_expenseTotal = double(expensePaise) / 100;
    // Cleared first, so that an opening entry which no longer exists does not leave its old amount
    // behind.
    m_openingAmount.reset();
    // The stored amount is combined with the direction to give a signed figure: 500 going "out"
    // becomes -500, and 500 with any other direction stays 500.
    if (read.opening)
        m_openingAmount = read.opening->direction == QLatin1String("out") ? -read.opening->amount : read.opening->amount;
    // The form shows the opening entry, never the balance: saving it untouched changes nothing.
    m_openingBalanceInput = LedgerText::editableAmount(m_openingAmount.value_or(0));
}

bool AccountLedgerDetailScreen::_showOtherSection() const
{
    // Tells whether the entries list is the section to show. Accounts without tabs answer true,
    // because the entries are all they have.
    if (isCashBank(m_accountType))
        return m_cashBankSection == CashBankSection::Other;
    if (isDebtAccount(m_accountType))
        return m_debtSection == DebtSection::Other;
    return true;
}

double AccountLedgerDetailScreen::_totalOutstanding() const
{
    // Sums what is still to be paid on open loans only; settled loans are listed on the page but
    // do not enter this total.
    double total = 0;
    for (const UdharEntry &loan : m_openUdharEntries)
        total += loan.balance;
    return total;
}

void AccountLedgerDetailScreen::_redraw()
{
    // The old page goes completely, so a new control must keep its state in a member if it should
    // outlast a redraw. Clicks on tabs and toggles arrive here while their own button is among the
    // discarded widgets, so discardLayoutWidgets must not destroy that button before its click
    // handler has returned.
    discardLayoutWidgets(m_body);
    // Checked before the failure, so that pressing retry replaces the error panel with the loading
    // panel while the new read runs.
    if (isLoading()) {
        m_body->addWidget(UiParts::loadingPanel(this));
        return;
    }
    if (m_snapshot->isFailed()) {
        // The app bar's back arrow stays above this.
        m_body->addWidget(UiParts::errorPanel(this, m_snapshot->failure(), [this] { _loadData(); }));
        return;
    }
    // Only reached when no load is running and the last one did not fail, so the builders below
    // can draw straight from the members.
    auto *page = new ScrollPage({AppColors::background, QMargins(), QMargins(20, 16, 20, 24), 12, 1020}, this);
    QWidget *column = page->column();
    QVBoxLayout *layout = page->columnLayout();
    layout->addWidget(UiParts::text(AccountsLedgerService::accountTitle(m_accountType), column, 18, true));
    const QString description = m_accountType == AccountType::receivable
                                    ? QStringLiteral("Track money lent to others. Manage loans and receive payments.")
                                : m_accountType == AccountType::liability
                                    ? QStringLiteral("Track money borrowed from others. Manage loans and repayments.")
                                    : QStringLiteral("Track entries, add adjustments, and review balance history.");
    layout->addWidget(UiParts::muted(description, column));
    layout->addWidget(_buildBalanceCard(column));
    _addTabs(layout, column);
    // This test and the three after it exclude one another, because an account is either cash or
    // bank, or a debt account, or neither, and each kind has one selected section. At most one
    // block follows the tabs.
    if (isDebtAccount(m_accountType) && m_debtSection == DebtSection::Debt)
        _addDebtBlock(layout, column);
    if (isDebtAccount(m_accountType) && m_debtSection == DebtSection::Invoices)
        _addInvoicesBlock(layout, column);
    if (isCashBank(m_accountType) && m_cashBankSection == CashBankSection::Expenses)
        _addExpensesBlock(layout, column);
    if (_showOtherSection())
        _addEntriesBlock(layout, column);
    // Takes up the spare height, so that a short list stays at the top of the page and its cards
    // are not stretched.
    layout->addStretch();
    m_body->addWidget(page);
}

QWidget *AccountLedgerDetailScreen::_buildBalanceCard(QWidget *parent)
{
    auto *card = new TapCard(QStringLiteral("balanceCard"), parent);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    column->addWidget(UiParts::muted(QStringLiteral("Available Balance"), card));
    // The balance is unset until a first load has been applied; 0 is shown in that case.
    QLabel *value = UiParts::text(CurrencyFormat::format(m_balance ? m_balance->balance : 0), card, 20, true);
    value->setObjectName(QStringLiteral("balanceValue"));
    column->addWidget(value);

    if (offersOpeningBalance(m_accountType)) {
        // An open editor comes first and turns the button into its cancel. Otherwise the label
        // depends on whether an opening entry exists, not on its size: an entry of 0 still reads
        // "Change", and only a missing one reads "Set".
        const QString label = m_showOpeningEditor ? QStringLiteral("Cancel Opening Balance")
                              : m_openingAmount   ? QStringLiteral("Change Opening Balance")
                                                  : QStringLiteral("Set Opening Balance");
        auto *toggle = new QPushButton(label, card);
        toggle->setObjectName(QStringLiteral("openingToggleButton"));
        toggle->setMinimumHeight(40);
        AppStyle::mark(toggle, AppStyle::OutlinedButton);
        connect(toggle, &QPushButton::clicked, this, [this] { _toggleOpeningBalanceEditor(); });
        column->addWidget(toggle);
        if (m_showOpeningEditor) {
            auto *row = new QHBoxLayout;
            row->addWidget(UiParts::text(QStringLiteral("Rs."), card, 12, true));
            // Filled from the member and not from the stored amount, so the field comes back with
            // the typed text when the page is redrawn while the editor is open.
            auto *field = new QLineEdit(m_openingBalanceInput, card);
            field->setObjectName(QStringLiteral("openingField"));
            field->setPlaceholderText(QStringLiteral("Enter opening balance"));
            NumberField::attach(field, QStringLiteral("Opening balance"), TypedNumber::Kind::Money);
            field->setMinimumHeight(42);
            // Copies each change into the member. Without this a redraw, such as the one on a busy
            // change, would bring back the old text, and _saveOpeningBalance, which reads the
            // member, would save it.
            connect(field, &QLineEdit::textChanged, this, [this](const QString &text) { m_openingBalanceInput = text; });
            row->addWidget(field, 1);
            column->addLayout(row);
            column->addWidget(UiParts::muted(
                QStringLiteral("The starting balance of this account. Saving again replaces it, and the running "
                               "balances after it follow."),
                card));
            auto *buttons = new QHBoxLayout;
            auto *cancel = new QPushButton(QStringLiteral("Cancel"), card);
            cancel->setObjectName(QStringLiteral("openingCancelButton"));
            AppStyle::mark(cancel, AppStyle::OutlinedButton);
            // Shares its handler with the toggle above; that handler also puts the stored amount
            // back, so what was typed is dropped.
            connect(cancel, &QPushButton::clicked, this, [this] { _toggleOpeningBalanceEditor(); });
            // The button is built anew on each busy change, so testing the busy state once here is
            // enough to show the ellipsis and to keep it disabled while an action runs.
            auto *save = new QPushButton(m_runner->isBusy() ? QStringLiteral("…") : QStringLiteral("Save Balance"), card);
            save->setObjectName(QStringLiteral("openingSaveButton"));
            save->setEnabled(!m_runner->isBusy());
            save->setMinimumHeight(40);
            AppStyle::mark(save, AppStyle::LedgerSave);
            connect(save, &QPushButton::clicked, this, [this] { _saveOpeningBalance(); });
            buttons->addWidget(cancel, 1);
            buttons->addWidget(save, 1);
            column->addLayout(buttons);
        }
    }

    // The action buttons: "Add" and "Reduce" share a row, the transfer and "Expense" a second,
    // "Lend Money" or "Borrow Money" a row of its own.
    const auto addRow = [&](const QList<QPushButton *> &buttons) {
        // Captures by reference, which works because the lambda is called only inside this method.
        // The same stretch for each button gives the buttons in a row an equal share of the width.
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        for (QPushButton *button : buttons) {
            // A button is enabled only while the runner is idle; a button that was already
            // disabled by its maker stays disabled.
            button->setEnabled(!m_runner->isBusy() && button->isEnabled());
            row->addWidget(button, 1);
        }
        column->addLayout(row);
    };
    QPushButton *add = actionButton(QStringLiteral("addButton"), QStringLiteral("+"), QStringLiteral("Add"), green, card);
    QPushButton *reduce = actionButton(QStringLiteral("reduceButton"), QStringLiteral("−"), QStringLiteral("Reduce"), red, card);
    // Both buttons open the same dialog and differ only in the direction they hand over.
    connect(add, &QPushButton::clicked, this, [this] { _openEntryDialog(LedgerDirection::in); });
    connect(reduce, &QPushButton::clicked, this, [this] { _openEntryDialog(LedgerDirection::out); });
    addRow({add, reduce});
    if (isCashBank(m_accountType)) {
        QPushButton *transfer = actionButton(QStringLiteral("transferButton"), QStringLiteral("⇄"),
                                             m_accountType == AccountType::cash ? QStringLiteral("Transfer to Bank")
                                                                                : QStringLiteral("Transfer to Cash"),
                                             blue, card);
        // One handler serves both accounts: _openTransferDialog picks the starting direction from
        // the account type.
        connect(transfer, &QPushButton::clicked, this, [this] { _openTransferDialog(); });
        QPushButton *expense = actionButton(QStringLiteral("expenseButton"), QStringLiteral("▥"), QStringLiteral("Expense"),
                                            "expense", card);
        connect(expense, &QPushButton::clicked, this, [this] { _openExpenseDialog(); });
        addRow({transfer, expense});
    }
    if (m_accountType == AccountType::receivable) {
        QPushButton *lend = actionButton(QStringLiteral("lendButton"), QStringLiteral("↗"), QStringLiteral("Lend Money"), brown, card);
        // Lending and borrowing use one dialog in two modes, and _openUdharDialog chooses the
        // service call from the mode.
        connect(lend, &QPushButton::clicked, this, [this] { _openUdharDialog(UdharDialog::Mode::Give); });
        addRow({lend});
    }
    if (m_accountType == AccountType::liability) {
        QPushButton *borrow = actionButton(QStringLiteral("borrowButton"), QStringLiteral("↘"), QStringLiteral("Borrow Money"), blue, card);
        connect(borrow, &QPushButton::clicked, this, [this] { _openUdharDialog(UdharDialog::Mode::Take); });
        addRow({borrow});
    }
    return card;
}

void AccountLedgerDetailScreen::_addTabs(QVBoxLayout *layout, QWidget *parent)
{
    // Describes one tab as data, so that both kinds of account share the loop that builds the
    // buttons.
    struct Tab {
        QString name, label;
        // Unset for the entries tab, whose label then appears without a number.
        std::optional<int> count;
        bool selected;
        std::function<void()> select;
    };
    QList<Tab> tabs;
    if (isCashBank(m_accountType)) {
        // The count comes from the loaded list, so it is known before the tab has been opened.
        tabs = {{QStringLiteral("tabExpenses"), QStringLiteral("Expenses"), int(m_expenses.size()),
                 m_cashBankSection == CashBankSection::Expenses, [this] { _selectCashBankSection(CashBankSection::Expenses); }},
                {QStringLiteral("tabOther"), QStringLiteral("All Entries"), std::nullopt,
                 m_cashBankSection == CashBankSection::Other, [this] { _selectCashBankSection(CashBankSection::Other); }}};
    } else if (isDebtAccount(m_accountType)) {
        const bool receivable = m_accountType == AccountType::receivable;
        // The three debt tabs are the same for both sides; only the words and the list behind the
        // second count change.
        tabs = {{QStringLiteral("tabDebt"), receivable ? QStringLiteral("Loans") : QStringLiteral("Borrowed"),
                 int(m_openUdharEntries.size()), m_debtSection == DebtSection::Debt,
                 [this] { _selectDebtSection(DebtSection::Debt); }},
                {QStringLiteral("tabInvoices"), receivable ? QStringLiteral("Invoices") : QStringLiteral("Bills"),
                 int(receivable ? m_unpaidInvoices.size() : m_unpaidBills.size()), m_debtSection == DebtSection::Invoices,
                 [this] { _selectDebtSection(DebtSection::Invoices); }},
                {QStringLiteral("tabOther"), QStringLiteral("Other"), std::nullopt, m_debtSection == DebtSection::Other,
                 [this] { _selectDebtSection(DebtSection::Other); }}};
    } else {
        // Other accounts have the entries as their one section, so no tab row is added.
        return;
    }
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    for (const Tab &tab : tabs) {
        // "Expenses" with a count of 3 becomes "Expenses (3)". A count of 0 is still shown as
        // "(0)", since only an unset count leaves the brackets out.
        const QString text = tab.count ? QStringLiteral("%1 (%2)").arg(tab.label).arg(*tab.count) : tab.label;
        auto *button = new QPushButton(text, parent);
        button->setObjectName(tab.name);
        button->setMinimumHeight(38);
        AppStyle::mark(button, AppStyle::LedgerTab);
        // The select function is copied into the handler, because the list of tabs is local and
        // gone by the time a tab is clicked.
        HeldChoice::hold(button, tab.selected, [select = tab.select](bool) { select(); });
        row->addWidget(button, 1);
    }
    layout->addLayout(row);
}

void AccountLedgerDetailScreen::_selectDebtSection(DebtSection section)
{
    // A redraw is enough here: _read has already fetched the data of all sections, so changing
    // tabs starts no load.
    m_debtSection = section;
    _redraw();
}

void AccountLedgerDetailScreen::_selectCashBankSection(CashBankSection section)
{
    m_cashBankSection = section;
    _redraw();
}

void AccountLedgerDetailScreen::_addDebtBlock(QVBoxLayout *layout, QWidget *parent)
{
    const bool receivable = m_accountType == AccountType::receivable;
    const int count = int(m_openUdharEntries.size());
    if (count > 0) {
        // The verb follows the count: 1 gives "1 person owes you", 3 gives "3 people owe you". The
        // count is of open loans, so one name with two loans counts twice.
        const QString line = receivable ? QStringLiteral("%1 %2 you").arg(count).arg(count == 1 ? "person owes" : "people owe")
                                        : QStringLiteral("You owe %1 %2").arg(count).arg(count == 1 ? "person" : "people");
        layout->addWidget(summaryCard(parent, QStringLiteral("outstandingSummary"), QStringLiteral("Total Outstanding"),
                                      _totalOutstanding(), line, receivable ? QStringLiteral("↗") : QStringLiteral("↘"),
                                      receivable ? brown : blue));
    }
    layout->addWidget(heading((receivable ? QStringLiteral("Money Lent (") : QStringLiteral("Money Borrowed ("))
                                  + QString::number(count) + QLatin1Char(')'),
                              parent, QStringLiteral("debtHeading")));
    // Looks at open loans only, so this hint can stand above the settled toggle when the account
    // has nothing but settled loans.
    if (count == 0) {
        layout->addWidget(emptyCard(parent, receivable ? QStringList{"No money lent yet.", "Use \"Lend Money\" to record a loan."}
                                                       : QStringList{"No borrowed money recorded.",
                                                                     "Use \"Borrow Money\" to add an entry."}));
    }
    for (const UdharEntry &loan : m_openUdharEntries)
        layout->addWidget(_buildUdharCard(loan, false, parent));
    // Settled loans are folded away behind this toggle, which is left out when there are none. The
    // open or closed state is a member, so it survives redraws and reloads.
    if (!m_settledUdharEntries.isEmpty()) {
        auto *toggle = new QPushButton(QStringLiteral("Settled (%1)  %2")
                                           .arg(m_settledUdharEntries.size())
                                           .arg(m_showSettled ? QStringLiteral("▴") : QStringLiteral("▾")),
                                       parent);
        toggle->setObjectName(QStringLiteral("settledToggle"));
        toggle->setMinimumHeight(38);
        AppStyle::mark(toggle, AppStyle::OutlinedButton);
        connect(toggle, &QPushButton::clicked, this, [this] {
            // The settled loans are already in memory, so showing them takes a redraw and no load.
            m_showSettled = !m_showSettled;
            _redraw();
        });
        layout->addWidget(toggle);
        if (m_showSettled)
            for (const UdharEntry &loan : m_settledUdharEntries)
                layout->addWidget(_buildUdharCard(loan, true, parent));
    }
}

void AccountLedgerDetailScreen::_addInvoicesBlock(QVBoxLayout *layout, QWidget *parent)
{
    const bool receivable = m_accountType == AccountType::receivable;
    const int count = int(receivable ? m_unpaidInvoices.size() : m_unpaidBills.size());
    // Both lists are added up without asking for the account type. That is correct because _read
    // fills at most one of them; if it ever filled both, this sum would mix invoices and bills
    // while the count covered one.
    double due = 0;
    for (const Invoice &invoice : m_unpaidInvoices)
        due += invoice.dueAmount;
    for (const PurchaseBill &bill : m_unpaidBills)
        due += bill.dueAmount;
    if (count > 0) {
        const QString word = receivable ? (count == 1 ? "invoice" : "invoices") : (count == 1 ? "bill" : "bills");
        layout->addWidget(summaryCard(parent, QStringLiteral("unpaidSummary"),
                                      receivable ? QStringLiteral("Unpaid Invoices") : QStringLiteral("Unpaid Bills"), due,
                                      QStringLiteral("%1 %2 pending payment").arg(count).arg(word), QStringLiteral("!"), red));
    }
    layout->addWidget(heading((receivable ? QStringLiteral("Invoices Due (") : QStringLiteral("Bills Due ("))
                                  + QString::number(count) + QLatin1Char(')'),
                              parent, QStringLiteral("invoicesHeading")));
    if (count == 0)
        layout->addWidget(emptyCard(parent, receivable ? QStringList{"No unpaid invoices.", "All customer invoices are paid."}
                                                       : QStringList{"No unpaid bills.", "All purchase bills are paid."}));
    // This loop and the next rest on the same rule: the list that does not belong to the account
    // is empty and adds no cards.
    for (const Invoice &invoice : m_unpaidInvoices)
        layout->addWidget(_buildInvoiceCard(invoice, parent));
    for (const PurchaseBill &bill : m_unpaidBills)
        layout->addWidget(_buildBillCard(bill, parent));
}

void AccountLedgerDetailScreen::_addExpensesBlock(QVBoxLayout *layout, QWidget *parent)
{
    const int count = int(m_expenses.size());
    if (count > 0) {
        // The total was worked out in whole paise by _apply and is only shown here. The line under
        // it reads, for two expenses, "2 expenses from" followed by the account's label.
        layout->addWidget(summaryCard(parent, QStringLiteral("expenseSummary"), QStringLiteral("Total Expenses"), m_expenseTotal,
                                      QStringLiteral("%1 %2 from %3")
                                          .arg(count)
                                          .arg(count == 1 ? "expense" : "expenses")
                                          .arg(ExpenseService::accountLabel(m_accountType)),
                                      QStringLiteral("▥"), "expense"));
    }
    layout->addWidget(heading(QStringLiteral("Expenses (%1)").arg(count), parent, QStringLiteral("expensesHeading")));
    if (count == 0)
        layout->addWidget(emptyCard(parent, {"No expenses recorded yet.", "Use \"Expense\" to add a business expense."}));
    for (const Expense &expense : m_expenses)
        layout->addWidget(_buildExpenseCard(expense, parent));
}

void AccountLedgerDetailScreen::_addEntriesBlock(QVBoxLayout *layout, QWidget *parent)
{
    // Accounts with tabs get a sentence that explains what this section holds; for the others the
    // entries are the whole page and the sentence is left out.
    const bool businessAccount = isCashBank(m_accountType) || isDebtAccount(m_accountType);
    if (businessAccount)
        layout->addWidget(UiParts::muted(QStringLiteral("Manual adjustments and system-generated entries for this account."),
                                         parent));
    auto *filters = new QHBoxLayout;
    auto *selector = new QComboBox(parent);
    selector->setObjectName(QStringLiteral("periodSelector"));
    // The items are added in the order of LedgerText::periods(), and the two lines after the loop
    // use positions in that same list to go from period to item and back. Sorting or filtering the
    // items here alone would select the wrong period.
    for (LedgerText::Period period : LedgerText::periods())
        selector->addItem(LedgerText::periodLabel(period), int(period));
    selector->setCurrentIndex(int(LedgerText::periods().indexOf(m_filterOption)));
    // The activated signal comes only from a choice by the user, so setting the current index
    // above does not start a load. It is also sent when the same item is chosen again, which lets
    // a second choice of the custom period reopen the picker.
    connect(selector, &QComboBox::activated, this, [this](int index) { _choosePeriod(LedgerText::periods()[index]); });
    filters->addWidget(selector, 1);
    // The button for changing the dates is shown only while a custom range is in force; its
    // tooltip spells out the first and last day.
    if (m_filterOption == LedgerText::Period::Custom && m_customRange) {
        auto *chip = new QPushButton(QStringLiteral("📅"), parent);
        chip->setObjectName(QStringLiteral("customDateChip"));
        chip->setToolTip(QStringLiteral("%1 – %2").arg(m_customRange->start.toString("dd/MM/yyyy"),
                                                       m_customRange->end.toString("dd/MM/yyyy")));
        chip->setFixedSize(42, 38);
        IconButton::mark(chip);
        connect(chip, &QPushButton::clicked, this, [this] { _pickCustomDateRange(); });
        filters->addWidget(chip);
    }
    layout->addLayout(filters);
    layout->addWidget(heading(isDebtAccount(m_accountType) ? QStringLiteral("Transaction History") : QStringLiteral("Entries"),
                              parent, QStringLiteral("entriesHeading")));
    // The text speaks of the selected range because these entries are the one list the period
    // limits.
    if (m_entries.isEmpty())
        layout->addWidget(emptyCard(parent, {QStringLiteral("No entries found for selected range")}));
    for (const AccountLedgerEntry &entry : m_entries)
        layout->addWidget(_buildEntryCard(entry, parent));
}

QWidget *AccountLedgerDetailScreen::_buildEntryCard(const AccountLedgerEntry &entry, QWidget *parent)
{
    auto *card = new TapCard(QStringLiteral("entryCard"), parent);
    // An entry without an id gets an invalid QVariant, so it cannot be mistaken for an entry with
    // id 0.
    card->setProperty("entryId", entry.id ? QVariant(*entry.id) : QVariant());
    const QString source = LedgerText::source(entry.entrySource);
    // The look follows the source: an adjustment gets the opening look with its tone, a manual
    // entry keeps the plain card from the constructor, and anything else is drawn quiet.
    if (source == QLatin1String("adjustment"))
        card->in(AppStyle::LedgerOpeningCard, "opening");
    else if (source != QLatin1String("manual"))
        card->in(AppStyle::LedgerQuietCard);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);

    // The byte array has to stay in a named variable, because the pointer taken on the next line
    // points into it and is used again for the badge further down. Taking the pointer from a
    // temporary would leave it dangling.
    const QByteArray tone = LedgerText::badgeTone(entry.entrySource).toLatin1();
    const char *badgeTone = tone.constData();
    // The direction colours the amount only; the icon and the badge take their tone from the
    // entry's source.
    const bool in = entry.direction == LedgerDirection::in;
    auto *top = new QHBoxLayout;
    QLabel *icon = inked(UiParts::text(LedgerText::icon(entry.entrySource), card, 12, true), badgeTone, AppStyle::LedgerGlyph);
    icon->setFixedSize(34, 34);
    icon->setAlignment(Qt::AlignCenter);
    top->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel *amount = inkedText(LedgerText::signedAmount(entry), card, 12, true, in ? green : red);
    amount->setObjectName(QStringLiteral("entryAmount"));
    texts->addWidget(amount);
    QLabel *label = inkedText(LedgerText::entryTypeLabel(entry), card, 9, false, "brand");
    label->setObjectName(QStringLiteral("entryLabel"));
    texts->addWidget(label);
    top->addLayout(texts, 1);
    // Both actions address the entry by its id, so without one neither button appears, whatever
    // the two flags say.
    if (entry.id && (entry.canEditNote || entry.canDelete)) {
        if (entry.canEditNote) {
            QPushButton *edit = cardAction(QStringLiteral("✎"), QStringLiteral("editNoteButton"),
                                           QStringLiteral("Edit note"), card);
            // The handler keeps its own copy of the entry, since a reload replaces the list this
            // reference points into.
            connect(edit, &QPushButton::clicked, this, [this, entry] { _startEditEntryNote(entry); });
            top->addWidget(edit, 0, Qt::AlignTop);
        }
        if (entry.canDelete) {
            QPushButton *bin = cardAction(QStringLiteral("🗑"), QStringLiteral("deleteEntryButton"),
                                          QStringLiteral("Delete entry"), card);
            connect(bin, &QPushButton::clicked, this, [this, entry] { _deleteEntry(entry); });
            top->addWidget(bin, 0, Qt::AlignTop);
        }
    }
    column->addLayout(top);

    // The test for an id is needed: two unset optionals compare equal, so without it any entry
    // lacking an id but with an editable note would show the editor whenever no note is being
    // edited.
    if (entry.id && m_editingEntryId == entry.id && entry.canEditNote) {
        auto *editor = new QPlainTextEdit(m_noteInput, card);
        editor->setObjectName(QStringLiteral("noteEditor"));
        editor->setPlaceholderText(QStringLiteral("Update note"));
        // Room for three lines of text plus 24 pixels: with a line spacing of 16 the height is 16
        // * 3 + 24 = 72.
        editor->setFixedHeight(editor->fontMetrics().lineSpacing() * 3 + 24);
        // This signal carries no text, so the editor is asked for it. The copy in the member lets
        // the editor be rebuilt with the same words after a redraw, and it is what
        // _saveEditedEntryNote saves.
        connect(editor, &QPlainTextEdit::textChanged, this, [this, editor] { m_noteInput = editor->toPlainText(); });
        column->addWidget(editor);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), card);
        cancel->setObjectName(QStringLiteral("noteCancelButton"));
        AppStyle::mark(cancel, AppStyle::OutlinedButton);
        connect(cancel, &QPushButton::clicked, this, [this] { _cancelEditEntryNote(); });
        auto *save = new QPushButton(QStringLiteral("Save"), card);
        save->setObjectName(QStringLiteral("noteSaveButton"));
        AppStyle::mark(save, AppStyle::LedgerNoteSave);
        connect(save, &QPushButton::clicked, this, [this, entry] { _saveEditedEntryNote(entry); });
        buttons->addWidget(cancel);
        buttons->addWidget(save);
        column->addLayout(buttons);
    } else {
        // A note made only of spaces counts as empty and shows a dash; any other note is shown as
        // stored, with its outer spaces.
        QLabel *note = UiParts::text(entry.note.trimmed().isEmpty() ? QStringLiteral("—") : entry.note, card, 10);
        note->setObjectName(QStringLiteral("entryNote"));
        column->addWidget(note);
    }
    auto *badgeRow = new QHBoxLayout;
    badgeRow->addWidget(pill(LedgerText::badge(entry), badgeTone, card, QStringLiteral("entryBadge")));
    badgeRow->addStretch();
    column->addLayout(badgeRow);
    // The running balance comes with the entry and is not computed here, so it does not depend on
    // which period is shown.
    QLabel *balance = UiParts::text(QStringLiteral("Balance: ") + CurrencyFormat::format(entry.runningBalance), card, 9, true);
    balance->setObjectName(QStringLiteral("entryBalance"));
    column->addWidget(balance);
    QLabel *time = UiParts::muted(LedgerText::dateTime(entry.createdAt), card);
    time->setObjectName(QStringLiteral("entryTime"));
    column->addWidget(time);
    return card;
}

QWidget *AccountLedgerDetailScreen::_buildUdharCard(const UdharEntry &loan, bool settled, QWidget *parent)
{
    const bool receivable = m_accountType == AccountType::receivable;
    // Settled wins over the side of the account: a settled loan is green on both, an open one
    // takes the lending tone on receivable and the bank tone on liability. Edge, avatar, balance
    // and pill share the choice.
    const char *color = settled ? green : receivable ? brown : blue;
    // The tap handler holds a copy of the loan, so it stays valid when a reload replaces the
    // lists.
    auto *card = (new TapCard(QStringLiteral("loanCard"), parent, [this, loan] { _openUdharDetail(loan); }))
                     ->in(AppStyle::LedgerLoanCard, color);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    const QString initial = loan.personName.isEmpty() ? QString() : loan.personName.left(1).toUpper();
    QLabel *avatar = inked(UiParts::text(initial, card, 12, true), color, AppStyle::LedgerAvatar);
    avatar->setFixedSize(38, 38);
    avatar->setAlignment(Qt::AlignCenter);
    row->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    QLabel *name = UiParts::text(loan.personName, card, 11, true);
    name->setObjectName(QStringLiteral("loanName"));
    texts->addWidget(name);
    // The same two figures serve both sides: totalGiven is read as lent or borrowed, totalReceived
    // as received or repaid.
    const QString line = receivable ? QStringLiteral("Lent: %1  •  Received: %2") : QStringLiteral("Borrowed: %1  •  Repaid: %2");
    QLabel *figures = UiParts::muted(line.arg(CurrencyFormat::format(loan.totalGiven), CurrencyFormat::format(loan.totalReceived)), card);
    figures->setObjectName(QStringLiteral("loanLine"));
    texts->addWidget(figures);
    row->addLayout(texts, 1);
    auto *right = new QVBoxLayout;
    QLabel *balance = inkedText(CurrencyFormat::format(loan.balance), card, 11, true, color);
    balance->setObjectName(QStringLiteral("loanBalance"));
    right->addWidget(balance, 0, Qt::AlignRight);
    right->addWidget(pill(settled ? QStringLiteral("Settled") : QStringLiteral("Open"), color, card, QStringLiteral("loanBadge")),
                     0, Qt::AlignRight);
    row->addLayout(right);
    row->addWidget(inkedText(QStringLiteral("›"), card, 14, false, "muted"));
    return card;
}

namespace {
// An unpaid invoice or bill; a tap opens its detail, where there is one to open.
QWidget *documentCard(QWidget *parent, const QString &name, const QString &party, const QString &number, double total,
                      double due, const QString &unavailable, std::function<void()> onTap = {})
{
    // An empty function makes a card that opens nothing, as TapCard does for its default.
    auto *card = new TapCard(name, parent, std::move(onTap));
    if (!unavailable.isEmpty())
        card->setToolTip(unavailable);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    auto *texts = new QVBoxLayout;
    QLabel *who = UiParts::text(party, card, 11, true);
    // The labels are named after the card, so "billCard" gives "billCardParty", "billCardLine" and
    // "billCardDue".
    who->setObjectName(name + QStringLiteral("Party"));
    texts->addWidget(who);
    QLabel *line = UiParts::muted(QStringLiteral("#") + number + QStringLiteral("  •  Total: ") + CurrencyFormat::format(total), card);
    line->setObjectName(name + QStringLiteral("Line"));
    texts->addWidget(line);
    row->addLayout(texts, 1);
    auto *right = new QVBoxLayout;
    QLabel *dueLabel = inkedText(CurrencyFormat::format(due), card, 11, true, red);
    dueLabel->setObjectName(name + QStringLiteral("Due"));
    right->addWidget(dueLabel, 0, Qt::AlignRight);
    right->addWidget(pill(QStringLiteral("Due"), red, card), 0, Qt::AlignRight);
    row->addLayout(right);
    return card;
}
} // namespace

QWidget *AccountLedgerDetailScreen::_buildInvoiceCard(const Invoice &invoice, QWidget *parent)
{
    return documentCard(parent, QStringLiteral("invoiceCard"),
                        invoice.customerName.isEmpty() ? QStringLiteral("Walk-in Customer") : invoice.customerName,
                        invoice.invoiceNumber, invoice.grandTotal, invoice.dueAmount, QString(),
                        [this, id = invoice.id] {
                            // The id is looked at when the card is tapped; for an invoice without
                            // one the tap does nothing.
                            if (id)
                                _openInvoiceDetail(*id);
                        });
}

QWidget *AccountLedgerDetailScreen::_buildBillCard(const PurchaseBill &bill, QWidget *parent)
{
    // Here the id is checked while the card is built: a bill without one gets an empty function,
    // so its id is never read when it is unset.
    return documentCard(parent, QStringLiteral("billCard"),
                        bill.supplierNameSnapshot.isEmpty() ? QStringLiteral("Unknown Supplier") : bill.supplierNameSnapshot,
                        bill.billNumber, bill.grandTotal, bill.dueAmount, QString(),
                        bill.id ? std::function<void()>([this, id = *bill.id] { _openBillDetail(id); }) : std::function<void()>());
}

QWidget *AccountLedgerDetailScreen::_buildExpenseCard(const Expense &expense, QWidget *parent)
{
    auto *card = new TapCard(QStringLiteral("expenseCard"), parent);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    auto *texts = new QVBoxLayout;
    QLabel *category = UiParts::text(expense.category, card, 11, true);
    category->setObjectName(QStringLiteral("expenseCategory"));
    texts->addWidget(category);
    if (!expense.note.isEmpty()) {
        QLabel *note = UiParts::muted(expense.note, card);
        note->setObjectName(QStringLiteral("expenseNote"));
        // Caps the note at two lines of text plus 4 pixels, for example 15 * 2 + 4 = 34, so that a
        // long note cannot make the card tall.
        note->setMaximumHeight(note->fontMetrics().lineSpacing() * 2 + 4);
        texts->addWidget(note);
    }
    auto *meta = new QHBoxLayout;
    meta->addWidget(pill(ExpenseService::accountLabel(expense.sourceAccount), "brand", card));
    meta->addWidget(UiParts::muted(LedgerText::dateTime(expense.createdAt), card));
    meta->addStretch();
    texts->addLayout(meta);
    row->addLayout(texts, 1);
    auto *right = new QVBoxLayout;
    // Shows the total paid, the same figure _apply adds up, so the cards and the summary above
    // them agree.
    QLabel *paid = inkedText(QStringLiteral("− ") + CurrencyFormat::format(expense.totalPaid), card, 11, true, red);
    paid->setObjectName(QStringLiteral("expenseAmount"));
    right->addWidget(paid, 0, Qt::AlignRight);
    // Deleting goes by id, so an expense without one has no delete button.
    if (expense.id) {
        QPushButton *bin = cardAction(QStringLiteral("🗑"), QStringLiteral("deleteExpenseButton"),
                                      QStringLiteral("Delete expense"), card);
        connect(bin, &QPushButton::clicked, this, [this, expense] { _deleteExpense(expense); });
        right->addWidget(bin, 0, Qt::AlignRight);
    }
    row->addLayout(right);
    return card;
}

// ---- period -----------------------------------------------------------------------------------

QCoro::Task<void> AccountLedgerDetailScreen::_choosePeriod(LedgerText::Period period)
{
    // The filter is left as it was here. The picker sets it once dates have been chosen, so
    // cancelling keeps the period that was in force.
    if (period == LedgerText::Period::Custom) {
        co_await _pickCustomDateRange();
        co_return;
    }
    // Must be set before the load, because the query's reader works out its window from this
    // member.
    m_filterOption = period;
    co_await _loadData();
}

QCoro::Task<void> AccountLedgerDetailScreen::_pickCustomDateRange()
{
    const DateRange days = LedgerText::pickableDays(QDateTime::currentDateTimeUtc());
    // The current range is copied into the request, so the picker can start from the dates chosen
    // last, or from none on first use.
    auto loading = m_runner->load([this, days, current = m_customRange] { return DateRangePicker::pick(this, days.start, days.end, current); },
                                  [this](std::optional<DateRange> picked) {
                                      if (!picked) {
                                          _redraw(); // the selector shows the period still in force
                                          return;
                                      }
                                      // Option and range are set together, before the load. The
                                      // option alone would ask for a custom period with no dates,
                                      // or with the old ones.
                                      m_filterOption = LedgerText::Period::Custom;
                                      m_customRange = picked;
                                      _loadData();
                                  });
    co_await std::move(loading);
}

// ---- opening balance --------------------------------------------------------------------------

void AccountLedgerDetailScreen::_toggleOpeningBalanceEditor()
{
    // Runs on opening and on closing alike, so the editor starts from the stored amount and a
    // cancelled entry leaves nothing behind. An account without an opening entry starts from 0.
    m_openingBalanceInput = LedgerText::editableAmount(m_openingAmount.value_or(0));
    m_showOpeningEditor = !m_showOpeningEditor;
    _redraw();
}

QCoro::Task<void> AccountLedgerDetailScreen::_saveOpeningBalance()
{
    // The text is read before the action starts, so later typing cannot change the amount being
    // saved.
    const std::optional<double> amount = LedgerText::typedAmount(m_openingBalanceInput);
    auto running = m_runner->run(
        [type = m_accountType, amount]() -> QCoro::Task<QString> {
            // The check sits inside the action, so a bad amount travels to the runner as an
            // exception in the same way as a failure of the service. Text that is not a number
            // arrives as an unset amount; 0 is accepted.
            if (!amount || *amount < 0)
                throw AppException(QStringLiteral("Please enter a valid amount"));
            co_await AccountsLedgerService::setOpeningBalance(type, *amount);
            co_return QStringLiteral("Opening balance saved successfully");
        },
        [this] { m_showOpeningEditor = false; });
    co_await std::move(running);
}

// ---- actions ----------------------------------------------------------------------------------

QCoro::Task<void> AccountLedgerDetailScreen::_openEntryDialog(QString direction)
{
    const QString title = direction == LedgerDirection::in ? QStringLiteral("Add Entry") : QStringLiteral("Reduce Entry");
    const QString accountTitle = AccountsLedgerService::accountTitle(m_accountType);
    // The first function asks and the second runs with the answer; a dialog that gives no answer
    // leaves nothing to save. The second one captures the account type by value and not the
    // screen. Captures of a coroutine lambda live in the lambda object, so the runner has to keep
    // that object until the task has ended.
    auto running = m_runner->askThenRun(
        [this, title, accountTitle, direction] { return AccountEntryDialog::open(this, title, accountTitle, direction); },
        [type = m_accountType](AccountEntryResult entry) -> QCoro::Task<QString> {
            // The direction saved is the one in the dialog's answer; the one passed in only sets
            // the dialog up.
            co_await AccountsLedgerService::createManualEntry(type, entry.direction, entry.amount, entry.note);
            co_return QStringLiteral("Ledger entry created successfully");
        });
    co_await std::move(running);
}

QCoro::Task<void> AccountLedgerDetailScreen::_openTransferDialog()
{
    // Only a starting choice: a transfer begins from the account on the page, while the accounts
    // actually used come from the dialog's answer.
    const QString initial = m_accountType == AccountType::cash ? QStringLiteral("cash_to_bank") : QStringLiteral("bank_to_cash");
    auto running = m_runner->askThenRun([this, initial] { return TransferDialog::open(this, initial); },
                                        [](TransferResult transfer) -> QCoro::Task<QString> {
                                            co_await AccountsLedgerService::transferBetweenAccounts(
                                                transfer.fromAccount, transfer.toAccount, transfer.amount, transfer.note);
                                            // The message names the receiving account by its
                                            // title, taken from the answer, so it is right even
                                            // when the dialog's direction differs from the
                                            // starting one.
                                            co_return CurrencyFormat::format(transfer.amount) + QStringLiteral(" transferred to ")
                                                + AccountsLedgerService::accountTitle(transfer.toAccount);
                                        });
    co_await std::move(running);
}

QCoro::Task<void> AccountLedgerDetailScreen::_openUdharDialog(UdharDialog::Mode mode)
{
    // Worked out once and copied into the action, which then uses it both to choose the service
    // call and to word the message.
    const bool give = mode == UdharDialog::Mode::Give;
    auto running = m_runner->askThenRun([this, mode] { return UdharDialog::open(this, mode); },
                                        [give](UdharDialogResult loan) -> QCoro::Task<QString> {
                                            // Both calls take the same four values; they differ
                                            // only in which side the loan is recorded on.
                                            if (give)
                                                co_await UdharService::giveUdhar(loan.personName, loan.amount, loan.account, loan.note);
                                            else
                                                co_await UdharService::takeUdhar(loan.personName, loan.amount, loan.account, loan.note);
                                            co_return CurrencyFormat::format(loan.amount)
                                                + (give ? QStringLiteral(" lent to ") : QStringLiteral(" borrowed from "))
                                                + loan.personName;
                                        });
    co_await std::move(running);
}

QCoro::Task<void> AccountLedgerDetailScreen::_openExpenseDialog()
{
    // Busy while the expense screen is open; a saved expense reloads the account, whose failure
    // shows on the screen's own failure panel.
    auto running = m_runner->askThenRun(
        [type = m_accountType]() -> QCoro::Task<std::optional<bool>> {
            // The expense screen answers with a QVariant when it closes. The type is checked as
            // well as the value, because toBool would also turn a non-zero number into true. Any
            // other answer means nothing was saved, so no action follows.
            const QVariant saved = co_await Navigator::push(new AddExpenseScreen(type));
            if (saved.typeId() == QMetaType::Bool && saved.toBool())
                co_return true;
            co_return std::nullopt;
        },
        [](bool) -> QCoro::Task<QString> { co_return QString(); });
    co_await std::move(running);
}

QCoro::Task<void> AccountLedgerDetailScreen::_openThenReload(QWidget *screen)
{
    // The account is read again whatever the opened screen answers, since a payment or a deletion
    // there can change the balance and the lists here. The answer itself is ignored.
    auto loading = m_runner->load([screen] { return Navigator::push(screen); }, [this](const QVariant &) { _loadData(); });
    co_await std::move(loading);
}

QCoro::Task<void> AccountLedgerDetailScreen::_openBillDetail(qint64 billId)
{
    co_await _openThenReload(new PurchaseBillDetailScreen(billId));
}

QCoro::Task<void> AccountLedgerDetailScreen::_openUdharDetail(UdharEntry loan)
{
    // The loan is taken by value, so the card that was tapped may disappear while the detail
    // screen is open.
    co_await _openThenReload(new UdharDetailScreen(loan));
}

QCoro::Task<void> AccountLedgerDetailScreen::_openInvoiceDetail(qint64 invoiceId)
{
    co_await _openThenReload(new InvoiceDetailScreen(invoiceId, false));
}

// ---- notes and deletions ----------------------------------------------------------------------

void AccountLedgerDetailScreen::_startEditEntryNote(const AccountLedgerEntry &entry)
{
    // Repeats the conditions under which _buildEntryCard shows the editor; starting without them
    // would set an id for which no editor appears.
    if (!entry.id || !entry.canEditNote)
        return;
    // The redraw builds the editor from this member, so it has to be filled first. There is one
    // text and one id for the whole page, so starting on a second entry drops the unsaved note of
    // the first.
    m_noteInput = entry.note;
    m_editingEntryId = entry.id;
    _redraw();
}

void AccountLedgerDetailScreen::_cancelEditEntryNote()
{
    // Text and id are cleared together, so that the next redraw shows the stored note again.
    m_noteInput.clear();
    m_editingEntryId.reset();
    _redraw();
}

QCoro::Task<void> AccountLedgerDetailScreen::_saveEditedEntryNote(AccountLedgerEntry entry)
{
    if (!entry.id)
        co_return;
    // Id and trimmed text are copied when the action is made, so further typing does not alter
    // what is saved. An empty note is allowed and later shows as a dash. The last function ends
    // the editing by clearing the same two members as a cancel.
    auto running = m_runner->run(
        [id = *entry.id, note = m_noteInput.trimmed()]() -> QCoro::Task<QString> {
            co_await AccountsLedgerService::updateEntryNote(id, note);
            co_return QStringLiteral("Note updated successfully");
        },
        [this] {
            m_noteInput.clear();
            m_editingEntryId.reset();
        });
    co_await std::move(running);
}

namespace {
// A confirmation as the runner asks it: an answer only when the user agreed.
QCoro::Task<std::optional<bool>> agreed(QWidget *context, QString title, QString text)
{
    // Title and text are parameters by value and this label is a local, so all three stay valid in
    // the coroutine while the dialog waits for an answer.
    const QString confirm = QStringLiteral("Delete");
    const bool yes = co_await ConfirmDialog::ask(context, title, text, confirm);
    // A refusal has to become an empty optional. An optional holding false would still count as an
    // answer, and the deletion would go ahead.
    if (yes)
        co_return true;
    co_return std::nullopt;
}
} // namespace

QCoro::Task<void> AccountLedgerDetailScreen::_deleteEntry(AccountLedgerEntry entry)
{
    // The same conditions that decide whether the delete button is shown; they also make it valid
    // to read the id below.
    if (!entry.id || !entry.canDelete)
        co_return;
    auto running = m_runner->askThenRun(
        [this] {
            return agreed(this, QStringLiteral("Delete entry?"),
                          QStringLiteral("This manual entry will be deleted and running balances will be recalculated."));
        },
        [id = *entry.id](bool) -> QCoro::Task<QString> {
            // The answer passed in is ignored, since agreed hands over a value only for a yes.
            co_await AccountsLedgerService::deleteManualEntry(id);
            co_return QStringLiteral("Entry deleted successfully");
        });
    co_await std::move(running);
}

QCoro::Task<void> AccountLedgerDetailScreen::_deleteExpense(Expense expense)
{
    if (!expense.id)
        co_return;
    // Quotes the total paid, the figure shown on the card, and names the account recorded in the
    // expense itself. The text is composed before the question, so the message describes the
    // expense as it was when its button was pressed.
    const QString text = QStringLiteral("This will reverse the ") + CurrencyFormat::format(expense.totalPaid)
                         + QStringLiteral(" deduction and add it back to ")
                         + ExpenseService::accountLabel(expense.sourceAccount) + QLatin1Char('.');
    auto running = m_runner->askThenRun([this, text] { return agreed(this, QStringLiteral("Delete expense?"), text); },
                                        [id = *expense.id](bool) -> QCoro::Task<QString> {
                                            // Only the id is captured, which the check at the top
                                            // has shown to be set.
                                            co_await ExpenseService::deleteExpense(id);
                                            co_return QStringLiteral("Expense deleted successfully");
                                        });
    co_await std::move(running);
}
