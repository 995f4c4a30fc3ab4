/*
 * Reads one line of a pulled order, refusing a row that names no order, and hands the invoice
 * editor the four values it uses. The order's id is checked before the line is built, so a stray
 * row fails first.
 */
#include "OnlineOrderItem.h"

#include "models/RowRead.h"

OnlineOrderItem OnlineOrderItem::fromMap(const QJsonObject &row)
{
    using namespace RowRead;
    const QString orderKey = QStringLiteral("online_order_id");
    const std::optional<qint64> orderId = optionalTruncated(row, orderKey);
    if (!orderId)
        refuse(orderKey, "a number");
    // Reached only with an order id, as the refusal above throws; the dereference below depends on
    // that.
    OnlineOrderItem item;
    item.id = strictInteger(row, QStringLiteral("id"));
    item.onlineOrderId = *orderId;
    item.remoteOrderItemId = strictOptionalText(row, QStringLiteral("remote_order_item_id"));
    item.itemId = strictInteger(row, QStringLiteral("item_id"));
    item.itemNameSnapshot = text(row, QStringLiteral("item_name_snapshot"));
    item.skuSnapshot = text(row, QStringLiteral("sku_snapshot"));
    item.unitOfMeasureSnapshot = text(row, QStringLiteral("unit_of_measure_snapshot"), QStringLiteral("Piece"));
    item.sellPriceSnapshot = number(row, QStringLiteral("sell_price_snapshot"));
    item.taxRateSnapshot = number(row, QStringLiteral("tax_rate_snapshot"));
    item.taxNoteSnapshot = text(row, QStringLiteral("tax_note_snapshot"));
    item.quantity = number(row, QStringLiteral("quantity"));
    item.lineTotal = number(row, QStringLiteral("line_total"));
    return item;
}

// The catalogue item id is left out even when the row has one: the editor finds the item by SKU,
// then by name. The price is passed on with its tax still inside.
InvoiceSource::OnlineOrderItem OnlineOrderItem::invoiceSource() const
{
    InvoiceSource::OnlineOrderItem line;
    line.itemNameSnapshot = itemNameSnapshot;
    line.skuSnapshot = skuSnapshot;
    line.sellPriceSnapshot = sellPriceSnapshot;
    line.quantity = quantity;
    return line;
}
