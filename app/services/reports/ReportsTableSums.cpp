#include "ReportsTableSums.h"

#include "ReportPeriod.h"
#include "models/RowRead.h"
#include "services/core/PagedRead.h"
#include "services/core/BusinessGateway.h"

#include <QHash>
#include <QJsonArray>
#include <QStringList>
#include <algorithm>

namespace {

const QString createdAt = QStringLiteral("created_at");

// A missing or null number reads as 0; anything else that is not a number fails the build.
double amountOf(const QJsonValue &row, const QString &key)
{
    return RowRead::number(row.toObject(), key);
}

QString textOf(const QJsonValue &row, const QString &key, const QString &fallback)
{
    return RowRead::text(row.toObject(), key, fallback);
}

// Every row of the business in `table`, only `columns`. Ordered by id so that pages never
// overlap.
QueryBuilder rowsOf(const QString &table, const QString &columns)
{
    QueryBuilder query = BusinessGateway::from(table);
    query.select(columns).order(QStringLiteral("id"));
    return query;
}

QueryBuilder periodRowsOf(const QString &table, const QString &columns, const QDateTime &start, const QDateTime &end)
{
    QueryBuilder query = rowsOf(table, columns);
    query.gte(createdAt, ReportPeriods::startText(start)).lte(createdAt, ReportPeriods::endText(end));
    return query;
}

// The first balance row of `accountType`; 0 without one or without a readable balance.
double balanceOf(const QJsonArray &rows, const QString &accountType)
{
    for (const QJsonValue &row : rows) {
        if (textOf(row, QStringLiteral("account_type"), {}) != accountType)
            continue;
        const QJsonValue balance = row.toObject().value(QStringLiteral("balance"));
        return balance.isDouble() ? balance.toDouble() : 0;
    }
    return 0;
}

double balancesOf(const QJsonArray &rows, const QStringList &accountTypes)
{
    double sum = 0;
    for (const QString &type : accountTypes)
        sum += balanceOf(rows, type);
    return sum;
}

struct OpenDues {
    double due = 0;
    qint64 count = 0;
};

OpenDues openDuesOf(const QJsonArray &rows)
{
    OpenDues open;
    for (const QJsonValue &row : rows) {
        const QString status = textOf(row, QStringLiteral("payment_status"), {});
        if (status != QLatin1String("unpaid") && status != QLatin1String("partial"))
            continue;
        open.due += amountOf(row, QStringLiteral("due_amount"));
        ++open.count;
    }
    return open;
}

} // namespace

QCoro::Task<QJsonObject> ReportsTableSums::snapshotMap()
{
    const QString dueColumns = QStringLiteral("payment_status,due_amount");
    const QueryBuilder balancesQuery =
        rowsOf(QStringLiteral("account_balances"), QStringLiteral("account_type,balance"));
    const QueryBuilder invoicesQuery = rowsOf(QStringLiteral("invoices"), dueColumns);
    const QueryBuilder billsQuery = rowsOf(QStringLiteral("purchase_bills"), dueColumns);
    // Started together, awaited one by one.
    auto balancesTask = PagedRead::all(balancesQuery);
    auto invoicesTask = PagedRead::all(invoicesQuery);
    auto billsTask = PagedRead::all(billsQuery);
    const QJsonArray balances = co_await std::move(balancesTask);
    const QJsonArray invoices = co_await std::move(invoicesTask);
    const QJsonArray bills = co_await std::move(billsTask);

    const OpenDues receivable = openDuesOf(invoices);
    const OpenDues liability = openDuesOf(bills);
    QJsonObject map;
    map.insert(QStringLiteral("cash"), balanceOf(balances, QStringLiteral("cash")));
    map.insert(QStringLiteral("bank"), balanceOf(balances, QStringLiteral("bank")));
    map.insert(QStringLiteral("input_tax_credit"),
               balancesOf(balances, {QStringLiteral("input_cgst_credit"), QStringLiteral("input_sgst_credit"),
                                     QStringLiteral("input_igst_credit"), QStringLiteral("input_vat_credit")}));
    map.insert(QStringLiteral("output_tax_payable"),
               balancesOf(balances, {QStringLiteral("output_cgst_payable"), QStringLiteral("output_sgst_payable"),
                                     QStringLiteral("output_igst_payable"), QStringLiteral("output_vat_payable")}));
    map.insert(QStringLiteral("receivable"), receivable.due);
    map.insert(QStringLiteral("unpaid_invoices_count"), receivable.count);
    map.insert(QStringLiteral("liability"), liability.due);
    map.insert(QStringLiteral("unpaid_purchase_bills_count"), liability.count);
    co_return map;
}

