#pragma once

#include "models/Item.h"
#include "models/TaxRate.h"

#include <QList>
#include <optional>

// The profit one unit of an item makes at its sell price, reckoned as invoices reckon a line's:
// on the price without its tax, less the cost.
class ItemProfit {
public:
    // The item's template among `rates`; none without one or when it is not among them.
    static std::optional<TaxRate> templateOf(const Item &item, const QList<TaxRate> &rates);
    // The sell price without tax: a tax-inclusive price under a template above 0 % has it taken
    // out; a price that excludes tax is already net.
    static double netSellPrice(const Item &item, const std::optional<TaxRate> &rate);
    static double perUnit(const Item &item, const std::optional<TaxRate> &rate, double cost);
};
