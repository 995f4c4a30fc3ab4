#pragma once

#include "models/BillItem.h"
#include "models/Item.h"
#include "models/QuotationLine.h"
#include "models/TaxRate.h"

#include <QList>
#include <QString>
#include <optional>

// One editable quotation line: the bill line, and whether the user chose "No Tax" for it (then
// it stays untaxed whatever its item's template).
struct QuotationDraftLine {
    BillItem bill;
    bool noTax = false;

    bool operator==(const QuotationDraftLine &) const = default;
};

// What decides whether and how a quotation's lines are taxed.
struct QuotationTaxSetup {
    bool taxEnabled = false;
    QList<TaxRate> rates;           // the business's templates (empty while tax is off)
    QString businessState;
    QString customerState;
};

struct QuotationTotals {
    double subtotal = 0;
    double tax = 0;
    double grandTotal = 0;
};

// How the quotation editor prices its lines. A quotation keeps one tax amount per line, never
// split into CGST and SGST; GST and VAT templates apply alike, by their total rate.
class QuotationPricing {
public:
    // Tax on and the business's state known; a customer's state is not needed, since a sale to
    // a customer without one is supplied at the shop.
    static bool canApplyTax(const QuotationTaxSetup &setup);
    static std::optional<TaxRate> findTaxRateForItem(const Item &item, const QList<TaxRate> &rates);
    // The rate that taxes the line: none unless tax applies or when "No Tax" was chosen; else
    // the rate fixed on the line, or its item's template.
    static std::optional<TaxRate> appliedTaxRate(const QuotationDraftLine &line, const QuotationTaxSetup &setup);
    static bool isExclusive(const QString &pricingMode);
    // Price × quantity, with tax added on top for an exclusive price.
    static double lineTotal(const BillItem &line, const std::optional<TaxRate> &rate);
    // The line total without its tax.
    static double taxableTotal(const BillItem &line, const std::optional<TaxRate> &rate);
    static QuotationTotals totals(const QList<QuotationDraftLine> &lines, const QuotationTaxSetup &setup);
    // What the line leaves in the backend.
    static QuotationLine snapshot(const QuotationDraftLine &line, const QuotationTaxSetup &setup);
    // A stored line made editable again: its catalogue item (or one rebuilt from the snapshots)
    // and the template that matches its tax label and rate exactly, if any is loaded.
    static QuotationDraftLine fromStored(const QuotationLine &stored, const QList<Item> &items,
                                         const QList<TaxRate> &rates);
};
