#include "PurchaseBillDraft.h"

namespace {

QString normalState(const QString &state)
{
    return state.trimmed().toLower();
}

} // namespace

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
    lines.clear();
    for (const PurchaseBillLine &row : stored) {
        PurchaseDraftItem line;
        bool found = false;
        if (row.itemId) {
            for (const Item &item : catalogue) {
                if (item.id == row.itemId) {
                    line.item = item;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            Item rebuilt;
            rebuilt.id = row.itemId;
            rebuilt.name = row.itemNameSnapshot;
            rebuilt.sku = row.skuSnapshot;
            rebuilt.hsnCode = row.hsnCodeSnapshot;
            rebuilt.unitOfMeasure = row.unitOfMeasureSnapshot;
            rebuilt.purchasePrice = row.purchasePriceSnapshot;
            rebuilt.pricingMode = QStringLiteral("inclusive");
            line.item = rebuilt;
        }
        line.quantity = row.quantity;
        line.unitPrice = row.purchasePriceSnapshot;
        line.pricingMode = row.pricingModeSnapshot;
        line.taxSnapshot = PurchaseDraftTaxSnapshot{row.taxLabelSnapshot, row.taxCategorySnapshot,
                                                    row.taxTotalRateSnapshot, row.cgstRateSnapshot,
                                                    row.sgstRateSnapshot, row.igstRateSnapshot, row.vatRateSnapshot};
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
    return effectivePricingMode(line).trimmed().toLower() == QLatin1String("exclusive");
}

std::optional<TaxRate> PurchaseBillDraft::findTaxRateForItem(const Item &item) const
{
    if (!item.taxRateId)
        return std::nullopt;
    for (const TaxRate &rate : taxRates)
        if (rate.id == item.taxRateId)
            return rate;
    return std::nullopt;
}

double PurchaseBillDraft::effectiveTaxRate(const PurchaseDraftItem &line) const
{
    if (!isGstBill())
        return 0;
    if (line.taxSnapshot)
        return line.taxSnapshot->totalRate;
    if (const auto rate = findTaxRateForItem(line.item))
        return rate->totalRate;
    return 0;
}

double PurchaseBillDraft::netLineTotal(const PurchaseDraftItem &line) const
{
    const double base = line.unitPrice * line.quantity;
    const double rate = effectiveTaxRate(line);
    if (rate <= 0 || isExclusive(line))
        return base;
    return base / (1 + rate / 100);
}

double PurchaseBillDraft::grossLineTotal(const PurchaseDraftItem &line) const
{
    const double base = line.unitPrice * line.quantity;
    const double rate = effectiveTaxRate(line);
    if (rate <= 0 || !isExclusive(line))
        return base;
    return base * (1 + rate / 100);
}

double PurchaseBillDraft::taxAmount(const PurchaseDraftItem &line) const
{
    return grossLineTotal(line) - netLineTotal(line);
}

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
    const QString none = QStringLiteral("No Tax");
    if (!isGstBill())
        return none;
    if (line.taxSnapshot)
        return line.taxSnapshot->totalRate > 0 ? line.taxSnapshot->label : none;
    if (const auto rate = findTaxRateForItem(line.item); rate && rate->totalRate > 0)
        return rate->name;
    return none;
}

QString PurchaseBillDraft::taxCategory(const PurchaseDraftItem &line) const
{
    if (!isGstBill())
        return {};
    if (line.taxSnapshot)
        return line.taxSnapshot->category;
    if (const auto rate = findTaxRateForItem(line.item))
        return rate->taxCategory;
    return {};
}

namespace {

// The component rates a GST line carries: the snapshot's own, else the template's.
struct Components {
    double total = 0, cgst = 0, sgst = 0, igst = 0;
};

} // namespace

static Components componentsOf(const PurchaseBillDraft &draft, const PurchaseDraftItem &line)
{
    Components c;
    if (line.taxSnapshot) {
        c = {line.taxSnapshot->totalRate, line.taxSnapshot->cgstRate, line.taxSnapshot->sgstRate,
             line.taxSnapshot->igstRate};
    } else if (const auto rate = draft.findTaxRateForItem(line.item)) {
        c = {rate->totalRate, rate->cgstRate, rate->sgstRate, rate->igstRate};
    }
    return c;
}

double PurchaseBillDraft::cgstRate(const PurchaseDraftItem &line) const
{
    if (!isGstBill() || taxCategory(line) != QLatin1String("gst") || !isSameStatePurchase())
        return 0;
    const Components c = componentsOf(*this, line);
    return c.cgst > 0 ? c.cgst : c.total / 2;
}

double PurchaseBillDraft::sgstRate(const PurchaseDraftItem &line) const
{
    if (!isGstBill() || taxCategory(line) != QLatin1String("gst") || !isSameStatePurchase())
        return 0;
    const Components c = componentsOf(*this, line);
    return c.sgst > 0 ? c.sgst : c.total / 2;
}

double PurchaseBillDraft::igstRate(const PurchaseDraftItem &line) const
{
    if (!isGstBill() || taxCategory(line) != QLatin1String("gst") || isSameStatePurchase())
        return 0;
    const Components c = componentsOf(*this, line);
    return c.igst > 0 ? c.igst : c.total;
}

double PurchaseBillDraft::vatRate(const PurchaseDraftItem &line) const
{
    if (!isGstBill())
        return 0;
    if (line.taxSnapshot)
        return line.taxSnapshot->vatRate;
    if (const auto rate = findTaxRateForItem(line.item))
        return rate->vatRate;
    return 0;
}

bool PurchaseBillDraft::canApplyGstSplit() const
{
    return isGstBill() && !businessState.trimmed().isEmpty() && !supplierState.trimmed().isEmpty();
}

bool PurchaseBillDraft::isSameStatePurchase() const
{
    return canApplyGstSplit() && normalState(businessState) == normalState(supplierState);
}

double PurchaseBillDraft::subtotal() const
{
    double sum = 0;
    for (const PurchaseDraftItem &line : lines)
        sum += netLineTotal(line);
    return sum;
}

double PurchaseBillDraft::taxTotal() const
{
    double sum = 0;
    for (const PurchaseDraftItem &line : lines)
        sum += taxAmount(line);
    return sum;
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
    double sum = 0;
    for (const PurchaseDraftItem &line : lines)
        sum += inputTaxCredit(line);
    return sum;
}

double PurchaseBillDraft::blockedTaxTotal() const
{
    double sum = 0;
    for (const PurchaseDraftItem &line : lines)
        sum += blockedTax(line);
    return sum;
}

double PurchaseBillDraft::cgstAmount() const
{
    if (!isSameStatePurchase())
        return 0;
    double sum = 0;
    for (const PurchaseDraftItem &line : lines) {
        const double both = cgstRate(line) + sgstRate(line);
        if (both > 0)
            sum += taxAmount(line) * cgstRate(line) / both;
    }
    return sum;
}

double PurchaseBillDraft::sgstAmount() const
{
    if (!isSameStatePurchase())
        return 0;
    double sum = 0;
    for (const PurchaseDraftItem &line : lines) {
        const double both = cgstRate(line) + sgstRate(line);
        if (both > 0)
            sum += taxAmount(line) * sgstRate(line) / both;
    }
    return sum;
}

double PurchaseBillDraft::igstAmount() const
{
    if (isSameStatePurchase())
        return 0;
    double sum = 0;
    for (const PurchaseDraftItem &line : lines)
        if (igstRate(line) > 0)
            sum += taxAmount(line);
    return sum;
}

PurchaseBillLine PurchaseBillDraft::toLine(const PurchaseDraftItem &line) const
{
    PurchaseBillLine saved;
    saved.itemId = line.item.id;
    saved.itemNameSnapshot = line.item.name;
    saved.skuSnapshot = line.item.sku;
    saved.hsnCodeSnapshot = line.item.hsnCode;
    saved.unitOfMeasureSnapshot = line.item.unitOfMeasure;
    saved.taxLabelSnapshot = taxLabel(line);
    saved.taxCategorySnapshot = taxCategory(line);
    saved.taxTotalRateSnapshot = effectiveTaxRate(line);
    saved.cgstRateSnapshot = cgstRate(line);
    saved.sgstRateSnapshot = sgstRate(line);
    saved.igstRateSnapshot = igstRate(line);
    saved.vatRateSnapshot = vatRate(line);
    saved.pricingModeSnapshot = effectivePricingMode(line);
    saved.purchasePriceSnapshot = line.unitPrice;
    saved.quantity = line.quantity;
    saved.taxAmount = taxAmount(line);
    saved.netLineTotal = netLineTotal(line);
    saved.grossLineTotal = grossLineTotal(line);
    saved.inputTaxCreditAmount = inputTaxCredit(line);
    saved.blockedTaxAmount = blockedTax(line);
    saved.lineTotal = grossLineTotal(line);
    return saved;
}

QList<PurchaseBillLine> PurchaseBillDraft::toLines() const
{
    QList<PurchaseBillLine> saved;
    for (const PurchaseDraftItem &line : lines)
        saved.append(toLine(line));
    return saved;
}

PurchaseBill PurchaseBillDraft::withTotals(PurchaseBill header) const
{
    header.subtotal = subtotal();
    header.taxAmount = taxTotal();
    header.inputTaxCreditAmount = inputTaxCreditTotal();
    header.blockedTaxAmount = blockedTaxTotal();
    header.grandTotal = grandTotal();
    return header;
}
