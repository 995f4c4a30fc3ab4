#include "ItemTaxPreview.h"

ItemTaxPreview ItemTaxPreview::compute(double price, const std::optional<TaxRate> &rate, const QString &pricingMode)
{
    ItemTaxPreview preview;
    if (price <= 0 || !rate)
        return preview;
    const double total = rate->totalRate;
    if (total <= 0) {
        preview.taxableValue = price;
        preview.finalSellingPrice = price;
        return preview;
    }
    if (pricingMode == QLatin1String("exclusive")) {
        preview.taxableValue = price;
        preview.taxAmount = total / 100 * price;
        preview.finalSellingPrice = price + preview.taxAmount;
    } else {
        preview.taxableValue = price / (1 + total / 100);
        preview.taxAmount = price - preview.taxableValue;
        preview.finalSellingPrice = price;
    }
    preview.cgstAmount = rate->cgstRate / 100 * preview.taxableValue;
    preview.sgstAmount = rate->sgstRate / 100 * preview.taxableValue;
    preview.igstAmount = rate->igstRate / 100 * preview.taxableValue;
    preview.vatAmount = rate->vatRate / 100 * preview.taxableValue;
    return preview;
}

