/*
 * Turns a catalogue row into an item and an item back into the map that is sent, and exchanges the
 * few fields a document line keeps with an ItemSnapshot. Reading is the wider direction: the id
 * and the archived flag are read but not written back, so a map from toMap cannot rebuild the same
 * item. copyInto and copiedIn mirror each other field by field, and a field added to one needs its
 * counterpart in the other.
 */
#include "Item.h"

#include "models/RowRead.h"
#include "models/RowWrite.h"
#include "utils/AppException.h"

#include <QJsonValue>

Item Item::fromMap(const QJsonObject &map)
{
    Item item;
    item.id = RowRead::optionalInteger(map, QStringLiteral("id"));
    item.name = RowRead::text(map.value("name"));
    item.sku = RowRead::text(map.value("sku"));
    item.barcodeValue = RowRead::text(map.value("barcode_value"));
    item.category = RowRead::text(map.value("category"));
    item.hsnCode = RowRead::text(map.value("hsn_code"));
    item.purchasePrice = RowRead::number(map, QStringLiteral("purchase_price"));
    item.sellPrice = RowRead::number(map, QStringLiteral("sell_price"));
    item.stock = RowRead::number(map, QStringLiteral("stock"));
    item.taxRateId = RowRead::optionalInteger(map, QStringLiteral("tax_rate_id"));
    item.unitOfMeasure = RowRead::text(map.value("unit_of_measure"), QStringLiteral("Piece"));
    // Read by hand so that none stays distinct from an empty address: null or absent leaves the
    // optional empty, "" is kept as a text, and a number or object fails the whole read.
    const QJsonValue image = map.value("image_url");
    if (image.isString())
        item.imageUrl = image.toString();
    else if (!image.isNull() && !image.isUndefined())
        throw TypeError(QStringLiteral("An item's \"image_url\" must be a text"));
    item.lowStockAlert = RowRead::number(map, QStringLiteral("low_stock_alert"));
    item.notes = RowRead::text(map.value("notes"));
    item.pricingMode = RowRead::text(map.value("pricing_mode"), QStringLiteral("inclusive"));
    // Only a JSON true archives the item; 1, "true" or a missing key all read as false and raise
    // no error.
    item.isArchived = map.value("is_archived").isBool() && map.value("is_archived").toBool();
    return item;
}

QJsonObject Item::toMap() const
{
    QJsonObject map;
    map.insert("name", name);
    map.insert("sku", sku);
    map.insert("barcode_value", barcodeValue);
    map.insert("category", category);
    map.insert("hsn_code", hsnCode);
    map.insert("purchase_price", purchasePrice);
    map.insert("sell_price", sellPrice);
    map.insert("stock", stock);
    // Both branches are built as QJsonValue so the conditional has one type. An item without a tax
    // rate still sends the key, as null.
    map.insert("tax_rate_id", taxRateId ? QJsonValue(double(*taxRateId)) : QJsonValue(QJsonValue::Null));
    map.insert("unit_of_measure", unitOfMeasure);
    map.insert("image_url", RowWrite::orNull(imageUrl));
    map.insert("low_stock_alert", lowStockAlert);
    map.insert("notes", notes);
    map.insert("pricing_mode", pricingMode);
    return map;
}

// Starts from a full copy, so the id and archived flag carry over. The stock is replaced on every
// call: a caller that only changes the name must pass the current stock.
Item Item::copyWith(double newStock, const Changes &c) const
{
    Item copy = *this;
    copy.stock = newStock;
    if (c.name) copy.name = *c.name;
    if (c.sku) copy.sku = *c.sku;
    if (c.barcodeValue) copy.barcodeValue = *c.barcodeValue;
    if (c.category) copy.category = *c.category;
    if (c.hsnCode) copy.hsnCode = *c.hsnCode;
    if (c.purchasePrice) copy.purchasePrice = *c.purchasePrice;
    if (c.sellPrice) copy.sellPrice = *c.sellPrice;
    // Assigns the inner optional, so a change that holds an empty value clears the tax rate, while
    // an empty outer optional skips this line.
    if (c.taxRateId) copy.taxRateId = *c.taxRateId;
    if (c.unitOfMeasure) copy.unitOfMeasure = *c.unitOfMeasure;
    if (c.imageUrl) copy.imageUrl = *c.imageUrl;
    if (c.lowStockAlert) copy.lowStockAlert = *c.lowStockAlert;
    if (c.notes) copy.notes = *c.notes;
    if (c.pricingMode) copy.pricingMode = *c.pricingMode;
    return copy;
}

// Writes just these five members; whatever else the line holds, such as its price or quantity,
// stays as it was.
void Item::copyInto(ItemSnapshot &line) const
{
    line.itemId = id;
    line.itemNameSnapshot = name;
    line.skuSnapshot = sku;
    line.hsnCodeSnapshot = hsnCode;
    line.unitOfMeasureSnapshot = unitOfMeasure;
}

Item Item::copiedIn(const ItemSnapshot &line)
{
    Item item;
    item.id = line.itemId;
    item.name = line.itemNameSnapshot;
    item.sku = line.skuSnapshot;
    item.hsnCode = line.hsnCodeSnapshot;
    item.unitOfMeasure = line.unitOfMeasureSnapshot;
    return item;
}

bool Item::isExclusivePricing(const QString &pricingMode)
{
    return pricingMode.trimmed().toLower() == QLatin1String("exclusive");
}
