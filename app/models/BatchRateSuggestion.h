#pragma once

// The open stock of one item at one purchase rate.
struct BatchRateSuggestion {
    double purchasePrice = 0;
    double quantity = 0;

    bool operator==(const BatchRateSuggestion &) const = default;
};
