#pragma once

#include "models/TaxRate.h"

#include <QString>
#include <optional>

// How one sell price splits into taxable value and tax under a template and pricing mode.
struct ItemTaxPreview {
    double taxableValue = 0;
    double taxAmount = 0;
    double cgstAmount = 0;
    double sgstAmount = 0;
    double igstAmount = 0;
    double vatAmount = 0;
    double finalSellingPrice = 0;

    // Tax to the paisa as a bill shows it; the empty breakdown without a template or for a price
    // of 0 or less.
    static ItemTaxPreview compute(double sellPrice, const std::optional<TaxRate> &rate, const QString &pricingMode);

    bool operator==(const ItemTaxPreview &) const = default;
};
