#pragma once

#include "models/ItemSnapshot.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// One line of a purchase bill, a row of "purchase_bill_lines": copies of the item, its tax and
// its purchase price as they were when the bill was written, and the line's amounts.
struct PurchaseBillLine : ItemSnapshot, TaxSnapshot {
    double purchasePriceSnapshot = 0;
    double quantity = 0;
    double taxAmount = 0;
    double netLineTotal = 0;
    double grossLineTotal = 0;
    double inputTaxCreditAmount = 0;
    double blockedTaxAmount = 0;
    double lineTotal = 0;

    // TypeError when a number or id has the wrong kind of value.
    static PurchaseBillLine fromMap(const QJsonObject &map);
    // One "p_lines" entry: the 21 keys above.
    QJsonObject toMap() const;

    bool operator==(const PurchaseBillLine &) const = default;
};
