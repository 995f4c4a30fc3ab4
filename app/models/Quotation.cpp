/*
 * Converts quotations between rows and structs, makes changed copies, and works out expiry. The
 * customer's fields go through CustomerCopy in both directions, and the remaining fields are
 * handled here. Expiry is computed from the validity date and the stored status each time it is
 * asked for, and never written into the status, so code that shows a quotation should use
 * displayStatus while toMap keeps writing the stored value.
 */
#include "Quotation.h"

#include "models/CustomerCopy.h"
#include "models/RowRead.h"
#include "models/RowWrite.h"
#include "utils/AppException.h"

#include <QDateTime>
#include <QJsonValue>
#include <cmath>

Quotation Quotation::fromMap(const QJsonObject &row)
{
    using namespace RowRead;
    Quotation q;
    q.id = optionalTruncated(row, QStringLiteral("id"));
    q.quotationNumber = text(row, QStringLiteral("quotation_number"));
    q.status = text(row, QStringLiteral("status"), QuotationStatus::draft);
    q.customerId = optionalTruncated(row, QStringLiteral("customer_id"));
    CustomerCopy::read(q, row);
    q.createdAt = text(row, QStringLiteral("created_at"));
    // Needs createdAt to be read already, as it serves as the fallback. A date borrowed this way
    // is later written by toMap as the quotation's own "quotation_date".
    q.quotationDate = text(row, QStringLiteral("quotation_date"), q.createdAt);
    q.validityDate = optionalText(row, QStringLiteral("validity_date"));
    q.subtotal = number(row, QStringLiteral("subtotal"));
    q.taxAmount = number(row, QStringLiteral("tax_amount"));
    q.grandTotal = number(row, QStringLiteral("grand_total"));
    q.notes = text(row, QStringLiteral("notes"));
    q.termsAndConditions = text(row, QStringLiteral("terms_and_conditions"));
    q.convertedInvoiceId = optionalTruncated(row, QStringLiteral("converted_invoice_id"));
    q.createdByName = text(row, QStringLiteral("created_by_name"));
    q.createdByUserId = optionalText(row, QStringLiteral("created_by_user_id"));
    q.updatedAt = text(row, QStringLiteral("updated_at"));
    return q;
}

QJsonObject Quotation::toMap() const
{
    using RowWrite::orNull;
    QJsonObject map;
    map.insert(QStringLiteral("quotation_number"), quotationNumber);
    map.insert(QStringLiteral("status"), status);
    // An empty optional is written as an explicit null, so the key is present either way.
    map.insert(QStringLiteral("customer_id"), orNull(customerId));
    CustomerCopy::write(*this, map);
    map.insert(QStringLiteral("quotation_date"), quotationDate);
    map.insert(QStringLiteral("validity_date"), orNull(validityDate));
    map.insert(QStringLiteral("subtotal"), subtotal);
    map.insert(QStringLiteral("tax_amount"), taxAmount);
    map.insert(QStringLiteral("grand_total"), grandTotal);
    map.insert(QStringLiteral("notes"), notes);
    map.insert(QStringLiteral("terms_and_conditions"), termsAndConditions);
    map.insert(QStringLiteral("converted_invoice_id"), orNull(convertedInvoiceId));
    map.insert(QStringLiteral("created_by_name"), createdByName);
    map.insert(QStringLiteral("created_by_user_id"), orNull(createdByUserId));
    return map;
}

// Only the seven fields in QuotationChanges can differ; the rest come from the full copy. The two
// ids are optionals inside optionals: an empty outer one keeps the old id, while an outer one
// holding std::nullopt makes value_or return an empty id and so clears it.
Quotation Quotation::copyWith(const QuotationChanges &changes) const
{
    Quotation copy = *this;
    copy.id = changes.id.value_or(id);
    copy.quotationNumber = changes.quotationNumber.value_or(quotationNumber);
    copy.status = changes.status.value_or(status);
    copy.quotationDate = changes.quotationDate.value_or(quotationDate);
    copy.convertedInvoiceId = changes.convertedInvoiceId.value_or(convertedInvoiceId);
    copy.createdAt = changes.createdAt.value_or(createdAt);
    copy.updatedAt = changes.updatedAt.value_or(updatedAt);
    return copy;
}

bool Quotation::isExpired(QDate today) const
{
    if (!validityDate || validityDate->trimmed().isEmpty())
        return false;
    // These two statuses are final for expiry, while a draft, sent or accepted quotation can still
    // expire.
    if (isConverted() || isRejected())
        return false;
    const QString text = validityDate->trimmed();
    QDate validity = QDate::fromString(text, Qt::ISODate);
    // Text that does not parse as a date gets a second try as a date with time. Its date is taken
    // in the text's own time zone, without converting to local time. If that fails too, the
    // quotation counts as not expired.
    if (!validity.isValid()) {
        const QDateTime instant = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!instant.isValid())
            return false;
        validity = instant.date();
    }
    // Strictly less, so the validity date itself is still a valid day: an offer valid until the
    // 15th is open on the 15th and expired on the 16th.
    return validity < today;
}

QString Quotation::displayStatus(QDate today) const
{
    return isExpired(today) ? QuotationStatus::expired : status;
}
