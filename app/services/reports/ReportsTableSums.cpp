/*
 * Rebuilds the balance snapshot in the application by reading four tables and adding up their
 * rows. snapshotMap() starts the four paged reads, waits for each, and hands the arrays to small
 * helpers that filter by a type or status text and sum what is left. The helpers send no request
 * and share no state, so the figures depend on the rows alone. A read that fails throws out of
 * snapshotMap() before the map is begun, so a caller gets the whole map or none.
 */
#include "ReportsTableSums.h"

#include "models/RowRead.h"
#include "services/core/PagedRead.h"
#include "services/core/BusinessGateway.h"

#include <QJsonArray>
#include <QStringList>

namespace {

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

// The first balance row of `accountType`; 0 without one or without a readable balance.
double balanceOf(const QJsonArray &rows, const QString &accountType)
{
    // The first match ends the search, even when its balance is unreadable; further rows of the
    // same type aren't added.
    for (const QJsonValue &row : rows) {
        if (textOf(row, QStringLiteral("account_type"), {}) != accountType)
            continue;
        const QJsonValue balance = row.toObject().value(QStringLiteral("balance"));
        // A null balance, or one sent as text, counts as 0 and doesn't fail the snapshot.
        return balance.isDouble() ? balance.toDouble() : 0;
    }
    return 0;
}

// Adds the first balance of each listed type; a type without a row adds 0. With 90 under one type,
// 90 under another and no row for the other two, the sum is 180.
double balancesOf(const QJsonArray &rows, const QStringList &accountTypes)
{
    double sum = 0;
    for (const QString &type : accountTypes)
        sum += balanceOf(rows, type);
    return sum;
}

// The total still due on open documents and how many there are.
struct OpenDues {
    double due = 0;
    qint64 count = 0;
};

// Rows that are paid, or have no status, are skipped in both figures: paid 500, unpaid 200 and
// partial 50 give a due of 250 and a count of 2. An open row with nothing due still counts.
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

// What the credit book's open loans still hold, lent ("given") and borrowed ("taken").
struct OpenLoans {
    double lent = 0;
    double borrowed = 0;
};

// Keeps the two directions apart instead of netting them: 300 given and 100 taken give 300 lent
// and 100 borrowed, not 200. An open row of another entry type adds to neither.
OpenLoans openLoansOf(const QJsonArray &rows)
{
    OpenLoans open;
    for (const QJsonValue &row : rows) {
        if (textOf(row, QStringLiteral("status"), {}) != QLatin1String("open"))
            continue;
        const QString type = textOf(row, QStringLiteral("entry_type"), {});
        if (type == QLatin1String("given"))
            open.lent += amountOf(row, QStringLiteral("balance"));
        else if (type == QLatin1String("taken"))
            open.borrowed += amountOf(row, QStringLiteral("balance"));
    }
    return open;
}

} // namespace

QCoro::Task<QJsonObject> ReportsTableSums::snapshotMap()
{
    const QString dueColumns = QStringLiteral("payment_status,due_amount");
    // The queries are locals of this coroutine, so they stay alive until the reads started on them
    // have been awaited.
    const QueryBuilder balancesQuery =
        rowsOf(QStringLiteral("account_balances"), QStringLiteral("account_type,balance"));
    const QueryBuilder invoicesQuery = rowsOf(QStringLiteral("invoices"), dueColumns);
    const QueryBuilder billsQuery = rowsOf(QStringLiteral("purchase_bills"), dueColumns);
    const QueryBuilder loansQuery = rowsOf(QStringLiteral("udhar_entries"), QStringLiteral("entry_type,balance,status"));
    // Started together, awaited one by one.
    auto balancesTask = PagedRead::all(balancesQuery);
    auto invoicesTask = PagedRead::all(invoicesQuery);
    auto billsTask = PagedRead::all(billsQuery);
    auto loansTask = PagedRead::all(loansQuery);
    const QJsonArray balances = co_await std::move(balancesTask);
    const QJsonArray invoices = co_await std::move(invoicesTask);
    const QJsonArray bills = co_await std::move(billsTask);
    const QJsonArray loans = co_await std::move(loansTask);

    const OpenDues receivable = openDuesOf(invoices);
    const OpenDues liability = openDuesOf(bills);
    // ReportsSnapshot::fromMap() reads this map and the summary function's answer alike, so a key
    // renamed here must match there. There is no "stock_value" here: the reports service values
    // the stock itself when it falls back to these sums.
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
    const OpenLoans open = openLoansOf(loans);
    map.insert(QStringLiteral("loans_receivable"), open.lent);
    map.insert(QStringLiteral("loans_payable"), open.borrowed);
    co_return map;
}
