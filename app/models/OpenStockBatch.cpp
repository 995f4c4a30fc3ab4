/*
 * Builds a stock batch from its row, whether the purchase bill's number comes flat or nested.
 */
#include "OpenStockBatch.h"

#include "models/RowRead.h"
#include "utils/AppException.h"

OpenStockBatch OpenStockBatch::fromMap(const QJsonObject &map)
{
    OpenStockBatch batch;
    batch.id = RowRead::truncated(map, QStringLiteral("id"), 0);
    batch.itemId = RowRead::truncated(map, QStringLiteral("item_id"), 0);
    // Checked before the read so that a batch without a bill keeps an empty optional; the fallback
    // of 0 would otherwise stand in as a bill id.
    const QJsonValue bill = map.value("purchase_bill_id");
    if (!bill.isNull() && !bill.isUndefined())
        batch.purchaseBillId = RowRead::truncated(map, QStringLiteral("purchase_bill_id"), 0);
    batch.purchaseBillNumber = _purchaseBillNumberFromMap(map);
    batch.purchasePrice = RowRead::number(map, QStringLiteral("purchase_price"));
    batch.originalQuantity = RowRead::number(map, QStringLiteral("original_quantity"));
    batch.remainingQuantity = RowRead::number(map, QStringLiteral("remaining_quantity"));
    batch.createdAt = RowRead::text(map.value("created_at"));
    return batch;
}

// The flat key wins by being present, not by holding a value: with "bill_number" null, a nested
// "purchase_bills" object is not looked at.
QString OpenStockBatch::_purchaseBillNumberFromMap(const QJsonObject &map)
{
    // The batches' view names the bill itself; an embedding nests it.
    if (map.contains(QStringLiteral("bill_number")))
        return RowRead::text(map.value(QStringLiteral("bill_number")));
    const QJsonValue bill = map.value("purchase_bills");
    return bill.isObject() ? RowRead::text(bill.toObject().value("bill_number")) : QString();
}
