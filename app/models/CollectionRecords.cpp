#include "CollectionRecords.h"

#include "models/RowRead.h"

#include <QJsonArray>
#include <stdexcept>

using namespace RowRead;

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
    summary.total_amount = number(row, QStringLiteral("total_amount"));
    summary.cash_amount = number(row, QStringLiteral("cash_amount"));
    summary.bank_amount = number(row, QStringLiteral("bank_amount"));
    summary.payment_count = truncated(row, QStringLiteral("payment_count"), 0);
    summary.latest_collected_at = text(row, QStringLiteral("latest_collected_at"));
    return summary;
}

CollectionHandoverDetail CollectionHandoverDetail::fromMap(const QJsonObject &row)
{
    CollectionHandoverDetail detail;
    detail.invoice_id = truncated(row, QStringLiteral("invoice_id"), 0);
    detail.invoice_number = text(row, QStringLiteral("invoice_number"));
    detail.invoice_date = text(row, QStringLiteral("invoice_date"));
    detail.customer_name = text(row, QStringLiteral("customer_name"));
    detail.customer_phone = text(row, QStringLiteral("customer_phone"));
    number(row, QStringLiteral("invoice_total")); // must be a number when present; not kept
    detail.expected_amount = number(row, QStringLiteral("expected_amount"));
    detail.collected_amount = number(row, QStringLiteral("collected_amount"));
    detail.remaining_amount = number(row, QStringLiteral("remaining_amount"));
    detail.cash_amount = number(row, QStringLiteral("cash_amount"));
    detail.bank_amount = number(row, QStringLiteral("bank_amount"));
    detail.receipt_count = truncated(row, QStringLiteral("receipt_count"), 0);
    detail.latest_collected_at = text(row, QStringLiteral("latest_collected_at"));
    const QJsonValue ids = row.value(QStringLiteral("receipt_ids"));
    if (ids.isArray()) {
        for (const QJsonValue &id : ids.toArray()) {
            QJsonObject holder;
            holder.insert(QStringLiteral("id"), id);
            if (const std::optional<qint64> read = strictInteger(holder, QStringLiteral("id")))
                detail.receipt_ids.append(*read);
        }
    }
    return detail;
}

UnpaidInvoiceStats UnpaidInvoiceStats::fromMap(const QJsonObject &row)
{
    UnpaidInvoiceStats stats;
    stats.total_due = number(row, QStringLiteral("total_due"));
    stats.unpaid_count = truncated(row, QStringLiteral("unpaid_count"), 0);
    stats.partial_count = truncated(row, QStringLiteral("partial_count"), 0);
    return stats;
}
