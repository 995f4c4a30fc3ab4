#pragma once

#include "models/Item.h"
#include "models/PurchaseBill.h"
#include "models/PurchaseBillLine.h"
#include "models/TaxRate.h"

#include <QList>
#include <QString>
#include <optional>

// One editable line of the purchase bill editor.
struct PurchaseDraftItem {
    Item item;
    double quantity = 1;
    double unitPrice = 0;   // purchase rate per unit as entered
    std::optional<TaxRate> taxSnapshot;   // the tax a stored bill's line froze; only on those lines
    QString pricingMode;

    bool operator==(const PurchaseDraftItem &) const = default;
};

// The lines of a purchase bill being written and every figure worked out from them: each line's
// net and gross totals, tax, input tax credit or blocked tax, the CGST/SGST or IGST split, and
// the bill's totals. The bill's tax, credit, blocked tax and their CGST/SGST or IGST split are
// rounded to the paisa once per tax group (category and total rate), by the rule the database
// posts with (utils/TaxSplit); the rest is unrounded and shown with two decimals. The bill's
// totals are sent so (withTotals), its lines with their amounts to the paisa (toLine), as the
// database stores them.
class PurchaseBillDraft {
public:
    // The editor's settings that the figures read. `taxEnabled` is the tax switch as loaded; a
    // stored GST bill keeps the type it was written with, so its editor sets it on whatever the
    // switch says now (and saves nothing while the tax settings cannot be read): an edit never
    // drops a bill's tax and credit unasked.
    bool taxEnabled = false;
    bool gstBill = true;            // counts only while the tax switch is on
    bool claimInputTaxCredit = true;
    QString businessState;
    QString supplierState;
    QList<TaxRate> taxRates;        // empty while the tax switch is off

    QList<PurchaseDraftItem> lines;

    // ---- changes of the line list ----
    // The first line of the same item gains one; else a new line of one at the purchase price.
    void addItem(const Item &item);
    void increaseQty(int index);
    // One less, only while that stays above 0.
    void decreaseQty(int index);
    void updateQuantity(int index, double quantity);
    void updateUnitPrice(int index, double price);
    void updatePricingMode(int index, const QString &mode);
    void removeLine(int index);
    // The lines of a stored bill: each line's catalogue item from `catalogue` by id, else an
    // item rebuilt from the line's copies; its stored tax kept whatever the templates say now.
    void loadStoredLines(const QList<PurchaseBillLine> &stored, const QList<Item> &catalogue);

    // ---- per line ----
    bool isGstBill() const { return taxEnabled && gstBill; }
    QString effectivePricingMode(const PurchaseDraftItem &line) const;
    bool isExclusive(const PurchaseDraftItem &line) const;
    std::optional<TaxRate> findTaxRateForItem(const Item &item) const;
    // The tax that applies to a line: none unless this is a GST bill; else the tax the line froze
    // when its bill was stored, else its item's template.
    std::optional<TaxRate> lineRate(const PurchaseDraftItem &line) const;
    double effectiveTaxRate(const PurchaseDraftItem &line) const;
    double netLineTotal(const PurchaseDraftItem &line) const;
    double grossLineTotal(const PurchaseDraftItem &line) const;
    double taxAmount(const PurchaseDraftItem &line) const;
    double inputTaxCredit(const PurchaseDraftItem &line) const;
    double blockedTax(const PurchaseDraftItem &line) const;
    QString taxLabel(const PurchaseDraftItem &line) const;
    QString taxCategory(const PurchaseDraftItem &line) const;
    double cgstRate(const PurchaseDraftItem &line) const;
    double sgstRate(const PurchaseDraftItem &line) const;
    double igstRate(const PurchaseDraftItem &line) const;
    double vatRate(const PurchaseDraftItem &line) const;

    // ---- the bill ----
    // The tax figures of the bill, each a sum of per-group figures to the paisa. The CGST/SGST
    // pair divides the group's rounded tax by the rates of its first line.
    struct TaxFigures {
        double tax = 0;
        double inputTaxCredit = 0;
        double blockedTax = 0;
        double cgst = 0;
        double sgst = 0;
        double igst = 0;
    };
    TaxFigures taxFigures() const;
    bool canApplyGstSplit() const;
    bool isSameStatePurchase() const;
    double subtotal() const;                // the grand total less the rounded tax
    double taxTotal() const;
    double grandTotal() const;
    double inputTaxCreditTotal() const;
    double blockedTaxTotal() const;
    double cgstAmount() const;
    double sgstAmount() const;
    double igstAmount() const;

    // The line as it is saved: its amounts to the paisa.
    PurchaseBillLine toLine(const PurchaseDraftItem &line) const;
    QList<PurchaseBillLine> toLines() const;
    // `header` with the five totals set.
    PurchaseBill withTotals(PurchaseBill header) const;

private:
    bool validIndex(int index) const { return index >= 0 && index < lines.size(); }
    // A line under a GST rate on a GST bill: the lines that split into CGST/SGST or IGST.
    bool splitsAsGst(const PurchaseDraftItem &line) const;
};
