#pragma once

#include "models/Expense.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The only way the application reads and writes expenses. The list is of the active business
// only (empty without one); the two writes are database functions that work out the amounts
// and post what was paid and the credit claimed, or refuse and change nothing.
class ExpenseService {
public:
    static inline const int listLimit = 500;

    // Newest first, at most 500, of `sourceAccount` ("cash" or "bank") when given. A failed read
    // is sent once more; a second failure passes on.
    static QCoro::Task<QList<Expense>> getExpenses(std::optional<QString> sourceAccount = std::nullopt);
    // What create_expense is sent for these figures.
    static QJsonObject createParams(const QString &category, double amount, const QString &sourceAccount,
                                    const QString &note, const QString &expenseType, const QString &amountType,
                                    double taxRate, bool claimItc);
    // `attemptId` (SaveAttempt) names the attempt: sent again with it, the expense the first send
    // recorded stands and no second one is recorded.
    static QCoro::Task<void> createExpense(QString category, double amount, QString sourceAccount, QString note,
                                           QString expenseType, QString amountType, double taxRate, bool claimItc,
                                           QString attemptId = {});
    static QCoro::Task<void> deleteExpense(qint64 expenseId);

    // "Bank" for "bank", else "Cash".
    static QString accountLabel(const QString &account);
    // "GST Expense" for "gst_expense", else "Non-GST Expense".
    static QString typeLabel(const QString &type);
};

// What an expense will cost, as the add-expense screen shows it before saving (and as the
// backend stores it): base, GST, what is paid and what counts in profit and loss, to the paisa.
struct ExpensePreview {
    double base = 0;
    double gst = 0;
    double totalPaid = 0;
    double profitAndLoss = 0;

    static ExpensePreview of(const QString &expenseType, const QString &amountType, double amount, double rate,
                             bool claimItc);
    bool operator==(const ExpensePreview &) const = default;
};
