#pragma once

#include "models/BillItem.h"
#include "models/Country.h"
#include "models/Customer.h"
#include "models/Invoice.h"
#include "models/InvoiceBundle.h"
#include "models/InvoiceLine.h"
#include "models/InvoiceSources.h"
#include "models/Item.h"
#include "models/TaxRate.h"
#include "services/invoices/InvoiceDraft.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the invoice editor holds, and every rule that changes it without a widget: the tax setup,
// the edit load, the prefills, choosing a customer, adding items, the due-date default, the save
// checks and what a save sends. The screen binds its fields to the texts here.
class InvoiceEditorState {
public:
    // The texts of the form.
    QString customerName;
    QString phone;                           // without the dial code
    QString address;
    QString gstNumber;
    QString collectedAmount;                 // "Collected Now" of a new credit invoice
    QString invoiceNumber;                   // what the form shows: "Auto", or the edited number

    bool editMode = false;
    std::optional<Invoice> existingInvoice;  // the edited invoice as loaded
    QString customerState;
    QString paymentMode = QStringLiteral("cash");
    QString collectedVia = QStringLiteral("cash");
    std::optional<QString> invoiceType;      // none until chosen
    std::optional<QDate> dueDate;
    bool dueDatePickedByUser = false;
    std::optional<Country> selectedCountry;
    bool taxEnabled = false;                 // the business's tax switch
    QString businessState;
    QList<TaxRate> taxRates;
    // The items and customers the editor was opened with: those its source or the edited invoice
    // names (read by id, code or name), never the whole catalogue.
    QList<Item> knownItems;
    QList<Customer> knownCustomers;
    QList<BillItem> billItems;
    bool gstInvoiceSelected = true;
    std::optional<Customer> selectedCustomer;
    // An edited GST invoice whose business has since turned its tax switch off: it keeps its type
    // and the rates frozen on its lines, so an edit never lowers its tax or its total.
    bool keepsStoredTax = false;

    // The tax parts of the page show: the switch is on, or an edited invoice keeps its stored tax.
    bool showsTax() const { return taxEnabled || keepsStoredTax; }
    InvoiceDraft draft() const;
    InvoiceTotals totals() const { return draft().totals(); }
    PaymentSnapshot paymentSnapshot(double grandTotal) const { return draft().paymentSnapshot(grandTotal); }
    bool showDueDateField() const;
    bool showCreditCollectionFields() const { return !editMode && paymentMode == QLatin1String("credit"); }

    // The tax switch, the profile's state and the templates, as loaded.
    void applyTaxSetup(bool enabled, const QString &profileState, const QList<TaxRate> &rates);
    void setInvoiceType(const std::optional<QString> &type);
    void setPaymentMode(const QString &mode, const QDate &today);

    // The customer's default due date from `today`, none without a customer's credit days.
    std::optional<QDate> customerDefaultDueDate(const QDate &today) const;
    void syncCustomerDueDateDefault(const QDate &today, bool force = false);
    // The default is due now (a new credit invoice with something due, nothing picked or set).
    bool wantsAutoDueDate() const;

    // The edit load: lines (catalogue item, else rebuilt from the snapshots; frozen rates kept),
    // country and phone, the customer (by the stored id: `storedCustomer`, read by that id even
    // when archived, else among the known customers; without an id by name) and the header texts.
    void loadExisting(const InvoiceBundle &bundle, const std::optional<Customer> &storedCustomer = std::nullopt);
    static std::optional<QDate> parseDueDate(const std::optional<QString> &text);

    // Fills the form from `customer`; a state outside the 36 is dropped.
    void selectCustomer(const Customer &customer, const QDate &today);
    // One more of `item`: a new line, or one more on its line (whose price stays as edited).
    void addItem(const Item &item);
    // The item whose barcode is `scanned` (trimmed, any case), among the known items.
    std::optional<Item> itemForBarcode(const QString &scanned) const;

    // The prefills. Those of orders answer the lines that matched no catalogue item: they are
    // kept as lines without an item (no stock is taken for them) and the user is told.
    void prefillFromVoice(const InvoiceSource::VoiceDraft &draft, const QDate &today);
    void prefillFromQuotation(const InvoiceSource::Quotation &quotation,
                              const QList<InvoiceSource::QuotationLine> &lines, const QDate &today);
    QStringList prefillFromOnlineOrder(const InvoiceSource::OnlineOrder &order,
                                       const QList<InvoiceSource::OnlineOrderItem> &items);
    QStringList prefillFromSalesOrder(const InvoiceSource::SalesOrder &order,
                                      const QList<InvoiceSource::SalesOrderItem> &items);
    // The state in an online order's note ("State: Kerala | ..."), when it is one of the 36.
    static std::optional<QString> stateFromNote(const QString &note);

    // The first check a save fails, as the message bar says it; empty when the bill may be saved.
    QString saveRefusal(const InvoiceTotals &totals) const;
    // The phone to store: blanks removed, the country's dial code added unless it has its own.
    QString fullPhoneNumber() const;
    // The header a save sends (`nowUtcIso` is a new invoice's creation time).
    Invoice header(const InvoiceTotals &totals, const PaymentSnapshot &snapshot, const QString &nowUtcIso) const;
    QList<InvoiceLine> lineSnapshots() const;
    // What the user entered, as one text: equal texts, equal forms. A due date counts once the
    // user picked it, not while it is the automatic default.
    QString formText() const;

    // An item rebuilt from a saved line's snapshots, for a line whose item is gone.
    static Item substituteItem(std::optional<qint64> id, const QString &name, const QString &sku,
                               const QString &hsnCode, const QString &unit, double sellPrice,
                               const QString &pricingMode);

private:
    const Item *_itemById(std::optional<qint64> id) const;
    const Item *_itemBySku(const QString &sku) const;
    const Item *_itemByName(const QString &name) const;
    const Customer *_customerById(std::optional<qint64> id) const;
    // An order's line: the catalogue's item when one matched, else a stand-in without stock,
    // whose name goes into `unmatched`.
    void _appendOrderedLine(const Item *item, const QString &name, const QString &sku, double quantity, double price,
                            QStringList &unmatched);
    static QString _listedState(const QString &state);
};
