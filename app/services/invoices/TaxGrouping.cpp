/*
 * Adds up tax per category and rate, and decides whether a sale stays within one state. Lines go
 * in through add, which sums unrounded amounts; breakdowns then rounds a copy of each group and
 * sorts them. The state is fixed for the whole grouping, so one invoice is never split both ways.
 * InvoiceDraft fills a grouping from live templates, while ofSavedLines rebuilds one from the
 * rates frozen in stored lines.
 */
#include "TaxGrouping.h"

#include "utils/TaxSplit.h"

#include <algorithm>

QString TaxGrouping::groupKey(const QString &category, double totalRate)
{
    // 18% GST gives "gst_18.000000". The template's name plays no part, so two templates of the
    // same category and rate share a group.
    return category + QLatin1Char('_') + QString::number(totalRate, 'f', 6);
}

double TaxGrouping::netOfTax(double taxInclusive, double totalRate)
{
    // 118 at 18% gives 100.
    return taxInclusive / (totalRate / 100 + 1);
}

void TaxGrouping::add(const TaxRate &rate, double lineTotal)
{
    const QString key = groupKey(rate.taxCategory, rate.totalRate);
    qsizetype index = m_keys.indexOf(key);
    if (index < 0) {
        // The keys and groups run in parallel, so both must be appended together. The label and
        // part rates are those of the first line in the group.
        m_keys.append(key);
        GroupedTaxBreakdown opened;
        opened.label = rate.name;
        opened.category = rate.taxCategory;
        opened.totalRate = rate.totalRate;
        opened.cgstRate = rate.cgstRate;
        opened.sgstRate = rate.sgstRate;
        opened.igstRate = rate.igstRate;
        opened.vatRate = rate.vatRate;
        m_groups.append(opened);
        index = m_groups.size() - 1;
    }
    // Taken after the append, which may move the groups in memory.
    GroupedTaxBreakdown &group = m_groups[index];

    // The line total must already include the tax, whichever way the line was priced.
    const double taxable = netOfTax(lineTotal, rate.totalRate);
    group.taxableValue += taxable;
    // A total of 1180 at 18% is 1000 taxable: parts of 9 and 9 add 90 each, while an integrated 18
    // adds 180.
    if (rate.taxCategory == QLatin1String("gst") && m_sameState) {
        group.cgstAmount += rate.cgstRate / 100 * taxable;
        group.sgstAmount += taxable * (rate.sgstRate / 100);
    } else if (rate.taxCategory == QLatin1String("gst")) {
        group.igstAmount += taxable * (rate.igstRate / 100);
    } else if (rate.taxCategory == QLatin1String("vat")) {
        group.vatAmount += taxable * (rate.vatRate / 100);
    }
    // Any other category counts its taxable value only.
}

GroupedTaxBreakdown TaxGrouping::toPaisa(GroupedTaxBreakdown group)
{
    const double unrounded = group.cgstAmount + group.sgstAmount + group.igstAmount + group.vatAmount;
    if (group.category == QLatin1String("gst")) {
        // The sum is rounded first and then split. Rounding 0.125 and 0.125 separately could give
        // 0.26 for a tax of 0.25.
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
    // For a total of 100 at 18% IGST, 15.2542 becomes 15.25 and the taxable value rises from
    // 84.7458 to 84.75.
    group.taxableValue += unrounded - rounded;
    return group;
}

QList<GroupedTaxBreakdown> TaxGrouping::breakdowns() const
{
    QList<GroupedTaxBreakdown> result;
    for (const GroupedTaxBreakdown &group : m_groups)
        result.append(toPaisa(group));
    // Stable, so groups with equal rates keep the order in which they were opened.
    std::stable_sort(result.begin(), result.end(), [](const GroupedTaxBreakdown &a, const GroupedTaxBreakdown &b) {
        return a.totalRate < b.totalRate;
    });
    return result;
}

bool TaxGrouping::statesMatch(const QString &businessState, const QString &customerState)
{
    const QString business = businessState.trimmed().toLower();
    const QString customer = customerState.trimmed().toLower();
    // Two blank states do not match; an unknown state is never taken as the same.
    return !business.isEmpty() && !customer.isEmpty() && business == customer;
}

QString TaxGrouping::placeOfSupply(const QString &businessState, const QString &customerState)
{
    const QString customer = customerState.trimmed();
    return customer.isEmpty() ? businessState.trimmed() : customer;
}

bool TaxGrouping::suppliedWithinState(const QString &businessState, const QString &customerState)
{
    // A blank customer state falls back to the business's own, so such a sale is within the state
    // whenever that is known.
    return statesMatch(businessState, placeOfSupply(businessState, customerState));
}

bool TaxGrouping::savedWithinState(const QString &businessState, const QString &customerState,
                                   const QList<InvoiceLine> &lines)
{
    // The split a line was charged with is frozen in its rates; the shop's state may have
    // changed since, and the printed tax must stay what was charged.
    // A line carrying every part (none is charged so) says nothing either way.
    for (const InvoiceLine &line : lines) {
        if (line.taxCategorySnapshot != QLatin1String("gst"))
            continue;
        const bool split = line.cgstRateSnapshot > 0 || line.sgstRateSnapshot > 0;
        const bool integrated = line.igstRateSnapshot > 0;
        // The first GST line with just one kind of split decides for the whole invoice.
        if (split != integrated)
            return split;
    }
    return suppliedWithinState(businessState, customerState);
}

QList<GroupedTaxBreakdown> TaxGrouping::ofSavedLines(const QString &businessState, const QString &customerState,
                                                     const QList<InvoiceLine> &lines)
{
    TaxGrouping grouping(savedWithinState(businessState, customerState, lines));
    for (const InvoiceLine &line : lines) {
        // Written as a negation so that a rate that is not a number is skipped as well.
        if (!(line.taxTotalRateSnapshot > 0) || line.taxCategorySnapshot.isEmpty())
            continue;
        grouping.add(TaxRate::frozenIn(line), line.lineTotal);
    }
    return grouping.breakdowns();
}
