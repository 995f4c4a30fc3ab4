#pragma once

#include "models/BillItem.h"
#include "models/InvoiceLine.h"
#include "models/TaxRate.h"
#include "services/invoices/TaxGrouping.h"

#include <QList>
#include <QString>
#include <optional>

// The totals of a bill. Line totals are to the paisa, tax is rounded to the paisa per tax group
// (TaxGrouping); the taxable values are unrounded and rounded only where they are shown.
struct InvoiceTotals {
    double subtotal = 0;                    // taxable values; an untaxed line with its whole total
    double cgstAmount = 0;                  // the sums of the groups' amounts
    double sgstAmount = 0;
    double igstAmount = 0;
    double vatAmount = 0;
    double taxAmount = 0;                   // ((cgst + sgst) + igst) + vat
    double grandTotal = 0;                  // the sum of the line totals
    QList<GroupedTaxBreakdown> taxBreakdowns;

    bool operator==(const InvoiceTotals &) const = default;
};

// Status, paid and due amount of a bill before it is saved.
struct PaymentSnapshot {
    QString status;                         // "paid", "partial" or "unpaid"
    double paidAmount = 0;
    double dueAmount = 0;

    bool operator==(const PaymentSnapshot &) const = default;
};

// What the invoice editor holds that decides money and tax, and the rules computed from it.
// Nothing is cached: each answer comes from the fields as they are now.
struct InvoiceDraft {
    QList<BillItem> lines;
    QList<TaxRate> taxRates;                // the business's templates
    bool taxEnabled = false;                // the business's tax switch
    QString businessState;                  // the profile's state
    QString customerState;                  // the state chosen for the customer; none for a walk-in
    std::optional<QString> invoiceType;     // none until chosen
    // Yes while a GST invoice (or no type yet) is chosen; no for a bill of supply or with the
    // tax switch off. The editor keeps it.
    bool gstInvoiceSelected = true;
    QString paymentMode = QStringLiteral("cash");
    QString collectedAmountText;            // "Collected Now" of a new credit invoice
    bool isEditing = false;
    double editedPaidAmount = 0;            // the edited invoice's stored "paid_amount"

    static inline const double tolerance = 0.0001;

    // Tax is charged: a GST invoice, the switch on, the business's state known.
    bool canApplyTax() const;
    bool isGstInvoice() const;
    // The customer's state, else the business's own (a sale over the counter).
    QString placeOfSupply() const;
    bool suppliedAtTheShop() const { return customerState.trimmed().isEmpty(); }
    bool isSameState() const;
    // A GST invoice that would carry no tax on a line whose item has a taxing template.
    bool leavesTaxedItemsUntaxed() const;
    std::optional<TaxRate> findTaxRateForItem(const Item &item) const;
    // The template that taxes the line: none while tax is not charged, else the frozen one,
    // else the item's.
    std::optional<TaxRate> appliedTaxRateFor(const BillItem &line) const;
    static bool isExclusivePricingMode(const QString &pricingMode);
    // The line's price as it is saved: to the paisa.
    static double linePrice(const BillItem &line);
    // Price × quantity, with the template's tax added when the price excludes it, to the paisa:
    // the figure the printed line shows and the backend stores. Without `applied` the line's own
    // template is used.
    double lineTotal(const BillItem &line, const std::optional<TaxRate> &applied = std::nullopt) const;
    double cgstRateFor(const std::optional<TaxRate> &rate) const;
    double sgstRateFor(const std::optional<TaxRate> &rate) const;
    double igstRateFor(const std::optional<TaxRate> &rate) const;

    InvoiceTotals totals() const;
    PaymentSnapshot paymentSnapshot(double grandTotal) const;
    // The typed collected amount rounded to the paisa (TypedNumber); 0 when empty or not an amount.
    double parsePartialCollectedAmount() const;
    bool hasGstItems() const;
    bool hasVatItems() const;
    // The type the invoice is saved (and numbered) as: the chosen one, a GST invoice when none
    // is chosen, and always a bill of supply while the tax switch is off.
    QString invoiceTypeToSave() const;
    // What a line is saved as: item copies, the template's name, category and the rates this
    // invoice charges, and the line total the totals used. Cost and profit are the backend's.
    InvoiceLine lineSnapshot(const BillItem &line) const;

    static QString paymentStatusLabel(const QString &status);
};
