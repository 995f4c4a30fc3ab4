#pragma once

#include "models/AccountLedger.h"
#include "models/Expense.h"
#include "models/Invoice.h"
#include "models/PurchaseBill.h"
#include "models/Udhar.h"
#include "screens/ledger/LedgerSheets.h"
#include "screens/ledger/LedgerText.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

class ActionRunner;
template <typename Rows>
class LiveQuery;
class QVBoxLayout;

// One account of the ledger: its balance and one-time opening balance, the actions that change
// it, and by its kind the credit-book loans and unpaid invoices or bills (receivable,
// liability), the expenses paid from it (cash, bank) and its entries over a chosen period.
// Every change goes to the backend and is followed by a reload of the whole screen.
class AccountLedgerDetailScreen : public QWidget {
    Q_OBJECT
public:
    enum class DebtSection { Debt, Invoices, Other };
    enum class CashBankSection { Expenses, Other };

    explicit AccountLedgerDetailScreen(QString accountType, QWidget *parent = nullptr);

    // The kinds of account, from the type alone.
    static bool isCashBank(const QString &type);
    static bool isDebtAccount(const QString &type);
    static bool isInputTaxCreditAccount(const QString &type);
    static bool isOutputTaxLiabilityAccount(const QString &type);
    // Whether the opening-balance button and editor are offered (the GST accounts take their
    // opening amounts on the tax screens).
    static bool offersOpeningBalance(const QString &type);
    // The action buttons shown, in order ("Add", "Reduce", "Transfer to Bank", ...).
    static QStringList actionLabels(const QString &type);

    // Loads everything and applies it in one step; answers the failure's text, none on success.
    // Only the latest of overlapping loads applies.
    QCoro::Task<std::optional<QString>> _loadData();
    std::optional<TimeWindow> _resolvedDateRange() const;

    const QString &accountType() const { return m_accountType; }
    bool isLoading() const;
    bool isBusy() const;
    const QList<AccountLedgerEntry> &entries() const { return m_entries; }
    LedgerText::Period filterOption() const { return m_filterOption; }
    int loadsStarted() const;
    int loadsFinished() const;

    // What the period selector does when an option is chosen.
    QCoro::Task<void> _choosePeriod(LedgerText::Period period);
    void _selectDebtSection(DebtSection section);
    void _selectCashBankSection(CashBankSection section);

private:
    struct Snapshot;
    // Reads the account without touching the screen.
    static QCoro::Task<Snapshot> _read(QString type, std::optional<TimeWindow> period);
    // Applies a load's snapshot unless a later load has started since.
    void _apply(const Snapshot &read);
    bool _showOtherSection() const;
    double _totalOutstanding() const;
    void _redraw();
    QWidget *_buildBalanceCard(QWidget *parent);
    QWidget *_buildEntryCard(const AccountLedgerEntry &entry, QWidget *parent);
    QWidget *_buildUdharCard(const UdharEntry &loan, bool settled, QWidget *parent);
    QWidget *_buildInvoiceCard(const Invoice &invoice, QWidget *parent);
    QWidget *_buildBillCard(const PurchaseBill &bill, QWidget *parent);
    QWidget *_buildExpenseCard(const Expense &expense, QWidget *parent);
    void _addTabs(QVBoxLayout *layout, QWidget *parent);
    void _addDebtBlock(QVBoxLayout *layout, QWidget *parent);
    void _addInvoicesBlock(QVBoxLayout *layout, QWidget *parent);
    void _addExpensesBlock(QVBoxLayout *layout, QWidget *parent);
    void _addEntriesBlock(QVBoxLayout *layout, QWidget *parent);

    QCoro::Task<void> _pickCustomDateRange();
    void _toggleOpeningBalanceEditor();
    QCoro::Task<void> _saveOpeningBalance();
    QCoro::Task<void> _openEntryDialog(QString direction);
    QCoro::Task<void> _openTransferDialog();
    QCoro::Task<void> _openUdharDialog(UdharDialog::Mode mode);
    QCoro::Task<void> _openExpenseDialog();
    QCoro::Task<void> _openBillDetail(qint64 billId);
    QCoro::Task<void> _openUdharDetail(UdharEntry loan);
    // The invoice's detail; the ledger reads again when it closes.
    QCoro::Task<void> _openInvoiceDetail(qint64 invoiceId);
    void _startEditEntryNote(const AccountLedgerEntry &entry);
    void _cancelEditEntryNote();
    QCoro::Task<void> _saveEditedEntryNote(AccountLedgerEntry entry);
    QCoro::Task<void> _deleteEntry(AccountLedgerEntry entry);
    QCoro::Task<void> _deleteExpense(Expense expense);
    // Opens `screen` on top; the account reads again when it closes.
    QCoro::Task<void> _openThenReload(QWidget *screen);

    QString m_accountType;
    // What the account holds for the chosen period; loads overlap (a period change while one
    // runs): only the latest applies.
    LiveQuery<Snapshot> *m_snapshot = nullptr;
    std::optional<AccountBalance> m_balance;
    QList<AccountLedgerEntry> m_entries;
    LedgerText::Period m_filterOption = LedgerText::Period::Last30Days;
    std::optional<DateRange> m_customRange;
    // The opening entry's amount; none before the opening balance is set.
    std::optional<double> m_openingAmount;
    bool m_showOpeningEditor = false;
    QString m_openingBalanceInput;
    std::optional<qint64> m_editingEntryId;
    QString m_noteInput;
    DebtSection m_debtSection = DebtSection::Debt;
    CashBankSection m_cashBankSection = CashBankSection::Expenses;
    QList<Expense> m_expenses;
    double m_expenseTotal = 0;
    QList<UdharEntry> m_openUdharEntries;
    QList<UdharEntry> m_settledUdharEntries;
    bool m_showSettled = false;
    QList<Invoice> m_unpaidInvoices;
    QList<PurchaseBill> m_unpaidBills;

    ActionRunner *m_runner;
    QVBoxLayout *m_body;
};
