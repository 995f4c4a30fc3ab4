#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// The categories offered for an expense, in their order; the label itself is stored.
namespace ExpenseCategory {
const QStringList &all();
inline const QString other = QStringLiteral("Other");
} // namespace ExpenseCategory

namespace ExpenseType {
inline const QString gst = QStringLiteral("gst_expense");
inline const QString nonGst = QStringLiteral("non_gst_expense");
} // namespace ExpenseType

namespace ExpenseAmountType {
inline const QString exclusive = QStringLiteral("tax_exclusive");
inline const QString inclusive = QStringLiteral("tax_inclusive");
} // namespace ExpenseAmountType

// Money paid out of cash or the bank for a running cost, a row of "expenses". "amount" is what
// counts in profit and loss; "total_paid" what left the account.
struct Expense {
    std::optional<qint64> id;
    QString category;
    double amount = 0;
    QString expenseType = ExpenseType::nonGst;
    double taxAmount = 0;
    double inputTaxCreditAmount = 0;
    double blockedTaxAmount = 0;
    double totalPaid = 0;
    QString sourceAccount;
    QString note;
    QString createdAt;

    // TypeError when a number or id has the wrong kind, or a text field holds no text.
    static Expense fromMap(const QJsonObject &map);

    bool operator==(const Expense &) const = default;
};
