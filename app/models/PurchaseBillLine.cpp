/*
 * Converts one purchase bill line between its JSON map and the struct. The line's own price,
 * quantity and amounts are handled here, while LineSnapshot takes care of the tax fields in both
 * directions and of the item fields on writing. Amounts are carried over unchanged, with no check
 * that they agree with price times quantity.
 */
#include "PurchaseBillLine.h"

#include "models/LineSnapshot.h"
#include "models/RowRead.h"

PurchaseBillLine PurchaseBillLine::fromMap(const QJsonObject &map)
{
    using namespace RowRead;
    PurchaseBillLine line;
    line.itemId = RowRead::optionalInteger(map, QStringLiteral("item_id"));
    line.itemNameSnapshot = text(map, QStringLiteral("item_name_snapshot"));
    line.skuSnapshot = text(map, QStringLiteral("sku_snapshot"));
    line.hsnCodeSnapshot = text(map, QStringLiteral("hsn_code_snapshot"));
    // Fills the inherited tax fields from the same map. The item fields above are read one by one
    // instead, so a new item field needs its own line here.
    LineSnapshot::readTax(line, map);
    line.purchasePriceSnapshot = number(map, QStringLiteral("purchase_price_snapshot"));
    line.quantity = number(map, QStringLiteral("quantity"));
    line.taxAmount = number(map, QStringLiteral("tax_amount"));
    line.netLineTotal = number(map, QStringLiteral("net_line_total"));
    line.grossLineTotal = number(map, QStringLiteral("gross_line_total"));
    line.inputTaxCreditAmount = number(map, QStringLiteral("input_tax_credit_amount"));
    line.blockedTaxAmount = number(map, QStringLiteral("blocked_tax_amount"));
    line.lineTotal = number(map, QStringLiteral("line_total"));
    return line;
}

QJsonObject PurchaseBillLine::toMap() const
{
    // Holds just the eight numbers declared in this struct; the inherited fields are not among
    // them.
    QJsonObject map{
        {QStringLiteral("purchase_price_snapshot"), purchasePriceSnapshot},
        {QStringLiteral("quantity"), quantity},
        {QStringLiteral("tax_amount"), taxAmount},
        {QStringLiteral("net_line_total"), netLineTotal},
        {QStringLiteral("gross_line_total"), grossLineTotal},
        {QStringLiteral("input_tax_credit_amount"), inputTaxCreditAmount},
        {QStringLiteral("blocked_tax_amount"), blockedTaxAmount},
        {QStringLiteral("line_total"), lineTotal},
    };
    // Adds the inherited item and tax fields to the map built above, so it has to run before the
    // map is returned.
    LineSnapshot::writeItemAndTax(*this, map);
    return map;
}
