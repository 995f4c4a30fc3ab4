/*
 * Reads an invoice row, makes changed copies and builds the header map for a create or update
 * request. fromMap fills the backend's own figures too, while toRequestMap leaves them out, so
 * reading and writing do not mirror each other. The copied customer details pass through
 * CustomerCopy both ways, which keeps their column names in one place.
 */
#include "Invoice.h"

#include "models/CustomerCopy.h"
#include "models/RowRead.h"
#include "models/RowWrite.h"

#include <QJsonValue>

using namespace RowRead;

Invoice Invoice::fromMap(const QJsonObject &row)
{
    Invoice invoice;
    invoice.id = strictInteger(row, QStringLiteral("id"));
    invoice.invoiceNumber = text(row, QStringLiteral("invoice_number"));
    invoice.createdAt = text(row, QStringLiteral("created_at"));
    // Fills just the five copied texts of the DocumentCustomer base; customerId is not among them
    // and is read on its own below.
    CustomerCopy::read(invoice, row);
    invoice.dueDate = optionalText(row, QStringLiteral("due_date"));
    // The fallbacks here and in the next two lines repeat the struct's defaults, so change them
    // together.
    invoice.paymentMode = text(row, QStringLiteral("payment_mode"), QStringLiteral("cash"));
    invoice.invoiceType = text(row, QStringLiteral("invoice_type"), QStringLiteral("gst_invoice"));
    invoice.paymentStatus = text(row, QStringLiteral("payment_status"), QStringLiteral("paid"));
    invoice.paidAmount = number(row, QStringLiteral("paid_amount"));
    invoice.dueAmount = number(row, QStringLiteral("due_amount"));
    invoice.subtotal = number(row, QStringLiteral("subtotal"));
    invoice.taxAmount = number(row, QStringLiteral("tax_amount"));
    invoice.grandTotal = number(row, QStringLiteral("grand_total"));
    invoice.totalCost = number(row, QStringLiteral("total_cost"));
    invoice.totalProfit = number(row, QStringLiteral("total_profit"));
    invoice.customerId = strictInteger(row, QStringLiteral("customer_id"));
    invoice.createdByName = text(row, QStringLiteral("created_by_name"));
    invoice.createdByUserId = optionalText(row, QStringLiteral("created_by_user_id"));
    return invoice;
}

Invoice Invoice::copyWith(const Changes &changes) const
{
    Invoice copy = *this;
    // The field is itself optional, so the change is assigned whole. An empty one keeps the old
    // id, which means a copy cannot drop its id this way.
    if (changes.id)
        copy.id = changes.id;
    // A set value wins even when it is zero or empty: paidAmount 0 replaces 250, an unset one
    // leaves 250. Nothing is derived, so a caller changing paidAmount must also give the matching
    // dueAmount and paymentStatus.
    copy.invoiceNumber = changes.invoiceNumber.value_or(invoiceNumber);
    copy.paymentStatus = changes.paymentStatus.value_or(paymentStatus);
    copy.paidAmount = changes.paidAmount.value_or(paidAmount);
    copy.dueAmount = changes.dueAmount.value_or(dueAmount);
    return copy;
}

QJsonObject Invoice::toRequestMap(std::optional<double> initialPaidAmount,
                                  std::optional<QString> initialPaymentMode) const
{
    QJsonObject map;
    map.insert(QStringLiteral("customer_id"), RowWrite::orNull(customerId));
    CustomerCopy::write(*this, map);
    map.insert(QStringLiteral("due_date"), RowWrite::orNull(dueDate));
    map.insert(QStringLiteral("payment_mode"), paymentMode);
    map.insert(QStringLiteral("invoice_type"), invoiceType);
    map.insert(QStringLiteral("subtotal"), subtotal);
    map.insert(QStringLiteral("tax_amount"), taxAmount);
    map.insert(QStringLiteral("grand_total"), grandTotal);
    // Tests presence, not the amount: an initial payment of 0 is still sent, while nullopt leaves
    // the key out altogether.
    if (initialPaidAmount)
        map.insert(QStringLiteral("initial_paid_amount"), *initialPaidAmount);
    if (initialPaymentMode)
        map.insert(QStringLiteral("initial_payment_mode"), *initialPaymentMode);
    return map;
}
