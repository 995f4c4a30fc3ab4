#include "InvoicePayment.h"

#include "models/InvoiceRowRead.h"
#include "utils/AppException.h"

using namespace InvoiceRowRead;

InvoicePayment InvoicePayment::fromMap(const QJsonObject &row)
{
    InvoiceRowRead::id(row, QStringLiteral("id"));
    // A payment always belongs to an invoice.
    if (!InvoiceRowRead::id(row, QStringLiteral("invoice_id")))
        throw TypeError(QStringLiteral("\"invoice_id\" must be an integer"));
    InvoicePayment payment;
    payment.created_at = text(row, QStringLiteral("created_at"));
    payment.amount = InvoiceRowRead::amount(row, QStringLiteral("amount"));
    payment.payment_mode = text(row, QStringLiteral("payment_mode"), QStringLiteral("cash"));
    payment.note = text(row, QStringLiteral("note"));
    payment.collected_by_name = text(row, QStringLiteral("collected_by_name"));
    return payment;
}
