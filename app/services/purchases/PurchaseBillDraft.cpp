/*
 * Holds the editable lines of a purchase bill and computes its figures from them on demand. Line
 * figures start from lineRate, which decides whether a line is taxed at all; net, gross, tax,
 * credit and the state split follow from it. Bill totals regroup the lines through taxFigures on
 * each call and nothing is cached, so a changed line or setting shows in the next call. For
 * saving, toLines gives the rows and withTotals the header; both read the current lines and
 * settings, so these must be final before either is called.
 */
#include "PurchaseBillDraft.h"

#include "models/RecordLookup.h"
#include "services/invoices/TaxGrouping.h"
#include "utils/TaxSplit.h"

#include <algorithm>

// Merging goes by item id alone, so an item without an id gets a new line each time. A merged line
// keeps its own price and pricing mode, even where the item passed in now has others.
void PurchaseBillDraft::addItem(const Item &item)
{
    for (PurchaseDraftItem &line : lines) {
        if (item.id && line.item.id == item.id) {
            line.quantity += 1;
            return;
        }
    }
    PurchaseDraftItem line;
    line.item = item;
    line.quantity = 1;
    line.unitPrice = item.purchasePrice;
    line.pricingMode = item.pricingMode;
    lines.append(line);
}

void PurchaseBillDraft::increaseQty(int index)
{
    if (validIndex(index))
        lines[index].quantity += 1;
}

void PurchaseBillDraft::decreaseQty(int index)
{
    // The test is on the result, so 1.5 goes down to 0.5, while 1 and 0.5 stay as they are. Taking
    // a line off the bill is left to removeLine.
    if (validIndex(index) && lines[index].quantity - 1 > 0)
        lines[index].quantity -= 1;
}

void PurchaseBillDraft::updateQuantity(int index, double quantity)
{
    if (validIndex(index))
        lines[index].quantity = quantity;
}

void PurchaseBillDraft::updateUnitPrice(int index, double price)
{
    if (validIndex(index))
        lines[index].unitPrice = price;
}

void PurchaseBillDraft::updatePricingMode(int index, const QString &mode)
{
    if (validIndex(index))
        lines[index].pricingMode = mode;
}

void PurchaseBillDraft::removeLine(int index)
{
    if (validIndex(index))
        lines.removeAt(index);
}

void PurchaseBillDraft::loadStoredLines(const QList<PurchaseBillLine> &stored, const QList<Item> &catalogue)
{
    // The stored lines replace whatever the draft held.
    lines.clear();
    for (const PurchaseBillLine &row : stored) {
        PurchaseDraftItem line;
        // The catalogue supplies only the item itself. Quantity, price, pricing mode and tax are
        // taken from the stored row below in either case, so a later change to the item does not
        // reprice the bill.
        if (const std::optional<Item> known = recordWithId(catalogue, row.itemId)) {
            line.item = *known;
        } else {
            Item rebuilt = Item::copiedIn(row);
            rebuilt.purchasePrice = row.purchasePriceSnapshot;
            // Only a fallback: effectivePricingMode reads the item's mode when the line's own
            // snapshot is blank.
            rebuilt.pricingMode = QStringLiteral("inclusive");
            line.item = rebuilt;
        }
        line.quantity = row.quantity;
        line.unitPrice = row.purchasePriceSnapshot;
        line.pricingMode = row.pricingModeSnapshot;
        // lineRate prefers this over the item's current template.
        line.taxSnapshot = TaxRate::frozenIn(row);
        lines.append(line);
    }
}

QString PurchaseBillDraft::effectivePricingMode(const PurchaseDraftItem &line) const
{
    const QString own = line.pricingMode.trimmed();
    return own.isEmpty() ? line.item.pricingMode : own;
}

bool PurchaseBillDraft::isExclusive(const PurchaseDraftItem &line) const
{
    return Item::isExclusivePricing(effectivePricingMode(line));
}

std::optional<TaxRate> PurchaseBillDraft::findTaxRateForItem(const Item &item) const
{
    return recordWithId(taxRates, item.taxRateId);
}

std::optional<TaxRate> PurchaseBillDraft::lineRate(const PurchaseDraftItem &line) const
{
    // This gate makes a bill without GST tax-free throughout: with no rate, effectiveTaxRate is 0,
    // net equals gross, and the category is empty, so no split applies. A frozen snapshot is
    // ignored too, but stays on the line.
    if (!isGstBill())
        return std::nullopt;
    return line.taxSnapshot ? line.taxSnapshot : findTaxRateForItem(line.item);
}

double PurchaseBillDraft::effectiveTaxRate(const PurchaseDraftItem &line) const
{
    const std::optional<TaxRate> rate = lineRate(line);
    return rate ? rate->totalRate : 0;
}

