/*
 * Reads a pulled storefront order from its row and cuts it down to what the invoice editor starts
 * from. The status, the total and the conversion fields stay behind in the order.
 */
#include "OnlineOrder.h"

#include "models/RowRead.h"

OnlineOrder OnlineOrder::fromMap(const QJsonObject &row)
{
    using namespace RowRead;
    OnlineOrder order;
    order.id = strictInteger(row, QStringLiteral("id"));
    order.remoteOrderId = text(row, QStringLiteral("remote_order_id"));
    order.customerName = text(row, QStringLiteral("customer_name"));
    order.customerPhone = text(row, QStringLiteral("customer_phone"));
    order.customerAddress = text(row, QStringLiteral("customer_address"));
    order.customerNote = text(row, QStringLiteral("customer_note"));
    // A row without a status counts as new, which is one of the open statuses.
    order.orderStatus = text(row, QStringLiteral("order_status"), OnlineOrderStatus::newOrder);
    order.grandTotal = number(row, QStringLiteral("grand_total"));
    order.createdAt = text(row, QStringLiteral("created_at"));
    order.fetchedAt = text(row, QStringLiteral("fetched_at"));
    // Without a value here the order counts as not converted.
    order.isConvertedToInvoice = flag(row.value(QStringLiteral("is_converted_to_invoice")), false);
    order.localInvoiceId = strictInteger(row, QStringLiteral("local_invoice_id"));
    return order;
}

// The local id goes along with the customer's details, because the saved invoice claims the order
// by it; remoteOrderId is not handed on.
InvoiceSource::OnlineOrder OnlineOrder::invoiceSource() const
{
    InvoiceSource::OnlineOrder source;
    source.id = id;
    source.customerName = customerName;
    source.customerPhone = customerPhone;
    source.customerAddress = customerAddress;
    source.customerNote = customerNote;
    return source;
}
