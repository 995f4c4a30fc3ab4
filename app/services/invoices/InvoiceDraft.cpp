/*
 * Works out what a bill charges and what is still owed, straight from the draft's fields. One path
 * serves every figure: appliedTaxRateFor picks a line's template, lineTotal prices the line with
 * it, and splitRate cuts the rate into the parts this sale uses. totals feeds those into
 * TaxGrouping, while lineSnapshot freezes the same rate and total into the saved line, so a change
 * to one has to hold for the other. paymentSnapshot then divides the grand total it is given into
 * paid and due.
 */
#include "InvoiceDraft.h"

#include "models/RecordLookup.h"
#include "utils/TaxSplit.h"
#include "utils/TypedNumber.h"

#include <algorithm>
#include <cmath>

namespace {
bool isGst(const std::optional<TaxRate> &rate)
{
    return rate && rate->taxCategory == QLatin1String("gst");
}

// The rate with the parts this invoice splits by: CGST and SGST within one state, IGST across.
std::optional<TaxRate> splitRate(const InvoiceDraft &draft, const std::optional<TaxRate> &rate)
{
    if (!rate)
        return std::nullopt;
    // A VAT rate gets zero for all three parts, since each of these methods answers 0 for anything
    // but GST.
    return rate->withParts(draft.cgstRateFor(rate), draft.sgstRateFor(rate), draft.igstRateFor(rate));
}
} // namespace

bool InvoiceDraft::canApplyTax() const
{
    return gstInvoiceSelected && taxEnabled && !businessState.trimmed().isEmpty();
}

bool InvoiceDraft::isGstInvoice() const
{
    return taxEnabled && invoiceType.value_or(QString()) != QLatin1String("non_gst_invoice");
}

QString InvoiceDraft::placeOfSupply() const
{
    return TaxGrouping::placeOfSupply(businessState, customerState);
}

bool InvoiceDraft::isSameState() const
{
    // False also while tax is not charged, so it does not by itself mean a sale across states.
    return canApplyTax() && TaxGrouping::suppliedWithinState(businessState, customerState);
}

bool InvoiceDraft::leavesTaxedItemsUntaxed() const
{
    if (invoiceTypeToSave() != QLatin1String("gst_invoice"))
        return false;
    return std::any_of(lines.begin(), lines.end(), [this](const BillItem &line) {
        // Looked up without asking canApplyTax, unlike the applied rate below. With a blank
        // business state an 18% item has a template here and no applied rate, which makes the
        // answer true.
        const std::optional<TaxRate> template_ = line.taxRate ? line.taxRate : findTaxRateForItem(line.item);
        const std::optional<TaxRate> applied = appliedTaxRateFor(line);
        return template_ && template_->totalRate > 0 && !(applied && applied->totalRate > 0);
    });
}

std::optional<TaxRate> InvoiceDraft::findTaxRateForItem(const Item &item) const
{
    return recordWithId(taxRates, item.taxRateId);
}

std::optional<TaxRate> InvoiceDraft::appliedTaxRateFor(const BillItem &line) const
{
    if (!canApplyTax())
        return std::nullopt;
    // The line's own rate wins, so a later change of the item's template does not reprice it.
    if (line.taxRate)
        return line.taxRate;
    return findTaxRateForItem(line.item);
}

bool InvoiceDraft::isExclusivePricingMode(const QString &pricingMode)
{
    return Item::isExclusivePricing(pricingMode);
}

double InvoiceDraft::linePrice(const BillItem &line)
{
    return TaxSplit::toPaisa(line.price);
}

double InvoiceDraft::lineTotal(const BillItem &line, const std::optional<TaxRate> &applied) const
{
    // Passing none does not mean untaxed: the line's own template is looked up again.
    const std::optional<TaxRate> rate = applied ? applied : appliedTaxRateFor(line);
    // The price is rounded before it is multiplied. Price 100, quantity 2 and 18% give 236 when
    // the price excludes tax and 200 when it includes it.
    const double base = linePrice(line) * line.quantity;
    const double totalRate = rate ? rate->totalRate : 0;
    if (!isExclusivePricingMode(line.pricingMode) || totalRate <= 0)
        return TaxSplit::toPaisa(base);
    return TaxSplit::toPaisa(base * (totalRate / 100 + 1));
}

double InvoiceDraft::cgstRateFor(const std::optional<TaxRate> &rate) const
{
    if (!isGstInvoice() || !isGst(rate) || !isSameState())
        return 0;
    return rate->cgstPart();
}

double InvoiceDraft::sgstRateFor(const std::optional<TaxRate> &rate) const
{
    if (!isGstInvoice() || !isGst(rate) || !isSameState())
        return 0;
    return rate->sgstPart();
}

double InvoiceDraft::igstRateFor(const std::optional<TaxRate> &rate) const
{
    // The opposite state test to CGST and SGST, so a rate never carries both splits.
    if (!isGstInvoice() || !isGst(rate) || isSameState())
        return 0;
    return rate->igstPart();
}