// Takes the tax out of an inclusive price: one unit at 118 with 18% gives 118 / 1.18 = 100. An
// exclusive price is net already.
double PurchaseBillDraft::netLineTotal(const PurchaseDraftItem &line) const
{
    const double base = line.unitPrice * line.quantity;
    const double rate = effectiveTaxRate(line);
    if (rate <= 0 || isExclusive(line))
        return base;
    return base / (1 + rate / 100);
}

// The mirror of netLineTotal: an exclusive 100 at 18% becomes 118, and an inclusive price is
// returned unchanged.
double PurchaseBillDraft::grossLineTotal(const PurchaseDraftItem &line) const
{
    const double base = line.unitPrice * line.quantity;
    const double rate = effectiveTaxRate(line);
    if (rate <= 0 || !isExclusive(line))
        return base;
    return base * (1 + rate / 100);
}

// One of the two totals is the entered price times quantity and the other is derived from it, so
// the difference is the tax in both pricing modes. At a rate of 0 both are equal and the tax is 0.
// The result is unrounded.
double PurchaseBillDraft::taxAmount(const PurchaseDraftItem &line) const
{
    return grossLineTotal(line) - netLineTotal(line);
}

// Credit and blocked tax exclude each other: the bill-wide claim flag sends a line's whole tax to
// one and leaves the other 0.
double PurchaseBillDraft::inputTaxCredit(const PurchaseDraftItem &line) const
{
    return effectiveTaxRate(line) > 0 && claimInputTaxCredit ? taxAmount(line) : 0;
}

double PurchaseBillDraft::blockedTax(const PurchaseDraftItem &line) const
{
    return claimInputTaxCredit ? 0 : taxAmount(line);
}

QString PurchaseBillDraft::taxLabel(const PurchaseDraftItem &line) const
{
    const std::optional<TaxRate> rate = lineRate(line);
    return rate && rate->totalRate > 0 ? rate->name : QStringLiteral("No Tax");
}

QString PurchaseBillDraft::taxCategory(const PurchaseDraftItem &line) const
{
    const std::optional<TaxRate> rate = lineRate(line);
    return rate ? rate->taxCategory : QString();
}

bool PurchaseBillDraft::splitsAsGst(const PurchaseDraftItem &line) const
{
    return taxCategory(line) == QLatin1String("gst");
}

double PurchaseBillDraft::cgstRate(const PurchaseDraftItem &line) const
{
    // Dereferencing lineRate relies on splitsAsGst being checked first: the category can be "gst"
    // only when a rate exists. The same holds for the SGST and IGST parts.
    return splitsAsGst(line) && isSameStatePurchase() ? lineRate(line)->cgstPart() : 0;
}

double PurchaseBillDraft::sgstRate(const PurchaseDraftItem &line) const
{
    return splitsAsGst(line) && isSameStatePurchase() ? lineRate(line)->sgstPart() : 0;
}

double PurchaseBillDraft::igstRate(const PurchaseDraftItem &line) const
{
    return splitsAsGst(line) && !isSameStatePurchase() ? lineRate(line)->igstPart() : 0;
}

double PurchaseBillDraft::vatRate(const PurchaseDraftItem &line) const
{
    const std::optional<TaxRate> rate = lineRate(line);
    return rate ? rate->vatRate : 0;
}

bool PurchaseBillDraft::canApplyGstSplit() const
{
    return isGstBill() && !businessState.trimmed().isEmpty() && !supplierState.trimmed().isEmpty();
}

bool PurchaseBillDraft::isSameStatePurchase() const
{
    // Also false for a bill without GST, so false alone does not mean a purchase across states;
    // igstRate checks splitsAsGst as well.
    return isGstBill() && TaxGrouping::statesMatch(businessState, supplierState);
}

