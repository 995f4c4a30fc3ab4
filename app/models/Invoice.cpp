#include "Invoice.h"

#include "models/RowRead.h"

#include <QJsonValue>

using namespace RowRead;

Invoice Invoice::fromMap(const QJsonObject &row)
{
    Invoice invoice;
    invoice.id = strictInteger(row, QStringLiteral("id"));
    invoice.invoiceNumber = text(row, QStringLiteral("invoice_number"));
    invoice.created_at = text(row, QStringLiteral("created_at"));
    invoice.customer_name = text(row, QStringLiteral("customer_name"));
    invoice.customer_phone = text(row, QStringLiteral("customer_phone"));
    invoice.customer_address = text(row, QStringLiteral("customer_address"));
    invoice.customer_state = text(row, QStringLiteral("customer_state"));
    invoice.customer_tax_id = text(row, QStringLiteral("customer_tax_id"));
    invoice.due_date = optionalText(row, QStringLiteral("due_date"));
    invoice.payment_mode = text(row, QStringLiteral("payment_mode"), QStringLiteral("cash"));
    invoice.invoice_type = text(row, QStringLiteral("invoice_type"), QStringLiteral("gst_invoice"));
    invoice.paymentStatus = text(row, QStringLiteral("payment_status"), QStringLiteral("paid"));
    invoice.paidAmount = number(row, QStringLiteral("paid_amount"));
    invoice.dueAmount = number(row, QStringLiteral("due_amount"));
    invoice.subtotal = number(row, QStringLiteral("subtotal"));
    invoice.tax_amount = number(row, QStringLiteral("tax_amount"));
    invoice.grand_total = number(row, QStringLiteral("grand_total"));
    invoice.total_cost = number(row, QStringLiteral("total_cost"));
    invoice.total_profit = number(row, QStringLiteral("total_profit"));
    invoice.customer_id = strictInteger(row, QStringLiteral("customer_id"));
    invoice.created_by_name = text(row, QStringLiteral("created_by_name"));
    invoice.created_by_user_id = optionalText(row, QStringLiteral("created_by_user_id"));
    return invoice;
}

Invoice Invoice::copyWith(const Changes &changes) const
{
    Invoice copy = *this;
    if (changes.id)
        copy.id = changes.id;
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
    map.insert(QStringLiteral("customer_id"), customer_id ? QJsonValue(*customer_id) : QJsonValue(QJsonValue::Null));
    map.insert(QStringLiteral("customer_name"), customer_name);
    map.insert(QStringLiteral("customer_phone"), customer_phone);
    map.insert(QStringLiteral("customer_address"), customer_address);
    map.insert(QStringLiteral("customer_state"), customer_state);
    map.insert(QStringLiteral("customer_tax_id"), customer_tax_id);
    map.insert(QStringLiteral("due_date"), due_date ? QJsonValue(*due_date) : QJsonValue(QJsonValue::Null));
    map.insert(QStringLiteral("payment_mode"), payment_mode);
    map.insert(QStringLiteral("invoice_type"), invoice_type);
    map.insert(QStringLiteral("subtotal"), subtotal);
    map.insert(QStringLiteral("tax_amount"), tax_amount);
    map.insert(QStringLiteral("grand_total"), grand_total);
    if (initialPaidAmount)
        map.insert(QStringLiteral("initial_paid_amount"), *initialPaidAmount);
    if (initialPaymentMode)
        map.insert(QStringLiteral("initial_payment_mode"), *initialPaymentMode);
    return map;
}
