/*
 * Takes the tax out of a sell price where the item's template and pricing mode call for it, then
 * subtracts the cost.
 */
#include "ItemProfit.h"

#include "services/invoices/TaxGrouping.h"

std::optional<TaxRate> ItemProfit::templateOf(const Item &item, const QList<TaxRate> &rates)
{
    if (item.taxRateId)
        for (const TaxRate &rate : rates)
            if (rate.id == item.taxRateId)
                return rate;
    return std::nullopt;
}

double ItemProfit::netSellPrice(const Item &item, const std::optional<TaxRate> &rate)
{
    // With a sell price of 100, a missing template or a 0 % rate gives 100 back.
    if (!rate || rate->totalRate <= 0 || Item::isExclusivePricing(item.pricingMode))
        return item.sellPrice;
    return TaxGrouping::netOfTax(item.sellPrice, rate->totalRate);
}

double ItemProfit::perUnit(const Item &item, const std::optional<TaxRate> &rate, double cost)
{
    return netSellPrice(item, rate) - cost;
}
