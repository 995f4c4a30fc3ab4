#include "OutstandingReportService.h"

#include "JsonReply.h"
#include "models/RowRead.h"
#include "services/core/PagedRead.h"
#include "services/core/SupabaseDb.h"
#include "services/team/TeamService.h"

#include <QJsonArray>

namespace {

const QString invoicesTable = QStringLiteral("invoices");
const QString billsTable = QStringLiteral("purchase_bills");

QueryBuilder openRows(const QString &table, const QString &columns, const QString &businessId)
{
    QueryBuilder query = SupabaseDb::from(table);
    query.select(columns).in(QStringLiteral("payment_status"),
                             QStringList{QStringLiteral("unpaid"), QStringLiteral("partial")});
    if (!businessId.isEmpty())
        query.eq(QStringLiteral("business_id"), businessId);
    return query;
}

// The newest open rows of `table`.
QCoro::Task<QJsonArray> newestOpen(QString table, QString columns, QString businessId)
{
    QueryBuilder query = openRows(table, columns, businessId);
    query.order(QStringLiteral("created_at"), false).order(QStringLiteral("id"), false);
    query.limit(OutstandingReportService::listLimit);
    const QJsonValue rows = co_await query.data();
    co_return JsonReply::to<QJsonArray>(rows);
}

// The summary function's totals; none on any failure.
QCoro::Task<std::optional<OutstandingTotals>> summaryTotals(QString businessId)
{
    try {
        const QJsonObject params{{QStringLiteral("p_business_id"), businessId}};
        auto call = SupabaseDb::rpc(OutstandingReportService::summaryFunction, params);
        const QJsonValue reply = co_await std::move(call);
        const QJsonObject summary = JsonReply::to<QJsonObject>(reply);
        co_return OutstandingTotals{RowRead::number(summary, QStringLiteral("total_receivable")),
                                    RowRead::number(summary, QStringLiteral("total_payable"))};
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<double> dueOfEveryOpenRow(QString table, QString businessId)
{
    QueryBuilder query = openRows(table, QStringLiteral("due_amount"), businessId);
    query.order(QStringLiteral("id"));
    auto read = PagedRead::all(query);
    const QJsonArray rows = co_await std::move(read);
    double sum = 0;
    for (const QJsonValue &row : rows)
        sum += RowRead::number(row.toObject(), QStringLiteral("due_amount"));
    co_return sum;
}

// The totals summed from every open row; none on any failure.
QCoro::Task<std::optional<OutstandingTotals>> summedTotals(QString businessId)
{
    try {
        auto receivableTask = dueOfEveryOpenRow(invoicesTable, businessId);
        const double receivable = co_await std::move(receivableTask);
        auto payableTask = dueOfEveryOpenRow(billsTable, businessId);
        const double payable = co_await std::move(payableTask);
        co_return OutstandingTotals{receivable, payable};
    } catch (...) {
    }
    co_return std::nullopt;
}

} // namespace

QCoro::Task<OutstandingReport> OutstandingReportService::load()
{
    const QString business = TeamService::activeBusinessId();
    OutstandingReport report;
    if (!business.isEmpty()) {
        auto summaryTask = summaryTotals(business);
        const std::optional<OutstandingTotals> totals = co_await std::move(summaryTask);
        report.totals = totals;
    }

    auto invoicesTask = newestOpen(invoicesTable, QStringLiteral("invoice_number,customer_name,due_amount,created_at"),
                                   business);
    const QJsonArray invoices = co_await std::move(invoicesTask);
    auto billsTask = newestOpen(billsTable, QStringLiteral("bill_number,supplier_name_snapshot,due_amount,created_at"),
                                business);
    const QJsonArray bills = co_await std::move(billsTask);
    for (const QJsonValue &row : invoices)
        report.invoices.append(OutstandingDocument::fromInvoiceMap(JsonReply::to<QJsonObject>(row)));
    for (const QJsonValue &row : bills)
        report.bills.append(OutstandingDocument::fromBillMap(JsonReply::to<QJsonObject>(row)));

    if (!report.totals) {
        auto sumsTask = summedTotals(business);
        const std::optional<OutstandingTotals> totals = co_await std::move(sumsTask);
        report.totals = totals;
    }
    co_return report;
}
