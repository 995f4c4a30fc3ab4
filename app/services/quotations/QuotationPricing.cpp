/*
 * Prices draft quotation lines and converts them to and from their stored form. appliedTaxRate
 * settles the rate first, and lineTotal and taxableTotal take that result as given, without
 * looking at noTax or the setup themselves. totals and snapshot both follow this route, so a line
 * is stored with the same total it adds to the grand total. Amounts are not rounded here and no
 * state is kept.
 */
#include "QuotationPricing.h"

#include "models/RecordLookup.h"

bool QuotationPricing::canApplyTax(const QuotationTaxSetup &setup)
{
    // A customer without a state buys at the shop: its own state is the place of supply.
    return setup.taxEnabled && !setup.businessState.trimmed().isEmpty();
}

std::optional<TaxRate> QuotationPricing::findTaxRateForItem(const Item &item, const QList<TaxRate> &rates)
{
    return recordWithId(rates, item.taxRateId);
}

std::optional<TaxRate> QuotationPricing::appliedTaxRate(const QuotationDraftLine &line, const QuotationTaxSetup &setup)
{
    // Tested before the line's own rate, so a rate still set on a "No Tax" line has no effect.
    if (!canApplyTax(setup) || line.noTax)
        return std::nullopt;
    if (line.bill.taxRate)
        return line.bill.taxRate;
    return findTaxRateForItem(line.bill.item, setup.rates);
}

bool QuotationPricing::isExclusive(const QString &pricingMode)
{
    return Item::isExclusivePricing(pricingMode);
}

double QuotationPricing::lineTotal(const BillItem &line, const std::optional<TaxRate> &rate)
{
    const double base = line.price * line.quantity;
    const double r = rate ? rate->totalRate : 0;
    // Two units at 100 with 18% give 236 when exclusive; an inclusive price already holds its tax
    // and stays 200.
    if (isExclusive(line.pricingMode) && r > 0)
        return base * (1 + r / 100);
    return base;
}

double QuotationPricing::taxableTotal(const BillItem &line, const std::optional<TaxRate> &rate)
{
    const double total = lineTotal(line, rate);
    const double r = rate ? rate->totalRate : 0;
    if (r <= 0)
        return total;
    // The untaxed base is at hand, so nothing is divided back out of the total.
    if (isExclusive(line.pricingMode))
        return line.price * line.quantity;
    // An inclusive 118 at 18% gives 118 / 1.18 = 100, leaving 18 as tax.
    return total / (1 + r / 100);
}

QuotationTotals QuotationPricing::totals(const QList<QuotationDraftLine> &lines, const QuotationTaxSetup &setup)
{
    QuotationTotals totals;
    for (const QuotationDraftLine &line : lines) {
        const std::optional<TaxRate> rate = appliedTaxRate(line, setup);
        const double total = lineTotal(line.bill, rate);
        const double taxable = taxableTotal(line.bill, rate);
        totals.subtotal += taxable;
        totals.tax += total - taxable;
        totals.grandTotal += total;
    }
    return totals;
}

QuotationLine QuotationPricing::snapshot(const QuotationDraftLine &line, const QuotationTaxSetup &setup)
{
    const std::optional<TaxRate> rate = appliedTaxRate(line, setup);
    QuotationLine stored;
    line.bill.item.copyInto(stored);
    // Freezes the rate that applied, not the item's template, so an untaxed line is stored without
    // one.
    TaxRate::freezeInto(rate, stored);
    stored.pricingModeSnapshot = line.bill.pricingMode;
    stored.sellPriceSnapshot = line.bill.price;
    stored.quantity = line.bill.quantity;
    stored.lineTotal = lineTotal(line.bill, rate);
    stored.noTax = line.noTax;
    return stored;
}

QuotationDraftLine QuotationPricing::fromStored(const QuotationLine &stored, const QList<Item> &items,
                                                const QList<TaxRate> &rates)
{
    QuotationDraftLine line;
    if (const std::optional<Item> known = recordWithId(items, stored.itemId)) {
        line.bill.item = *known;
    } else {
        Item rebuilt = Item::copiedIn(stored);
        rebuilt.pricingMode = stored.pricingModeSnapshot;
        rebuilt.sellPrice = stored.sellPriceSnapshot;
        line.bill.item = rebuilt;
    }
    // Price and mode come from the snapshots even for a known item, so later catalogue changes
    // leave the quoted price alone.
    line.bill.quantity = stored.quantity;
    line.bill.price = stored.sellPriceSnapshot;
    line.bill.pricingMode = stored.pricingModeSnapshot;
    line.noTax = stored.noTax;
    for (const TaxRate &rate : rates) {
        // Both label and rate must match. Without a match the line gets no rate here, and
        // appliedTaxRate turns to the item's template.
        if (rate.name == stored.taxLabelSnapshot && rate.totalRate == stored.taxTotalRateSnapshot) {
            line.bill.taxRate = rate;
            break;
        }
    }
    return line;
}
