#pragma once

#include "models/Item.h"
#include "models/TaxRate.h"

#include <QString>
#include <optional>

// One editable line of a bill (invoice, quotation, sales order). The price is as entered;
// `pricingMode` tells whether it already includes tax.
struct BillItem {
    Item item;                              // the catalogue item, or one rebuilt from saved snapshots
    double quantity = 1;
    double price = 0;
    QString pricingMode = QStringLiteral("inclusive");
    // A template frozen on the line (an edited invoice's saved rates): it taxes the line
    // whatever the item's template is now. None: the item's current template applies.
    std::optional<TaxRate> taxRate;

    bool operator==(const BillItem &) const = default;
};
