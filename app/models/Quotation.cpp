#include "Quotation.h"

#include "models/CustomerCopy.h"
#include "models/RowRead.h"
#include "utils/AppException.h"

#include <QDateTime>
#include <QJsonValue>
#include <cmath>

namespace {

QJsonValue orNull(const std::optional<qint64> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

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
    QJsonObject map;
    map.insert(QStringLiteral("quotation_number"), quotationNumber);
    map.insert(QStringLiteral("status"), status);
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

Quotation Quotation::copyWith(const QuotationChanges &changes) const
{
    Quotation copy = *this;
    if (changes.id)
        copy.id = *changes.id;
    if (changes.quotationNumber)
        copy.quotationNumber = *changes.quotationNumber;
    if (changes.status)
        copy.status = *changes.status;
    if (changes.quotationDate)
        copy.quotationDate = *changes.quotationDate;
    if (changes.convertedInvoiceId)
        copy.convertedInvoiceId = *changes.convertedInvoiceId;
    if (changes.createdAt)
        copy.createdAt = *changes.createdAt;
    if (changes.updatedAt)
        copy.updatedAt = *changes.updatedAt;
    return copy;
}

bool Quotation::isExpired(QDate today) const
{
    if (!validityDate || validityDate->trimmed().isEmpty())
        return false;
    if (isConverted() || isRejected())
        return false;
    const QString text = validityDate->trimmed();
    QDate validity = QDate::fromString(text, Qt::ISODate);
    if (!validity.isValid()) {
        const QDateTime instant = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!instant.isValid())
            return false;
        validity = instant.date();
    }
    return validity < today;
}

QString Quotation::displayStatus(QDate today) const
{
    return isExpired(today) ? QuotationStatus::expired : status;
}
