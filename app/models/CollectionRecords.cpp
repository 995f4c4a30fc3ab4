#include "CollectionRecords.h"

#include "models/InvoiceRowRead.h"
#include "models/RowRead.h"

#include <QJsonArray>
#include <stdexcept>

using namespace InvoiceRowRead;

namespace {
// A count: a number with any fraction dropped; absent or null is 0.
qint64 count(const QJsonObject &row, const QString &key)
{
    return RowRead::wholeNumber(row, key, 0);
}
} // namespace

AssignedInvoiceCollection AssignedInvoiceCollection::fromMap(const QJsonObject &row)
{
    AssignedInvoiceCollection assigned;
    assigned.invoice = Invoice::fromMap(row);
    assigned.assigned_note = text(row, QStringLiteral("assigned_note"));
    assigned.assigned_at = text(row, QStringLiteral("assigned_at"));
    assigned.assigned_member_id = optionalText(row, QStringLiteral("assigned_member_id"));
    assigned.assigned_member_name = text(row, QStringLiteral("assigned_member_name"));
    return assigned;
}

CollectionHandoverSummary CollectionHandoverSummary::fromMap(const QJsonObject &row)
{
    CollectionHandoverSummary summary;
    summary.member_id = text(row, QStringLiteral("member_id"));
    summary.member_name = text(row, QStringLiteral("member_name"));
    summary.total_amount = amount(row, QStringLiteral("total_amount"));
    summary.cash_amount = amount(row, QStringLiteral("cash_amount"));
    summary.bank_amount = amount(row, QStringLiteral("bank_amount"));
    summary.payment_count = count(row, QStringLiteral("payment_count"));
    summary.latest_collected_at = text(row, QStringLiteral("latest_collected_at"));
    return summary;
}

CollectionHandoverDetail CollectionHandoverDetail::fromMap(const QJsonObject &row)
{
    CollectionHandoverDetail detail;
    detail.invoice_id = count(row, QStringLiteral("invoice_id"));
    detail.invoice_number = text(row, QStringLiteral("invoice_number"));
    detail.invoice_date = text(row, QStringLiteral("invoice_date"));
    detail.customer_name = text(row, QStringLiteral("customer_name"));
    detail.customer_phone = text(row, QStringLiteral("customer_phone"));
    amount(row, QStringLiteral("invoice_total")); // must be a number when present; not kept
    detail.expected_amount = amount(row, QStringLiteral("expected_amount"));
    detail.collected_amount = amount(row, QStringLiteral("collected_amount"));
    detail.remaining_amount = amount(row, QStringLiteral("remaining_amount"));
    detail.cash_amount = amount(row, QStringLiteral("cash_amount"));
    detail.bank_amount = amount(row, QStringLiteral("bank_amount"));
    detail.receipt_count = count(row, QStringLiteral("receipt_count"));
    detail.latest_collected_at = text(row, QStringLiteral("latest_collected_at"));
    const QJsonValue ids = row.value(QStringLiteral("receipt_ids"));
    if (ids.isArray()) {
        for (const QJsonValue &id : ids.toArray()) {
            QJsonObject holder;
            holder.insert(QStringLiteral("id"), id);
            if (const std::optional<qint64> read = InvoiceRowRead::id(holder, QStringLiteral("id")))
                detail.receipt_ids.append(*read);
        }
    }
    return detail;
}

UnpaidInvoiceStats UnpaidInvoiceStats::fromMap(const QJsonObject &row)
{
    UnpaidInvoiceStats stats;
    stats.total_due = amount(row, QStringLiteral("total_due"));
    stats.unpaid_count = count(row, QStringLiteral("unpaid_count"));
    stats.partial_count = count(row, QStringLiteral("partial_count"));
    return stats;
}
