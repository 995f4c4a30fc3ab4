#include "InvoiceLine.h"

#include "models/RowRead.h"

#include <QJsonValue>

using namespace RowRead;

InvoiceLine InvoiceLine::fromMap(const QJsonObject &row)
{
    strictInteger(row, QStringLiteral("id"));
    strictInteger(row, QStringLiteral("invoice_id"));
    InvoiceLine line;
    line.itemId = strictInteger(row, QStringLiteral("item_id"));
    line.itemNameSnapshot = strictText(row, QStringLiteral("item_name_snapshot"));
    line.skuSnapshot = strictText(row, QStringLiteral("sku_snapshot"));
    line.hsnCodeSnapshot = strictText(row, QStringLiteral("hsn_code_snapshot"));
    line.unitOfMeasureSnapshot = text(row, QStringLiteral("unit_of_measure_snapshot"), QStringLiteral("Piece"));
    line.taxLabelSnapshot = text(row, QStringLiteral("tax_label_snapshot"), QStringLiteral("No Tax"));
    line.taxCategorySnapshot = text(row, QStringLiteral("tax_category_snapshot"));
    line.taxTotalRateSnapshot = number(row, QStringLiteral("tax_total_rate_snapshot"));
    line.cgstRateSnapshot = number(row, QStringLiteral("cgst_rate_snapshot"));
    line.sgstRateSnapshot = number(row, QStringLiteral("sgst_rate_snapshot"));
    line.igstRateSnapshot = number(row, QStringLiteral("igst_rate_snapshot"));
    line.vatRateSnapshot = number(row, QStringLiteral("vat_rate_snapshot"));
    line.pricingModeSnapshot = text(row, QStringLiteral("pricing_mode_snapshot"), QStringLiteral("inclusive"));
    line.sellPriceSnapshot = number(row, QStringLiteral("sell_price_snapshot"));
    line.quantity = number(row, QStringLiteral("quantity"));
    line.lineTotal = number(row, QStringLiteral("line_total"));
    line.costTotal = number(row, QStringLiteral("cost_total"));
    line.profitAmount = number(row, QStringLiteral("profit_amount"));
    return line;
}

QJsonObject InvoiceLine::toRequestMap() const
{
    QJsonObject map;
    map.insert(QStringLiteral("item_id"), itemId ? QJsonValue(*itemId) : QJsonValue(QJsonValue::Null));
    map.insert(QStringLiteral("item_name_snapshot"), itemNameSnapshot);
    map.insert(QStringLiteral("sku_snapshot"), skuSnapshot);
    map.insert(QStringLiteral("hsn_code_snapshot"), hsnCodeSnapshot);
    map.insert(QStringLiteral("unit_of_measure_snapshot"), unitOfMeasureSnapshot);
    map.insert(QStringLiteral("tax_label_snapshot"), taxLabelSnapshot);
    map.insert(QStringLiteral("tax_category_snapshot"), taxCategorySnapshot);
    map.insert(QStringLiteral("tax_total_rate_snapshot"), taxTotalRateSnapshot);
    map.insert(QStringLiteral("cgst_rate_snapshot"), cgstRateSnapshot);
    map.insert(QStringLiteral("sgst_rate_snapshot"), sgstRateSnapshot);
    map.insert(QStringLiteral("igst_rate_snapshot"), igstRateSnapshot);
    map.insert(QStringLiteral("vat_rate_snapshot"), vatRateSnapshot);
    map.insert(QStringLiteral("pricing_mode_snapshot"), pricingModeSnapshot);
    map.insert(QStringLiteral("sell_price_snapshot"), sellPriceSnapshot);
    map.insert(QStringLiteral("quantity"), quantity);
    map.insert(QStringLiteral("line_total"), lineTotal);
    return map;
}
