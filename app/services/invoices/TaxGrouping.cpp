#include "TaxGrouping.h"

#include "utils/TaxSplit.h"

#include <algorithm>

GroupedTaxAccumulator::GroupedTaxAccumulator(QString label_, QString category_, double totalRate_, double cgstRate_,
                                             double sgstRate_, double igstRate_, double vatRate_)
    : label(std::move(label_)), category(std::move(category_)), totalRate(totalRate_), cgstRate(cgstRate_),
      sgstRate(sgstRate_), igstRate(igstRate_), vatRate(vatRate_)
{
}

GroupedTaxBreakdown GroupedTaxAccumulator::toBreakdown() const
{
    return {label,    category,  totalRate,  taxableValue, cgstRate,   sgstRate,
            igstRate, vatRate,   cgstAmount, sgstAmount,   igstAmount, vatAmount};
}

QString TaxGrouping::groupKey(const QString &category, double totalRate)
{
    return category + QLatin1Char('_') + QString::number(totalRate, 'f', 6);
}

LineTax TaxGrouping::add(const GroupedTaxBreakdown &rates, double lineTotal)
{
    const QString key = groupKey(rates.category, rates.totalRate);
    qsizetype index = m_keys.indexOf(key);
    if (index < 0) {
        m_keys.append(key);
        m_groups.append(GroupedTaxAccumulator(rates.label, rates.category, rates.totalRate, rates.cgstRate,
                                              rates.sgstRate, rates.igstRate, rates.vatRate));
        index = m_groups.size() - 1;
    }
    GroupedTaxAccumulator &group = m_groups[index];

    LineTax tax;
    tax.taxable = lineTotal / (rates.totalRate / 100 + 1);
    group.taxableValue += tax.taxable;
    if (rates.category == QLatin1String("gst") && m_sameState) {
        tax.cgst = rates.cgstRate / 100 * tax.taxable;
        tax.sgst = tax.taxable * (rates.sgstRate / 100);
        group.cgstAmount += tax.cgst;
        group.sgstAmount += tax.sgst;
    } else if (rates.category == QLatin1String("gst")) {
        tax.igst = tax.taxable * (rates.igstRate / 100);
        group.igstAmount += tax.igst;
    } else if (rates.category == QLatin1String("vat")) {
        tax.vat = tax.taxable * (rates.vatRate / 100);
        group.vatAmount += tax.vat;
    }
    // Any other category counts its taxable value only.
    return tax;
}

GroupedTaxBreakdown TaxGrouping::toPaisa(GroupedTaxBreakdown group)
{
    const double unrounded = group.cgstAmount + group.sgstAmount + group.igstAmount + group.vatAmount;
    if (group.category == QLatin1String("gst")) {
        const TaxSplit::Pair pair =
            TaxSplit::cgstSgst(TaxSplit::toPaisa(group.cgstAmount + group.sgstAmount), group.cgstRate, group.sgstRate);
        group.cgstAmount = pair.cgst;
        group.sgstAmount = pair.sgst;
        group.igstAmount = TaxSplit::toPaisa(group.igstAmount);
    } else if (group.category == QLatin1String("vat")) {
        group.vatAmount = TaxSplit::toPaisa(group.vatAmount);
    } else {
        return group;
    }
    // What rounding took from the tax stays in the taxable value, so that taxable value and tax
    // still make up the lines' totals.
    const double rounded = group.cgstAmount + group.sgstAmount + group.igstAmount + group.vatAmount;
    group.taxableValue += unrounded - rounded;
    return group;
}

QList<GroupedTaxBreakdown> TaxGrouping::breakdowns() const
{
    QList<GroupedTaxBreakdown> result;
    for (const GroupedTaxAccumulator &group : m_groups)
        result.append(toPaisa(group.toBreakdown()));
    std::stable_sort(result.begin(), result.end(), [](const GroupedTaxBreakdown &a, const GroupedTaxBreakdown &b) {
        return a.totalRate < b.totalRate;
    });
    return result;
}

bool TaxGrouping::statesMatch(const QString &businessState, const QString &customerState)
{
    const QString business = businessState.trimmed().toLower();
    const QString customer = customerState.trimmed().toLower();
    return !business.isEmpty() && !customer.isEmpty() && business == customer;
}

QList<GroupedTaxBreakdown> TaxGrouping::ofSavedLines(const QString &businessState, const QString &customerState,
                                                     const QList<InvoiceLine> &lines)
{
    TaxGrouping grouping(statesMatch(businessState, customerState));
    for (const InvoiceLine &line : lines) {
        if (!(line.taxTotalRateSnapshot > 0) || line.taxCategorySnapshot.isEmpty())
            continue;
        GroupedTaxBreakdown rates;
        rates.label = line.taxLabelSnapshot;
        rates.category = line.taxCategorySnapshot;
        rates.totalRate = line.taxTotalRateSnapshot;
        rates.cgstRate = line.cgstRateSnapshot;
        rates.sgstRate = line.sgstRateSnapshot;
        rates.igstRate = line.igstRateSnapshot;
        rates.vatRate = line.vatRateSnapshot;
        grouping.add(rates, line.lineTotal);
    }
    return grouping.breakdowns();
}
