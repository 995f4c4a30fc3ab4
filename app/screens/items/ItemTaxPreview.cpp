#include "ItemTaxPreview.h"

#include "utils/TaxSplit.h"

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
    // The tax to the paisa, as an invoice of this one item would show it: the CGST/SGST pair
    // divides the rounded tax, and the taxable value keeps what the rounding moved.
    const bool exclusive = pricingMode == QLatin1String("exclusive");
    const double taxable = exclusive ? price : price / (1 + total / 100);
    preview.taxAmount = TaxSplit::toPaisa(total / 100 * taxable);
    preview.taxableValue = exclusive ? price : price - preview.taxAmount;
    preview.finalSellingPrice = exclusive ? price + preview.taxAmount : price;
    const TaxSplit::Pair pair = TaxSplit::cgstSgst(
        TaxSplit::toPaisa(rate->cgstRate / 100 * taxable + rate->sgstRate / 100 * taxable), rate->cgstRate,
        rate->sgstRate);
    preview.cgstAmount = pair.cgst;
    preview.sgstAmount = pair.sgst;
    preview.igstAmount = TaxSplit::toPaisa(rate->igstRate / 100 * taxable);
    preview.vatAmount = TaxSplit::toPaisa(rate->vatRate / 100 * taxable);
    return preview;
}

