/*
 * Turns the invoice being edited into display rows and line labels, with no widgets and nothing
 * kept between calls. rows takes one draft from the state, works out its totals and then its
 * payment snapshot, and appends rows from top to bottom: a note on the tax treatment, the
 * subtotal, the tax rows, then the grand total and the payment. Four answers from the state and
 * the draft steer the tax rows: whether tax shows, whether this is a GST invoice, whether tax can
 * apply and whether both states are the same. displayRate and lineTaxLabel answer for a single
 * line from the same applied rate.
 */
#include "InvoiceSummary.h"

#include "InvoiceEditorState.h"
#include "models/PaymentMode.h"
#include "utils/CurrencyFormat.h"
#include "utils/NumberText.h"

namespace {

using Row = InvoiceSummaryRow;
using Kind = InvoiceSummaryRow::Kind;

// The braces fill InvoiceSummaryRow by position (kind, label, value, muted, inGroup), so
// reordering its fields would change what the rows built this way mean.
Row note(const QString &text)
{
    return {Kind::Note, text, {}, false, false};
}

// Formatting happens here, so a row holds text, and two rows compare equal when their shown
// amounts do.
Row money(const QString &label, double amount, bool muted = false, bool inGroup = false)
{
    return {Kind::Row, label, CurrencyFormat::format(amount), muted, inGroup};
}

} // namespace

QString InvoiceSummary::title(const InvoiceEditorState &state)
{
    return state.showsTax() ? QStringLiteral("Tax & Summary") : QStringLiteral("Summary");
}

