#pragma once

#include "models/ItemSnapshot.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// One line of a quotation: copies of the item, tax template and price as they were when the
// quotation was written.
struct QuotationLine : ItemSnapshot, TaxSnapshot {
    std::optional<qint64> quotationId;      // set by the service when the line is written
    double sellPriceSnapshot = 0;           // the unit price as entered
    double quantity = 0;
    double lineTotal = 0;                   // tax included
    // The user chose "No Tax": the line stays untaxed when reopened, whatever its item's template.
    bool noTax = false;

    // TypeError when "id" or an id is not a number, or an amount not a number.
    static QuotationLine fromMap(const QJsonObject &row);
    QJsonObject toMap() const;

    bool operator==(const QuotationLine &) const = default;
};