// Adds up the unrounded line tax per group and rounds the sum once. Three lines of one group with
// 0.333 of tax each give 0.999, so 1.00, where rounding each line first would give 0.99.
PurchaseBillDraft::TaxFigures PurchaseBillDraft::taxFigures() const
{
    // One group per category and total rate, in the order the groups open.
    struct Group {
        QString key;
        double tax = 0, credit = 0, blocked = 0, pair = 0, igst = 0;
        double cgstRate = 0, sgstRate = 0;   // the first line's
    };
    QList<Group> groups;
    const bool sameState = isSameStatePurchase();
    for (const PurchaseDraftItem &line : lines) {
        const double rate = effectiveTaxRate(line);
        // Written as a negation so that a NaN rate is skipped too.
        if (!(rate > 0))
            continue;
        const QString key = TaxGrouping::groupKey(taxCategory(line), rate);
        auto found = std::find_if(groups.begin(), groups.end(), [&](const Group &g) { return g.key == key; });
        if (found == groups.end()) {
            groups.append(Group{key, 0, 0, 0, 0, 0, cgstRate(line), sgstRate(line)});
            // Appending can move the list's storage, so the iterator is taken anew.
            found = groups.end() - 1;
        }
        const double tax = taxAmount(line);
        found->tax += tax;
        found->credit += inputTaxCredit(line);
        found->blocked += blockedTax(line);
        // A line whose rate has no GST parts still counts in the group's tax, but in neither the
        // CGST/SGST pair nor IGST.
        if (sameState && cgstRate(line) + sgstRate(line) > 0)
            found->pair += tax;
        if (!sameState && igstRate(line) > 0)
            found->igst += tax;
    }
    TaxFigures figures;
    for (const Group &group : groups) {
        figures.tax += TaxSplit::toPaisa(group.tax);
        figures.inputTaxCredit += TaxSplit::toPaisa(group.credit);
        figures.blockedTax += TaxSplit::toPaisa(group.blocked);
        // The group's tax is rounded before it is divided, so the pair starts from a whole number
        // of paisa.
        const TaxSplit::Pair pair = TaxSplit::cgstSgst(TaxSplit::toPaisa(group.pair), group.cgstRate, group.sgstRate);
        figures.cgst += pair.cgst;
        figures.sgst += pair.sgst;
        figures.igst += TaxSplit::toPaisa(group.igst);
    }
    return figures;
}

double PurchaseBillDraft::subtotal() const
{
    // What rounding the tax moved stays in the subtotal, so subtotal and tax make the total.
    return grandTotal() - taxTotal();
}

double PurchaseBillDraft::taxTotal() const
{
    return taxFigures().tax;
}

double PurchaseBillDraft::grandTotal() const
{
    double sum = 0;
    for (const PurchaseDraftItem &line : lines)
        sum += grossLineTotal(line);
    return sum;
}

double PurchaseBillDraft::inputTaxCreditTotal() const
{
    return taxFigures().inputTaxCredit;
}

double PurchaseBillDraft::blockedTaxTotal() const
{
    return taxFigures().blockedTax;
}

double PurchaseBillDraft::cgstAmount() const
{
    return taxFigures().cgst;
}

double PurchaseBillDraft::sgstAmount() const
{
    return taxFigures().sgst;
}

double PurchaseBillDraft::igstAmount() const
{
    return taxFigures().igst;
}

PurchaseBillLine PurchaseBillDraft::toLine(const PurchaseDraftItem &line) const
{
    PurchaseBillLine saved;
    line.item.copyInto(saved);
    // Stored with the parts this bill splits by: CGST and SGST within one state, IGST across.
    std::optional<TaxRate> rate = lineRate(line);
    // With no rate the optional stays empty and is passed on to freezeInto as it is.
    if (rate)
        rate = rate->withParts(cgstRate(line), sgstRate(line), igstRate(line));
    TaxRate::freezeInto(rate, saved);
    // The resolved mode is stored, so a line that left its own blank is saved with its item's
    // mode.
    saved.pricingModeSnapshot = effectivePricingMode(line);
    saved.purchasePriceSnapshot = line.unitPrice;
    saved.quantity = line.quantity;
    // The line's amounts to the paisa, as the backend stores them: the gross total and the tax
    // each rounded, the net total the rest. The bill's totals (withTotals) stay the unrounded
    // lines' figures, each rounded once.
    const double gross = TaxSplit::toPaisa(grossLineTotal(line));
    const double tax = TaxSplit::toPaisa(taxAmount(line));
    saved.taxAmount = tax;
    // Taken from the rounded figures so that net and tax add up to gross: an inclusive 10.00 at
    // 18% holds 1.5254 of tax, saved as 1.53, and the net is 8.47. The outer rounding removes what
    // binary subtraction leaves behind.
    saved.netLineTotal = TaxSplit::toPaisa(gross - tax);
    saved.grossLineTotal = gross;
    saved.inputTaxCreditAmount = TaxSplit::toPaisa(inputTaxCredit(line));
    saved.blockedTaxAmount = TaxSplit::toPaisa(blockedTax(line));
    saved.lineTotal = gross;
    return saved;
}

QList<PurchaseBillLine> PurchaseBillDraft::toLines() const
{
    QList<PurchaseBillLine> saved;
    for (const PurchaseDraftItem &line : lines)
        saved.append(toLine(line));
    return saved;
}

// Works on its own copy of the header and overwrites just the five totals; the other fields pass
// through as given.
PurchaseBill PurchaseBillDraft::withTotals(PurchaseBill header) const
{
    header.subtotal = subtotal();
    header.taxAmount = taxTotal();
    header.inputTaxCreditAmount = inputTaxCreditTotal();
    header.blockedTaxAmount = blockedTaxTotal();
    header.grandTotal = grandTotal();
    return header;
}
