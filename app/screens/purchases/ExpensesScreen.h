#pragma once

#include "models/Expense.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

class ActionRunner;
class GuardedAsyncButton;
template <typename Rows>
class LiveQuery;
class QVBoxLayout;

// The "Expenses" section: the four totals of the business's expenses (at most the 500 newest),
// the list newest first with delete, and the way to add one. Reloads after its own changes and
// on "Refresh".
class ExpensesScreen : public QWidget {
    Q_OBJECT
public:
    explicit ExpensesScreen(QWidget *parent = nullptr);

    struct Totals {
        double profitAndLoss = 0;
        double totalPaid = 0;
        double inputCredit = 0;
        double blockedTax = 0;
        bool operator==(const Totals &) const = default;
    };
    static Totals totalsOf(const QList<Expense> &expenses);
    // The creation instant in the device's time zone as dd/MM/yyyy; empty when it does not parse.
    static QString _dateLabel(const QString &createdAt);

    bool isLoading() const;
    const QList<Expense> &expenses() const;
    GuardedAsyncButton *addButton() const { return m_addButton; }

    QCoro::Task<void> _loadExpenses();
    QCoro::Task<void> _openAddExpense();
    QCoro::Task<void> _deleteExpense(Expense expense);

private:
    // Reads the list again, then says `text`.
    QCoro::Task<void> _sayAfterReload(QString text);
    void _redraw();
    QWidget *_row(QWidget *parent, const Expense &expense);

    LiveQuery<QList<Expense>> *m_expenses = nullptr;
    ActionRunner *m_runner = nullptr;
    QVBoxLayout *m_body = nullptr;
    GuardedAsyncButton *m_addButton = nullptr;
};
