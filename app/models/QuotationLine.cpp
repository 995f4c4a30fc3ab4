#include "QuotationLine.h"

#include "models/InvoiceRowRead.h"
#include "models/RowRead.h"
#include "utils/AppException.h"

#include <QJsonValue>
#include <cmath>

namespace {

std::optional<qint64> wholeId(const QJsonObject &row, const QString &key)
{
    const QJsonValue value = row.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isDouble())
        throw TypeError(QStringLiteral("\"%1\" must be a number").arg(key));
    return static_cast<qint64>(std::trunc(value.toDouble()));
}

} // namespace

QuotationLine QuotationLine::fromMap(const QJsonObject &row)
{
    using namespace InvoiceRowRead;
    wholeId(row, QStringLiteral("id"));
    QuotationLine line;
    line.quotationId = wholeId(row, QStringLiteral("quotation_id"));
    line.itemId = wholeId(row, QStringLiteral("item_id"));
    line.itemNameSnapshot = text(row, QStringLiteral("item_name_snapshot"));
    line.skuSnapshot = text(row, QStringLiteral("sku_snapshot"));
    line.hsnCodeSnapshot = text(row, QStringLiteral("hsn_code_snapshot"));
    line.unitOfMeasureSnapshot = text(row, QStringLiteral("unit_of_measure_snapshot"), QStringLiteral("Piece"));
    line.taxLabelSnapshot = text(row, QStringLiteral("tax_label_snapshot"), QStringLiteral("No Tax"));
    line.taxCategorySnapshot = text(row, QStringLiteral("tax_category_snapshot"));
    line.taxTotalRateSnapshot = amount(row, QStringLiteral("tax_total_rate_snapshot"));
    line.cgstRateSnapshot = amount(row, QStringLiteral("cgst_rate_snapshot"));
    line.sgstRateSnapshot = amount(row, QStringLiteral("sgst_rate_snapshot"));
    line.igstRateSnapshot = amount(row, QStringLiteral("igst_rate_snapshot"));
    line.vatRateSnapshot = amount(row, QStringLiteral("vat_rate_snapshot"));
    line.pricingModeSnapshot = text(row, QStringLiteral("pricing_mode_snapshot"), QStringLiteral("inclusive"));
    line.sellPriceSnapshot = amount(row, QStringLiteral("sell_price_snapshot"));
    line.quantity = amount(row, QStringLiteral("quantity"));
    line.lineTotal = amount(row, QStringLiteral("line_total"));
    line.noTax = _parseBool(row.value(QStringLiteral("no_tax")), false);
    return line;
}

QJsonObject QuotationLine::toMap() const
{
    QJsonObject map;
    map.insert(QStringLiteral("quotation_id"), quotationId ? QJsonValue(*quotationId) : QJsonValue(QJsonValue::Null));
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
    map.insert(QStringLiteral("no_tax"), noTax);
    return map;
}
