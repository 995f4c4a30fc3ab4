#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// One line of an invoice: copies of the item and its tax template taken when the invoice was
// written, so later edits of either never change it. Rates are percentages.
struct InvoiceLine {
    std::optional<qint64> item_id;
    QString item_name_snapshot;
    QString sku_snapshot;
    QString hsn_code_snapshot;
    QString unit_of_measure_snapshot = QStringLiteral("Piece");
    QString tax_label_snapshot = QStringLiteral("No Tax");
    QString tax_category_snapshot;          // "gst", "vat" or "" untaxed
    double tax_total_rate_snapshot = 0;
    double cgst_rate_snapshot = 0;
    double sgst_rate_snapshot = 0;
    double igst_rate_snapshot = 0;
    double vat_rate_snapshot = 0;
    QString pricing_mode_snapshot = QStringLiteral("inclusive");
    double sell_price_snapshot = 0;         // as entered, with or without tax
    double quantity = 0;
    double line_total = 0;                  // tax included
    double cost_total = 0;                  // the backend's, from the stock the line took
    double profit_amount = 0;

    // TypeError when "id", "invoice_id" or "item_id" is not an integer, an amount not a number,
    // or the name, SKU or HSN code not a text.
    static InvoiceLine fromMap(const QJsonObject &row);
    // One entry of "p_lines": the sixteen keys the editor decides; never cost or profit.
    QJsonObject toRequestMap() const;

    bool operator==(const InvoiceLine &) const = default;
};
