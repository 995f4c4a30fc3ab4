#include "InvoiceLine.h"

#include "models/RowRead.h"

#include <QJsonValue>

using namespace RowRead;

InvoiceLine InvoiceLine::fromMap(const QJsonObject &row)
{
    strictInteger(row, QStringLiteral("id"));
    strictInteger(row, QStringLiteral("invoice_id"));
    InvoiceLine line;
    line.item_id = strictInteger(row, QStringLiteral("item_id"));
    line.item_name_snapshot = strictText(row, QStringLiteral("item_name_snapshot"));
    line.sku_snapshot = strictText(row, QStringLiteral("sku_snapshot"));
    line.hsn_code_snapshot = strictText(row, QStringLiteral("hsn_code_snapshot"));
    line.unit_of_measure_snapshot = text(row, QStringLiteral("unit_of_measure_snapshot"), QStringLiteral("Piece"));
    line.tax_label_snapshot = text(row, QStringLiteral("tax_label_snapshot"), QStringLiteral("No Tax"));
    line.tax_category_snapshot = text(row, QStringLiteral("tax_category_snapshot"));
    line.tax_total_rate_snapshot = number(row, QStringLiteral("tax_total_rate_snapshot"));
    line.cgst_rate_snapshot = number(row, QStringLiteral("cgst_rate_snapshot"));
    line.sgst_rate_snapshot = number(row, QStringLiteral("sgst_rate_snapshot"));
    line.igst_rate_snapshot = number(row, QStringLiteral("igst_rate_snapshot"));
    line.vat_rate_snapshot = number(row, QStringLiteral("vat_rate_snapshot"));
    line.pricing_mode_snapshot = text(row, QStringLiteral("pricing_mode_snapshot"), QStringLiteral("inclusive"));
    line.sell_price_snapshot = number(row, QStringLiteral("sell_price_snapshot"));
    line.quantity = number(row, QStringLiteral("quantity"));
    line.line_total = number(row, QStringLiteral("line_total"));
    line.cost_total = number(row, QStringLiteral("cost_total"));
    line.profit_amount = number(row, QStringLiteral("profit_amount"));
    return line;
}

QJsonObject InvoiceLine::toRequestMap() const
{
    QJsonObject map;
    map.insert(QStringLiteral("item_id"), item_id ? QJsonValue(*item_id) : QJsonValue(QJsonValue::Null));
    map.insert(QStringLiteral("item_name_snapshot"), item_name_snapshot);
    map.insert(QStringLiteral("sku_snapshot"), sku_snapshot);
    map.insert(QStringLiteral("hsn_code_snapshot"), hsn_code_snapshot);
    map.insert(QStringLiteral("unit_of_measure_snapshot"), unit_of_measure_snapshot);
    map.insert(QStringLiteral("tax_label_snapshot"), tax_label_snapshot);
    map.insert(QStringLiteral("tax_category_snapshot"), tax_category_snapshot);
    map.insert(QStringLiteral("tax_total_rate_snapshot"), tax_total_rate_snapshot);
    map.insert(QStringLiteral("cgst_rate_snapshot"), cgst_rate_snapshot);
    map.insert(QStringLiteral("sgst_rate_snapshot"), sgst_rate_snapshot);
    map.insert(QStringLiteral("igst_rate_snapshot"), igst_rate_snapshot);
    map.insert(QStringLiteral("vat_rate_snapshot"), vat_rate_snapshot);
    map.insert(QStringLiteral("pricing_mode_snapshot"), pricing_mode_snapshot);
    map.insert(QStringLiteral("sell_price_snapshot"), sell_price_snapshot);
    map.insert(QStringLiteral("quantity"), quantity);
    map.insert(QStringLiteral("line_total"), line_total);
    return map;
}