QCoro::Task<QJsonObject> ReportsTableSums::profitLossMap(QDateTime start, QDateTime end)
{
    // The invoices' cost is a figure column, read only through the view that answers it (as
    // none where figures are hidden).
    const QueryBuilder invoicesQuery = periodRowsOf(
        QStringLiteral("invoices_with_figures"), QStringLiteral("subtotal,tax_amount,total_cost,grand_total,invoice_type"),
        start, end);
    const QueryBuilder billsQuery = periodRowsOf(
        QStringLiteral("purchase_bills"),
        QStringLiteral("purchase_bill_type,subtotal,tax_amount,input_tax_credit_amount,blocked_tax_amount"), start, end);
    const QueryBuilder expensesQuery = periodRowsOf(
        QStringLiteral("expenses"), QStringLiteral("category,amount,tax_amount,input_tax_credit_amount,blocked_tax_amount"),
        start, end);
    auto invoicesTask = PagedRead::all(invoicesQuery);
    auto billsTask = PagedRead::all(billsQuery);
    auto expensesTask = PagedRead::all(expensesQuery);
    const QJsonArray invoices = co_await std::move(invoicesTask);
    const QJsonArray bills = co_await std::move(billsTask);
    const QJsonArray expenses = co_await std::move(expensesTask);

    const QString subtotal = QStringLiteral("subtotal");
    const QString taxAmount = QStringLiteral("tax_amount");
    const QString credit = QStringLiteral("input_tax_credit_amount");
    const QString blocked = QStringLiteral("blocked_tax_amount");

    // A bill of supply earns its grand total; any other invoice its subtotal, its tax collected
    // for the government.
    double revenue = 0, gstSales = 0, nonGstSales = 0, taxCollected = 0, cogs = 0;
    for (const QJsonValue &invoice : invoices) {
        if (textOf(invoice, QStringLiteral("invoice_type"), QStringLiteral("gst_invoice")) ==
            QLatin1String("non_gst_invoice")) {
            const double total = amountOf(invoice, QStringLiteral("grand_total"));
            revenue += total;
            nonGstSales += total;
        } else {
            const double net = amountOf(invoice, subtotal);
            revenue += net;
            gstSales += net;
            taxCollected += amountOf(invoice, taxAmount);
        }
        cogs += amountOf(invoice, QStringLiteral("total_cost"));
    }

    double purchaseSubtotal = 0, gstPurchases = 0, nonGstPurchases = 0, purchaseTax = 0;
    double claimable = 0, blockedTax = 0;
    for (const QJsonValue &bill : bills) {
        const double net = amountOf(bill, subtotal);
        purchaseSubtotal += net;
        if (textOf(bill, QStringLiteral("purchase_bill_type"), QStringLiteral("gst_purchase")) ==
            QLatin1String("non_gst_purchase"))
            nonGstPurchases += net;
        else
            gstPurchases += net;
        purchaseTax += amountOf(bill, taxAmount);
        claimable += amountOf(bill, credit);
        blockedTax += amountOf(bill, blocked);
    }

    struct Group {
        QString category;
        double total = 0;
        qint64 count = 0;
    };
    QList<Group> groups;
    QHash<QString, qsizetype> groupAt;
    double totalExpenses = 0, expenseTax = 0;
    for (const QJsonValue &expense : expenses) {
        const QString category = textOf(expense, QStringLiteral("category"), QStringLiteral("Other"));
        const double amount = amountOf(expense, QStringLiteral("amount"));
        auto found = groupAt.constFind(category);
        if (found == groupAt.constEnd()) {
            found = groupAt.insert(category, groups.size());
            groups.append(Group{category});
        }
        groups[*found].total += amount;
        groups[*found].count += 1;
        totalExpenses += amount;
        expenseTax += amountOf(expense, taxAmount);
        claimable += amountOf(expense, credit);
        blockedTax += amountOf(expense, blocked);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Group &a, const Group &b) { return a.total > b.total; });
    QJsonArray byCategory;
    for (const Group &group : groups)
        byCategory.append(QJsonObject{{QStringLiteral("category"), group.category},
                                      {QStringLiteral("total"), group.total},
                                      {QStringLiteral("count"), group.count}});

    QJsonObject map;
    map.insert(QStringLiteral("revenue"), revenue);
    map.insert(QStringLiteral("gst_sales"), gstSales);
    map.insert(QStringLiteral("non_gst_sales"), nonGstSales);
    map.insert(QStringLiteral("tax_collected"), taxCollected);
    map.insert(QStringLiteral("purchase_subtotal"), purchaseSubtotal);
    map.insert(QStringLiteral("gst_purchase_subtotal"), gstPurchases);
    map.insert(QStringLiteral("non_gst_purchase_subtotal"), nonGstPurchases);
    map.insert(QStringLiteral("purchase_tax"), purchaseTax);
    map.insert(QStringLiteral("expense_tax"), expenseTax);
    map.insert(QStringLiteral("claimable_input_tax_credit"), claimable);
    map.insert(QStringLiteral("blocked_input_tax"), blockedTax);
    map.insert(QStringLiteral("cogs"), cogs);
    map.insert(QStringLiteral("gross_profit"), revenue - cogs);
    map.insert(QStringLiteral("invoice_count"), qint64(invoices.size()));
    map.insert(QStringLiteral("purchase_count"), qint64(bills.size()));
    map.insert(QStringLiteral("total_expenses"), totalExpenses);
    map.insert(QStringLiteral("expense_count"), qint64(expenses.size()));
    map.insert(QStringLiteral("expense_by_category"), byCategory);
    map.insert(QStringLiteral("net_profit"), revenue - cogs - totalExpenses);
    co_return map;
}
