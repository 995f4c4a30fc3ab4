/*
 * Reads one storefront row into a struct for display; there is no way back to a row here. Most
 * fields have a fallback, so a sparse row still gives a usable item.
 */
#include "RemoteCatalogueItem.h"

#include "models/RowRead.h"

RemoteCatalogueItem RemoteCatalogueItem::fromMap(const QJsonObject &row)
{
    using namespace RowRead;
    RemoteCatalogueItem item;
    item.id = text(row, QStringLiteral("id"));
    item.businessId = text(row, QStringLiteral("business_id"));
    // Stays empty when the row names no local item.
    item.localItemId = strictInteger(row, QStringLiteral("local_item_id"));
    item.itemName = text(row, QStringLiteral("item_name"));
    item.sku = text(row, QStringLiteral("sku"));
    item.category = text(row, QStringLiteral("category"));
    item.hsnCode = text(row, QStringLiteral("hsn_code"));
    item.sellPrice = number(row, QStringLiteral("sell_price"));
    item.taxRate = number(row, QStringLiteral("tax_rate"));
    item.taxNote = text(row, QStringLiteral("tax_note"));
    item.stockValue = number(row, QStringLiteral("stock_value"));
    item.unitOfMeasure = text(row, QStringLiteral("unit_of_measure"), QStringLiteral("Piece"));
    // Anything but a boolean true, a missing key included, leaves the item out of stock and
    // unpublished, so an incomplete row never shows as available.
    item.inStock = isTrue(row, QStringLiteral("in_stock"));
    item.isPublished = isTrue(row, QStringLiteral("is_published"));
    item.imageUrl = strictOptionalText(row, QStringLiteral("image_url"));
    return item;
}