InvoiceTotals InvoiceDraft::totals() const
{
    InvoiceTotals totals;
    for (const BillItem &line : lines)
        totals.grandTotal += lineTotal(line);
    if (!canApplyTax()) {
        // Without tax the groups stay empty and every tax amount stays 0.
        totals.subtotal = totals.grandTotal;
        return totals;
    }

    // Must be the same answer splitRate works from; otherwise the grouping would read the parts
    // that were set to zero.
    TaxGrouping grouping(isSameState());
    for (const BillItem &line : lines) {
        const std::optional<TaxRate> rate = appliedTaxRateFor(line);
        const double total = lineTotal(line, rate);
        // A rate that is not a number counts as a tax.
        if (!rate || rate->totalRate <= 0) {
            totals.subtotal += total;
            continue;
        }
        // splitRate is none only for a missing rate, and those lines were passed over above.
        grouping.add(*splitRate(*this, rate), total);
    }
    // The invoice's tax is its groups' tax, each already to the paisa, so the CGST and SGST rows,
    // the total tax and the ledger's postings are one figure.
    totals.taxBreakdowns = grouping.breakdowns();
    for (const GroupedTaxBreakdown &group : totals.taxBreakdowns) {
        totals.cgstAmount += group.cgstAmount;
        totals.sgstAmount += group.sgstAmount;
        totals.igstAmount += group.igstAmount;
        totals.vatAmount += group.vatAmount;
        totals.subtotal += group.taxableValue;
    }
    totals.taxAmount = ((totals.cgstAmount + totals.sgstAmount) + totals.igstAmount) + totals.vatAmount;
    return totals;
}

PaymentSnapshot InvoiceDraft::paymentSnapshot(double grandTotal) const
{
    // Any other mode counts as paid in full, whatever was typed as collected.
    if (paymentMode != QLatin1String("credit"))
        return {QStringLiteral("paid"), grandTotal, 0};
    const double collected = isEditing ? editedPaidAmount : parsePartialCollectedAmount();
    // A negative total (a prefilled line) leaves nothing to collect rather than a reversed range.
    const double ceiling = std::max(grandTotal, 0.0);
    // Collecting 500 on a total of 300 records 300 paid and nothing due; 400 on 1000 leaves 600
    // due and "partial".
    const double paid = std::clamp(collected, 0.0, ceiling);
    const double due = std::clamp(grandTotal - paid, 0.0, ceiling);
    QString status;
    // The tolerance absorbs floating-point remainders. A zero or negative total also ends here as
    // "paid".
    if (due <= tolerance)
        status = QStringLiteral("paid");
    else
        status = paid > 0 ? QStringLiteral("partial") : QStringLiteral("unpaid");
    return {status, paid, due};
}

double InvoiceDraft::parsePartialCollectedAmount() const
{
    return TypedNumber::parse(collectedAmountText, TypedNumber::Kind::Money).value_or(0);
}

bool InvoiceDraft::hasGstItems() const
{
    return std::any_of(lines.begin(), lines.end(), [this](const BillItem &line) {
        // Goes through the applied rate, so the answer is no while tax is not charged; a GST
        // template at 0% still counts.
        const std::optional<TaxRate> rate = appliedTaxRateFor(line);
        return rate && rate->taxCategory == QLatin1String("gst");
    });
}

bool InvoiceDraft::hasVatItems() const
{
    return std::any_of(lines.begin(), lines.end(), [this](const BillItem &line) {
        const std::optional<TaxRate> rate = appliedTaxRateFor(line);
        return rate && rate->taxCategory == QLatin1String("vat");
    });
}

QString InvoiceDraft::invoiceTypeToSave() const
{
    // isGstInvoice is false exactly when this gives "non_gst_invoice"; keep the two in step.
    if (!taxEnabled)
        return QStringLiteral("non_gst_invoice");
    return invoiceType.value_or(QStringLiteral("gst_invoice"));
}

InvoiceLine InvoiceDraft::lineSnapshot(const BillItem &line) const
{
    const std::optional<TaxRate> rate = appliedTaxRateFor(line);
    InvoiceLine saved;
    line.item.copyInto(saved);
    // The split rates are frozen, not the template's full set: TaxGrouping::savedWithinState later
    // reads from them how the line was taxed.
    TaxRate::freezeInto(splitRate(*this, rate), saved);
    // The mode the total was computed under; any text but "exclusive" meant inclusive.
    saved.pricingModeSnapshot =
        isExclusivePricingMode(line.pricingMode) ? QStringLiteral("exclusive") : QStringLiteral("inclusive");
    saved.sellPriceSnapshot = linePrice(line);
    saved.quantity = line.quantity;
    saved.lineTotal = lineTotal(line, rate);
    return saved;
}

QString InvoiceDraft::paymentStatusLabel(const QString &status)
{
    if (status == QLatin1String("paid"))
        return QStringLiteral("Paid");
    if (status == QLatin1String("partial"))
        return QStringLiteral("Partial");
    if (status == QLatin1String("unpaid") || status.trimmed().isEmpty())
        return QStringLiteral("Unpaid");
    // An unknown status is shown as it stands.
    return status;
}
