/*
 * Checks a payment row's ids, then copies its amount and texts into the record; a wrong id fails
 * before anything is copied.
 */
#include "InvoicePayment.h"

#include "models/RowRead.h"
#include "utils/AppException.h"

using namespace RowRead;

InvoicePayment InvoicePayment::fromMap(const QJsonObject &row)
{
    // The result is dropped because the record keeps no id; the call is here only to fail on a
    // wrong one.
    strictInteger(row, QStringLiteral("id"));
    // A payment always belongs to an invoice.
    if (!strictInteger(row, QStringLiteral("invoice_id")))
        throw TypeError(QStringLiteral("\"invoice_id\" must be an integer"));
    InvoicePayment payment;
    payment.createdAt = text(row, QStringLiteral("created_at"));
    payment.amount = number(row, QStringLiteral("amount"));
    payment.paymentMode = text(row, QStringLiteral("payment_mode"), QStringLiteral("cash"));
    payment.note = text(row, QStringLiteral("note"));
    payment.collectedByName = text(row, QStringLiteral("collected_by_name"));
    return payment;
}
