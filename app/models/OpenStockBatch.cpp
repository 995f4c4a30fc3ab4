#include "OpenStockBatch.h"

#include "models/RowRead.h"
#include "utils/AppException.h"

namespace {
double numberOf(const QJsonObject &map, const char *key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    if (value.isNull() || value.isUndefined())
        return 0;
    if (!value.isDouble())
        throw TypeError(QStringLiteral("A batch's \"%1\" must be a number").arg(QLatin1String(key)));
    return value.toDouble();
}
} // namespace

OpenStockBatch OpenStockBatch::fromMap(const QJsonObject &map)
{
    OpenStockBatch batch;
    batch.id = RowRead::wholeNumber(map, QStringLiteral("id"), 0);
    batch.itemId = RowRead::wholeNumber(map, QStringLiteral("item_id"), 0);
    const QJsonValue bill = map.value("purchase_bill_id");
    if (!bill.isNull() && !bill.isUndefined())
        batch.purchaseBillId = RowRead::wholeNumber(map, QStringLiteral("purchase_bill_id"), 0);
    batch.purchaseBillNumber = _purchaseBillNumberFromMap(map);
    batch.purchasePrice = numberOf(map, "purchase_price");
    batch.originalQuantity = numberOf(map, "original_quantity");
    batch.remainingQuantity = numberOf(map, "remaining_quantity");
    batch.createdAt = RowRead::text(map.value("created_at"));
    return batch;
}

QString OpenStockBatch::_purchaseBillNumberFromMap(const QJsonObject &map)
{
    // The batches' view names the bill itself; an embedding nests it.
    if (map.contains(QStringLiteral("bill_number")))
        return RowRead::text(map.value(QStringLiteral("bill_number")));
    const QJsonValue bill = map.value("purchase_bills");
    return bill.isObject() ? RowRead::text(bill.toObject().value("bill_number")) : QString();
}
