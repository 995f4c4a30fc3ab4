#pragma once

#include "models/InvoiceLine.h"
#include "models/TaxRate.h"

#include <QList>
#include <QString>

// One finished tax group of a bill: the lines of one category and total rate, with the heading
// and rates of the line that opened it and the sums of all its lines.
struct GroupedTaxBreakdown {
    QString label;
    QString category;
    double totalRate = 0;
    double taxableValue = 0;
    double cgstRate = 0;
    double sgstRate = 0;
    double igstRate = 0;
    double vatRate = 0;
    double cgstAmount = 0;
    double sgstAmount = 0;
    double igstAmount = 0;
    double vatAmount = 0;

    bool operator==(const GroupedTaxBreakdown &) const = default;
};

// The one grouping rule of the editor's summary and the printed invoice: taxed lines grouped by
// category and total rate (key "gst_18.000000"), the taxable value taken out of the tax-inclusive
// line total, GST split into CGST and SGST within one state and IGST across states, VAT alone;
// each group's tax rounded once to the paisa; groups ordered by total rate, ties in the order
// they opened.
class TaxGrouping {
public:
    explicit TaxGrouping(bool sameState) : m_sameState(sameState) {}

    // A line whose rate has a total above 0. A new group takes the rate's name as its heading and
    // its category and component rates; the amounts are computed with this line's own rates,
    // unrounded.
    void add(const TaxRate &rate, double lineTotal);
    // The finished groups, their tax to the paisa (see toPaisa).
    QList<GroupedTaxBreakdown> breakdowns() const;
    // A group's tax rounded once to the paisa, per component kind: a CGST/SGST pair divides its
    // rounded sum by the group's rates; IGST and VAT are rounded each. The taxable value keeps
    // what rounding moved, so taxable value plus tax stays the lines' total.
    static GroupedTaxBreakdown toPaisa(GroupedTaxBreakdown group);

    static QString groupKey(const QString &category, double totalRate);
    // A tax-inclusive amount without its tax at `totalRate` percent, unrounded: the taxable value
    // of a line and what its profit is reckoned on.
    static double netOfTax(double taxInclusive, double totalRate);
    // The printed invoice's same-state test: both states present and equal, trimmed and
    // without regard to case.
    static bool statesMatch(const QString &businessState, const QString &customerState);
    // Where a sale is supplied: the customer's state, or the shop's own for a sale over the
    // counter to a customer without one.
    static QString placeOfSupply(const QString &businessState, const QString &customerState);
    // A sale within the shop's state: GST splits into CGST and SGST.
    static bool suppliedWithinState(const QString &businessState, const QString &customerState);
    // Whether saved lines were charged CGST and SGST: as their frozen rates say, and by the
    // states only when no GST line holds one kind of part alone.
    static bool savedWithinState(const QString &businessState, const QString &customerState,
                                 const QList<InvoiceLine> &lines);
    // The groups of saved lines, from their stored snapshots: lines with a total rate above 0
    // and a category take part, split as savedWithinState says.
    static QList<GroupedTaxBreakdown> ofSavedLines(const QString &businessState, const QString &customerState,
                                                   const QList<InvoiceLine> &lines);

private:
    bool m_sameState;
    QList<QString> m_keys;
    QList<GroupedTaxBreakdown> m_groups;   // amounts unrounded until breakdowns()
};
