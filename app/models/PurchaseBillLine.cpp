#include "PurchaseBillLine.h"

#include "models/RowRead.h"

PurchaseBillLine PurchaseBillLine::fromMap(const QJsonObject &map)
{
    using namespace RowRead;
    PurchaseBillLine line;
    line.itemId = RowRead::optionalInteger(map, QStringLiteral("item_id"));
    line.itemNameSnapshot = text(map, QStringLiteral("item_name_snapshot"));
    line.skuSnapshot = text(map, QStringLiteral("sku_snapshot"));
    line.hsnCodeSnapshot = text(map, QStringLiteral("hsn_code_snapshot"));
    line.unitOfMeasureSnapshot = text(map, QStringLiteral("unit_of_measure_snapshot"), QStringLiteral("Piece"));
    line.taxLabelSnapshot = text(map, QStringLiteral("tax_label_snapshot"), QStringLiteral("No Tax"));
    line.taxCategorySnapshot = text(map, QStringLiteral("tax_category_snapshot"));
    line.taxTotalRateSnapshot = number(map, QStringLiteral("tax_total_rate_snapshot"));
    line.cgstRateSnapshot = number(map, QStringLiteral("cgst_rate_snapshot"));
    line.sgstRateSnapshot = number(map, QStringLiteral("sgst_rate_snapshot"));
    line.igstRateSnapshot = number(map, QStringLiteral("igst_rate_snapshot"));
    line.vatRateSnapshot = number(map, QStringLiteral("vat_rate_snapshot"));
    line.pricingModeSnapshot = text(map, QStringLiteral("pricing_mode_snapshot"), QStringLiteral("inclusive"));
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
    return QJsonObject{
        {QStringLiteral("item_id"), itemId ? QJsonValue(*itemId) : QJsonValue()},
        {QStringLiteral("item_name_snapshot"), itemNameSnapshot},
        {QStringLiteral("sku_snapshot"), skuSnapshot},
        {QStringLiteral("hsn_code_snapshot"), hsnCodeSnapshot},
        {QStringLiteral("unit_of_measure_snapshot"), unitOfMeasureSnapshot},
        {QStringLiteral("tax_label_snapshot"), taxLabelSnapshot},
        {QStringLiteral("tax_category_snapshot"), taxCategorySnapshot},
        {QStringLiteral("tax_total_rate_snapshot"), taxTotalRateSnapshot},
        {QStringLiteral("cgst_rate_snapshot"), cgstRateSnapshot},
        {QStringLiteral("sgst_rate_snapshot"), sgstRateSnapshot},
        {QStringLiteral("igst_rate_snapshot"), igstRateSnapshot},
        {QStringLiteral("vat_rate_snapshot"), vatRateSnapshot},
        {QStringLiteral("pricing_mode_snapshot"), pricingModeSnapshot},
        {QStringLiteral("purchase_price_snapshot"), purchasePriceSnapshot},
        {QStringLiteral("quantity"), quantity},
        {QStringLiteral("tax_amount"), taxAmount},
        {QStringLiteral("net_line_total"), netLineTotal},
        {QStringLiteral("gross_line_total"), grossLineTotal},
        {QStringLiteral("input_tax_credit_amount"), inputTaxCreditAmount},
        {QStringLiteral("blocked_tax_amount"), blockedTaxAmount},
        {QStringLiteral("line_total"), lineTotal},
    };
}
