/*
 * Builds the outstanding report from up to three sources: a summary function for the totals, two
 * short lists of open documents, and a full sum of due amounts as the second way to the totals.
 * load() awaits them one after another, so its requests don't overlap. The totals helpers turn a
 * failure into an empty optional and load() carries on; the list reads have no such catch, so
 * their failure ends load().
 */
#include "OutstandingReportService.h"

#include "JsonReply.h"
#include "models/RowRead.h"
#include "services/core/PagedRead.h"
#include "services/core/BusinessGateway.h"

#include <QJsonArray>

namespace {

const QString invoicesTable = QStringLiteral("invoices");
const QString billsTable = QStringLiteral("purchase_bills");

// Without a business the reads go out unfiltered and the row rules decide.
QueryBuilder openRows(const QString &table, const QString &columns)
{
    QueryBuilder query = BusinessGateway::from(table, WithoutBusiness::Unfiltered);
    query.select(columns).in(QStringLiteral("payment_status"),
                             QStringList{QStringLiteral("unpaid"), QStringLiteral("partial")});
    return query;
}

// The newest open rows of `table`.
QCoro::Task<QJsonArray> newestOpen(QString table, QString columns)
{
    QueryBuilder query = openRows(table, columns);
    // The id breaks ties between rows created at the same instant, so the cut at the list limit
    // falls in a fixed place.
    query.order(QStringLiteral("created_at"), false).order(QStringLiteral("id"), false);
    query.limit(OutstandingReportService::listLimit);
    const QJsonValue rows = co_await query.data();
    co_return JsonReply::to<QJsonArray>(rows);
}

// The summary function's totals; none on any failure.
QCoro::Task<std::optional<OutstandingTotals>> summaryTotals()
{
    // A throw from the call or from reading its reply ends as nullopt, which sends load() on to
    // summedTotals().
    try {
        auto call = BusinessGateway::rpc(OutstandingReportService::summaryFunction);
        const QJsonValue reply = co_await std::move(call);
        const QJsonObject summary = JsonReply::to<QJsonObject>(reply);
        co_return OutstandingTotals{RowRead::number(summary, QStringLiteral("total_receivable")),
                                    RowRead::number(summary, QStringLiteral("total_payable"))};
    } catch (...) {
    }
    co_return std::nullopt;
}

// Adds up due_amount over the pages of the read; the order by id keeps those pages from
// overlapping. Dues of 100 and 250.5 give 350.5, and no open row gives 0.
QCoro::Task<double> dueOfEveryOpenRow(QString table)
{
    QueryBuilder query = openRows(table, QStringLiteral("due_amount"));
    query.order(QStringLiteral("id"));
    auto read = PagedRead::all(query);
    const QJsonArray rows = co_await std::move(read);
    double sum = 0;
    for (const QJsonValue &row : rows)
        sum += RowRead::number(row.toObject(), QStringLiteral("due_amount"));
    co_return sum;
}

// The totals summed from every open row; none on any failure.
QCoro::Task<std::optional<OutstandingTotals>> summedTotals()
{
    // Both sums or neither: when the bills fail, the receivable already read is dropped, so the
    // report never shows half a pair.
    try {
        auto receivableTask = dueOfEveryOpenRow(invoicesTable);
        const double receivable = co_await std::move(receivableTask);
        auto payableTask = dueOfEveryOpenRow(billsTable);
        const double payable = co_await std::move(payableTask);
        co_return OutstandingTotals{receivable, payable};
    } catch (...) {
    }
    co_return std::nullopt;
}

} // namespace

QCoro::Task<OutstandingReport> OutstandingReportService::load()
{
    OutstandingReport report;
    if (BusinessGateway::hasBusiness()) {
        auto summaryTask = summaryTotals();
        const std::optional<OutstandingTotals> totals = co_await std::move(summaryTask);
        report.totals = totals;
    }

    auto invoicesTask = newestOpen(invoicesTable, QStringLiteral("invoice_number,customer_name,due_amount,created_at"));
    const QJsonArray invoices = co_await std::move(invoicesTask);
    auto billsTask = newestOpen(billsTable, QStringLiteral("bill_number,supplier_name_snapshot,due_amount,created_at"));
    const QJsonArray bills = co_await std::move(billsTask);
    for (const QJsonValue &row : invoices)
        report.invoices.append(OutstandingDocument::fromInvoiceMap(JsonReply::to<QJsonObject>(row)));
    for (const QJsonValue &row : bills)
        report.bills.append(OutstandingDocument::fromBillMap(JsonReply::to<QJsonObject>(row)));

    // Still empty without an active business or after a failed summary. The lists can't supply the
    // totals because they stop at 50 rows: with 80 open invoices, 30 would be left out.
    if (!report.totals) {
        auto sumsTask = summedTotals();
        const std::optional<OutstandingTotals> totals = co_await std::move(sumsTask);
        report.totals = totals;
    }
    co_return report;
}
