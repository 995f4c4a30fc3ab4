/*
 * Converts orders and their lines between JSON rows and structs, and makes changed copies of an
 * order. CustomerCopy handles the customer fields on both ways, while RowRead and orNull handle
 * the rest. Reading is strict for the integer ids and the amounts, but lenient for texts. Writing
 * is not the exact reverse of reading: a row written by toMap lacks the order's id and times, so
 * an order read back from it has none.
 */
#include "SalesOrder.h"

#include "models/CustomerCopy.h"
#include "models/RowRead.h"
#include "models/RowWrite.h"

#include <QJsonValue>

SalesOrder SalesOrder::fromMap(const QJsonObject &row)
{
    using namespace RowRead;
    SalesOrder order;
    order.id = strictInteger(row, QStringLiteral("id"));
    order.customerId = strictInteger(row, QStringLiteral("customer_id"));
    CustomerCopy::read(order, row);
    // Open is assumed only for a missing or null status. An empty text is kept, and then neither
    // isOpen nor isCompleted holds.
    order.status = text(row, QStringLiteral("status"), SalesOrderStatus::open);
    order.note = text(row, QStringLiteral("note"));
    order.totalAmount = number(row, QStringLiteral("total_amount"));
    order.invoiceId = strictInteger(row, QStringLiteral("invoice_id"));
    order.invoiceNumber = text(row, QStringLiteral("invoice_number"));
    // Kept optional, unlike the name below, so an order without a member goes back out as null and
    // not as an empty text.
    order.createdByMemberId = optionalText(row, QStringLiteral("created_by_member_id"));
    order.createdByMemberName = text(row, QStringLiteral("created_by_member_name"));
    order.createdAt = text(row, QStringLiteral("created_at"));
    order.updatedAt = text(row, QStringLiteral("updated_at"));
    return order;
}

QJsonObject SalesOrder::toMap() const
{
    using RowWrite::orNull;
    QJsonObject map;
    map.insert(QStringLiteral("customer_id"), orNull(customerId));
    CustomerCopy::write(*this, map);
    map.insert(QStringLiteral("status"), status);
    map.insert(QStringLiteral("note"), note);
    // Written as held: nothing here adds up the lines, so whoever changes them must set the total
    // as well.
    map.insert(QStringLiteral("total_amount"), totalAmount);
    map.insert(QStringLiteral("invoice_id"), orNull(invoiceId));
    map.insert(QStringLiteral("invoice_number"), invoiceNumber);
    map.insert(QStringLiteral("created_by_member_id"), orNull(createdByMemberId));
    map.insert(QStringLiteral("created_by_member_name"), createdByMemberName);
    return map;
}

SalesOrder SalesOrder::copyWith(const SalesOrderChanges &changes) const
{
    SalesOrder copy = *this;
    copy.status = changes.status.value_or(status);
    // The outer optional says whether to change, the inner one is the new value. With an old id of
    // 7, an empty outer optional keeps 7, and an outer one holding an empty inner one clears it.
    // Assigning plain std::nullopt to the change empties the outer one, so it keeps 7.
    copy.invoiceId = changes.invoiceId.value_or(invoiceId);
    copy.invoiceNumber = changes.invoiceNumber.value_or(invoiceNumber);
    copy.createdByMemberId = changes.createdByMemberId.value_or(createdByMemberId);
    copy.createdByMemberName = changes.createdByMemberName.value_or(createdByMemberName);
    return copy;
}

SalesOrderItem SalesOrderItem::fromMap(const QJsonObject &row)
{
    using namespace RowRead;
    // Called only for its check: the struct has no place for the line's id, but an id that is not
    // an integer still makes the row fail.
    strictInteger(row, QStringLiteral("id"));
    SalesOrderItem item;
    item.orderId = strictInteger(row, QStringLiteral("order_id"));
    item.itemId = strictInteger(row, QStringLiteral("item_id"));
    item.itemName = text(row, QStringLiteral("item_name"));
    item.sku = text(row, QStringLiteral("sku"));
    item.unitOfMeasure = text(row, QStringLiteral("unit_of_measure"), QStringLiteral("Piece"));
    item.unitPrice = number(row, QStringLiteral("unit_price"));
    const QJsonValue quantity = row.value(QStringLiteral("quantity"));
    // Only a missing or null quantity becomes 1; a stored 0 stays 0.
    item.quantity = quantity.isUndefined() || quantity.isNull() ? 1 : number(row, QStringLiteral("quantity"));
    // Taken from the row, not worked out from price and quantity, so the two can differ if the row
    // says so.
    item.lineTotal = number(row, QStringLiteral("line_total"));
    return item;
}

QJsonObject SalesOrderItem::toMap() const
{
    using RowWrite::orNull;
    QJsonObject map;
    map.insert(QStringLiteral("order_id"), orNull(orderId));
    map.insert(QStringLiteral("item_id"), orNull(itemId));
    map.insert(QStringLiteral("item_name"), itemName);
    map.insert(QStringLiteral("sku"), sku);
    map.insert(QStringLiteral("unit_of_measure"), unitOfMeasure);
    map.insert(QStringLiteral("unit_price"), unitPrice);
    map.insert(QStringLiteral("quantity"), quantity);
    map.insert(QStringLiteral("line_total"), lineTotal);
    return map;
}
