#pragma once

#include "models/ItemSnapshot.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// One line of an invoice: copies of the item and its tax template taken when the invoice was
// written, so later edits of either never change it.
struct InvoiceLine : ItemSnapshot, TaxSnapshot {
    double sellPriceSnapshot = 0;         // as entered, with or without tax
    double quantity = 0;
    double lineTotal = 0;                  // tax included
    double costTotal = 0;                  // the backend's, from the stock the line took
    double profitAmount = 0;

    // TypeError when "id", "invoice_id" or "item_id" is not an integer, an amount not a number,
    // or the name, SKU or HSN code not a text.
    static InvoiceLine fromMap(const QJsonObject &row);
    // One entry of "p_lines": the sixteen keys the editor decides; never cost or profit.
    QJsonObject toRequestMap() const;

    bool operator==(const InvoiceLine &) const = default;
};
