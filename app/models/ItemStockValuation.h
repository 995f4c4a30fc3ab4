#pragma once

// The summed open batches of one item.
struct ItemStockValuation {
    double quantity = 0;
    double value = 0;

    // Value per unit; 0 below a quantity of 0.0001.
    double averageCost() const { return (quantity < 0 ? -quantity : quantity) >= 0.0001 ? value / quantity : 0; }

    bool operator==(const ItemStockValuation &) const = default;
};