QList<InvoiceSummaryRow> InvoiceSummary::rows(const InvoiceEditorState &state)
{
    const InvoiceDraft draft = state.draft();
    // The snapshot needs the grand total, so the totals come first. Both are taken from the one
    // draft above and so describe the same moment.
    const InvoiceTotals totals = draft.totals();
    const PaymentSnapshot snapshot = draft.paymentSnapshot(totals.grandTotal);
    const bool taxOn = state.showsTax();
    const bool gst = draft.isGstInvoice();
    const bool applies = draft.canApplyTax();
    const bool same = draft.isSameState();
    // A bill of supply charges no tax, so it shows no tax rows, not even at zero.
    const bool billOfSupply = taxOn && !gst;
    QList<Row> rows;

    // The first match wins. The missing business state is told before any split is named, and the
    // counter sale comes before the plain same-state note so that its fuller text, which names the
    // state, is used where both hold.
    if (taxOn) {
        if (!gst)
            rows.append(note(QStringLiteral("This bill will be saved as Bill of Supply. Tax will be forced to zero and "
                                            "visible item prices will be treated as final bill prices.")));
        else if (!applies)
            rows.append(note(QStringLiteral("GST Invoice selected. Tax will apply once the business's state is set in "
                                            "the business profile.")));
        else if (draft.suppliedAtTheShop())
            rows.append(note(QStringLiteral("No customer state: a sale over the counter is supplied in %1, the "
                                            "business's state. Same state tax will apply as CGST + SGST.")
                                 .arg(draft.placeOfSupply())));
        else if (same)
            rows.append(note(QStringLiteral("Same state tax will apply. Inclusive GST will be extracted as CGST + SGST.")));
        else
            rows.append(note(QStringLiteral("Different state tax will apply. Inclusive GST will be extracted as IGST.")));
    }
    rows.append(money(QStringLiteral("Subtotal"), totals.subtotal));

    if (billOfSupply) {
        // No tax rows.
    } else if (!totals.taxBreakdowns.isEmpty()) {
        rows.append({Kind::Heading, QStringLiteral("Tax Breakdown"), {}, false, false});
        // A group becomes a title, its taxable value and its tax: CGST and SGST for gst within one
        // state, IGST for gst across states. Each label shows that tax's own rate, not the sum of
        // the two.
        for (const GroupedTaxBreakdown &group : totals.taxBreakdowns) {
            rows.append({Kind::GroupTitle, group.label, {}, false, true});
            rows.append(money(QStringLiteral("Taxable Value"), group.taxableValue, false, true));
            if (group.category == QLatin1String("gst") && same) {
                rows.append(money(QStringLiteral("CGST ") + NumberText::taxRate(group.cgstRate) + QLatin1Char('%'),
                                  group.cgstAmount, false, true));
                rows.append(money(QStringLiteral("SGST ") + NumberText::taxRate(group.sgstRate) + QLatin1Char('%'),
                                  group.sgstAmount, false, true));
            } else if (group.category == QLatin1String("gst")) {
                rows.append(money(QStringLiteral("IGST ") + NumberText::taxRate(group.igstRate) + QLatin1Char('%'),
                                  group.igstAmount, false, true));
            } else {
                // Whatever is not "gst" lands here, so a new category would read as VAT until it
                // gets a branch.
                rows.append(money(QStringLiteral("VAT ") + NumberText::taxRate(group.vatRate) + QLatin1Char('%'),
                                  group.vatAmount, false, true));
            }
        }
    } else {
        // Without breakdowns the rows come from the invoice totals. The two GST conditions below
        // are exact opposites, so GST items get either CGST with SGST or IGST, never both; while
        // tax cannot apply yet, they get the first pair, muted if tax shows.
        const bool muted = taxOn && !applies;
        if (draft.hasGstItems() && (same || !applies)) {
            rows.append(money(QStringLiteral("CGST"), totals.cgstAmount, muted));
            rows.append(money(QStringLiteral("SGST"), totals.sgstAmount, muted));
        }
        if (draft.hasGstItems() && applies && !same)
            rows.append(money(QStringLiteral("IGST"), totals.igstAmount, muted));
        // A GST invoice waiting for the business's state shows no "VAT 0.00": it would name a tax
        // this invoice never charges.
        if (draft.hasVatItems())
            rows.append(money(QStringLiteral("VAT"), totals.vatAmount, muted));
    }

    if (taxOn && !billOfSupply) {
        rows.append(money(QStringLiteral("Total Tax"), totals.taxAmount, !applies));
        // Tax within the tolerance counts as none, so a rounding remainder does not bring up the
        // notes on output tax.
        if (gst && totals.taxAmount > InvoiceDraft::tolerance) {
            if (!applies) {
                rows.append(note(QStringLiteral("Set the business's state in the business profile to see CGST/SGST or "
                                                "IGST split.")));
            } else if (same) {
                rows.append(note(QStringLiteral("Same state invoice: tax will be added to Output CGST + Output SGST.")));
                rows.append(money(QStringLiteral("Output CGST"), totals.cgstAmount));
                rows.append(money(QStringLiteral("Output SGST"), totals.sgstAmount));
            } else {
                rows.append(note(QStringLiteral("Different state invoice: tax will be added to Output IGST.")));
                rows.append(money(QStringLiteral("Output IGST"), totals.igstAmount));
            }
        }
    }
    // From here on the rows are the same for any invoice, whatever the tax choices above added.
    rows.append({Kind::Divider, {}, {}, false, false});
    rows.append({Kind::Emphasised, QStringLiteral("Grand Total"), CurrencyFormat::format(totals.grandTotal), false, false});
    rows.append({Kind::Row, QStringLiteral("Payment Mode"), PaymentMode::label(state.paymentMode), false, false});
    rows.append({Kind::Row, QStringLiteral("Payment Status"), InvoiceDraft::paymentStatusLabel(snapshot.status), false, false});
    rows.append(money(QStringLiteral("Paid Amount"), snapshot.paidAmount));
    rows.append(money(QStringLiteral("Due Amount"), snapshot.dueAmount));
    return rows;
}

// The line must be a valid index into billItems; it is not checked here.
double InvoiceSummary::displayRate(const InvoiceEditorState &state, int line)
{
    const InvoiceDraft draft = state.draft();
    const BillItem &bill = state.billItems.at(line);
    const std::optional<TaxRate> rate = draft.appliedTaxRateFor(bill);
    // An inclusive 118 at 18% shows as 118 / 1.18 = 100. An exclusive price already leaves the tax
    // out, so 118 stays 118, as does a price with no rate or a rate of 0.
    if (rate && rate->totalRate > 0 && !InvoiceDraft::isExclusivePricingMode(bill.pricingMode))
        return bill.price / (1 + rate->totalRate / 100);
    return bill.price;
}

QString InvoiceSummary::lineTaxLabel(const InvoiceEditorState &state, int line)
{
    // The rate is the one the draft applies to the line, so a rate of 0 reads "No Tax" even if it
    // has a name of its own.
    const std::optional<TaxRate> rate = state.draft().appliedTaxRateFor(state.billItems.at(line));
    return rate && rate->totalRate > 0 ? rate->name : QStringLiteral("No Tax");
}
