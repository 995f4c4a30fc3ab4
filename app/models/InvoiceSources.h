#pragma once

#include "models/Customer.h"
#include "models/CustomerCopy.h"
#include "models/Item.h"
#include "models/ItemSnapshot.h"
#include "models/VoiceInvoiceDraft.h"

#include <QList>
#include <QString>
#include <optional>

// The documents an invoice can start from, as the invoice editor reads them. Their own
// subsystems hand them over; only the fields the editor uses are here.
namespace InvoiceSource {

// What an invoice takes over from a quotation or a sales order: the customer as the document
// keeps it, and the stored document's id (the quotation it converts, the order it completes).
struct SourceDocument : DocumentCustomer {
    std::optional<qint64> id = {};
};

struct Quotation : SourceDocument {
    QString quotationNumber;
};

struct QuotationLine : ItemSnapshot {
    QString taxLabelSnapshot = QStringLiteral("No Tax");
    QString pricingModeSnapshot = QStringLiteral("inclusive");
    double taxTotalRateSnapshot = 0;
    double sellPriceSnapshot = 0;           // as entered
    double quantity = 0;
    bool noTax = false;                     // chosen "No Tax": untaxed whatever the item's template
};

struct SalesOrder : SourceDocument {};

struct SalesOrderItem {
    std::optional<qint64> itemId;
    QString itemName;
    QString sku;
    double unitPrice = 0;
    double quantity = 0;
};

struct OnlineOrder {
    QString customerName;
    QString customerPhone;
    QString customerAddress;
    QString customerNote;                   // may hold "State: <state>" ended by "|"
    std::optional<qint64> id = {};          // the local online order the saved invoice claims
};

// An online order's line carries no item id: it is matched by SKU, then by name. Its price is
// what the shopper paid for one unit, tax included.
struct OnlineOrderItem {
    QString itemNameSnapshot;
    QString skuSnapshot;
    double sellPriceSnapshot = 0;
    double quantity = 0;
};

// A voice capture's draft (see VoiceInvoiceDraft).
using VoiceDraftLine = VoiceInvoiceDraftLine;
using VoiceDraft = VoiceInvoiceDraft;

} // namespace InvoiceSource
