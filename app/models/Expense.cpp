/*
 * Supplies the expense category labels and reads an expense row into its record.
 */
#include "Expense.h"

#include "models/RowRead.h"

const QStringList &ExpenseCategory::all()
{
    // Built on the first call and shared by reference afterwards. As the label itself is stored,
    // rewording an entry leaves saved expenses carrying the old text.
    static const QStringList categories{
        QStringLiteral("Rent"),          QStringLiteral("Salary & Wages"), QStringLiteral("Utilities"),
        QStringLiteral("Transport"),     QStringLiteral("Office Supplies"), QStringLiteral("Marketing"),
        QStringLiteral("Food & Meals"),  QStringLiteral("Maintenance"),    QStringLiteral("Insurance"),
        QStringLiteral("Other"),
    };
    return categories;
}

Expense Expense::fromMap(const QJsonObject &map)
{
    using namespace RowRead;
    Expense expense;
    expense.id = RowRead::optionalInteger(map, QStringLiteral("id"));
    expense.category = strictText(map, QStringLiteral("category"));
    expense.amount = number(map, QStringLiteral("amount"));
    expense.expenseType = text(map, QStringLiteral("expense_type"), ExpenseType::nonGst);
    expense.taxAmount = number(map, QStringLiteral("tax_amount"));
    expense.inputTaxCreditAmount = number(map, QStringLiteral("input_tax_credit_amount"));
    expense.blockedTaxAmount = number(map, QStringLiteral("blocked_tax_amount"));
    // Needs amount to be read already, as that is the fallback: a row with amount 500, tax_amount
    // 90 and no total_paid gives 500, not 590.
    expense.totalPaid = number(map, QStringLiteral("total_paid"), expense.amount);
    expense.sourceAccount = strictText(map, QStringLiteral("source_account"));
    expense.note = strictText(map, QStringLiteral("note"));
    expense.createdAt = strictText(map, QStringLiteral("created_at"));
    return expense;
}
