/*
 * Turns backend rows into the collection records: assigned invoices, hand-over totals per member,
 * details per invoice and the unpaid figures. Each reader starts from a default record and fills
 * it column by column through RowRead, and shares no state with the others. Figures are taken as
 * sent; no total is recomputed or compared with its parts.
 */
#include "CollectionRecords.h"

#include "models/RowRead.h"

#include <QJsonArray>
#include <stdexcept>

using namespace RowRead;

AssignedInvoiceCollection AssignedInvoiceCollection::fromMap(const QJsonObject &row)
{
    AssignedInvoiceCollection assigned;
    // Invoice and assignment columns lie side by side in one flat row, so the same object goes to
    // Invoice::fromMap, and whatever that refuses fails this read too.
    assigned.invoice = Invoice::fromMap(row);
    assigned.assignedNote = text(row, QStringLiteral("assigned_note"));
    assigned.assignedAt = text(row, QStringLiteral("assigned_at"));
    assigned.assignedMemberId = optionalText(row, QStringLiteral("assigned_member_id"));
    assigned.assignedMemberName = text(row, QStringLiteral("assigned_member_name"));
    return assigned;
}

CollectionHandoverSummary CollectionHandoverSummary::fromMap(const QJsonObject &row)
{
    CollectionHandoverSummary summary;
    summary.memberId = text(row, QStringLiteral("member_id"));
    summary.memberName = text(row, QStringLiteral("member_name"));
    // Read from its own column, not summed from cash and bank, so a row whose parts do not add up
    // is kept as it came.
    summary.totalAmount = number(row, QStringLiteral("total_amount"));
    summary.cashAmount = number(row, QStringLiteral("cash_amount"));
    summary.bankAmount = number(row, QStringLiteral("bank_amount"));
    summary.paymentCount = truncated(row, QStringLiteral("payment_count"), 0);
    summary.latestCollectedAt = text(row, QStringLiteral("latest_collected_at"));
    return summary;
}

CollectionHandoverDetail CollectionHandoverDetail::fromMap(const QJsonObject &row)
{
    CollectionHandoverDetail detail;
    detail.invoiceId = truncated(row, QStringLiteral("invoice_id"), 0);
    detail.invoiceNumber = text(row, QStringLiteral("invoice_number"));
    detail.invoiceDate = text(row, QStringLiteral("invoice_date"));
    detail.customerName = text(row, QStringLiteral("customer_name"));
    detail.customerPhone = text(row, QStringLiteral("customer_phone"));
    number(row, QStringLiteral("invoice_total")); // must be a number when present; not kept
    detail.expectedAmount = number(row, QStringLiteral("expected_amount"));
    detail.collectedAmount = number(row, QStringLiteral("collected_amount"));
    detail.remainingAmount = number(row, QStringLiteral("remaining_amount"));
    detail.cashAmount = number(row, QStringLiteral("cash_amount"));
    detail.bankAmount = number(row, QStringLiteral("bank_amount"));
    detail.receiptCount = truncated(row, QStringLiteral("receipt_count"), 0);
    detail.latestCollectedAt = text(row, QStringLiteral("latest_collected_at"));
    // A missing, null or non-list value leaves receiptIds empty instead of failing the read.
    // receiptCount comes from its own column, so the two can differ.
    const QJsonValue ids = row.value(QStringLiteral("receipt_ids"));
    if (ids.isArray()) {
        for (const QJsonValue &id : ids.toArray()) {
            // strictInteger looks a value up by key in an object, so each bare array element is
            // wrapped under "id" to get the same check as a column. An element it returns no value
            // for is skipped, which can make the list shorter than the array.
            QJsonObject holder;
            holder.insert(QStringLiteral("id"), id);
            if (const std::optional<qint64> read = strictInteger(holder, QStringLiteral("id")))
                detail.receiptIds.append(*read);
        }
    }
    return detail;
}

UnpaidInvoiceStats UnpaidInvoiceStats::fromMap(const QJsonObject &row)
{
    UnpaidInvoiceStats stats;
    stats.totalDue = number(row, QStringLiteral("total_due"));
    stats.unpaidCount = truncated(row, QStringLiteral("unpaid_count"), 0);
    stats.partialCount = truncated(row, QStringLiteral("partial_count"), 0);
    return stats;
}
