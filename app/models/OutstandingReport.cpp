/*
 * Reads open invoices and purchase bills into one common record, so the report can list both
 * alike.
 */
#include "OutstandingReport.h"

#include "models/RowRead.h"

namespace {

// The two kinds of row differ just in the keys of their number and party; the due amount and
// creation time share theirs.
OutstandingDocument documentOf(const QJsonObject &map, const QString &numberKey, const QString &partyKey)
{
    OutstandingDocument document;
    document.number = RowRead::text(map, numberKey);
    document.party = RowRead::text(map, partyKey);
    document.dueAmount = RowRead::number(map, QStringLiteral("due_amount"));
    document.createdAt = RowRead::text(map, QStringLiteral("created_at"));
    return document;
}

} // namespace

OutstandingDocument OutstandingDocument::fromInvoiceMap(const QJsonObject &map)
{
    return documentOf(map, QStringLiteral("invoice_number"), QStringLiteral("customer_name"));
}

OutstandingDocument OutstandingDocument::fromBillMap(const QJsonObject &map)
{
    return documentOf(map, QStringLiteral("bill_number"), QStringLiteral("supplier_name_snapshot"));
}
