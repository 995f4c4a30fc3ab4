/*
 * Keeps the editor's form as plain fields and turns them into what a save sends. A starting
 * document enters through loadExisting or one of the prefills, which look up its items and
 * customer in knownItems and knownCustomers, so those lists and the tax setup must be in place
 * first. Later edits change the same fields. Figures are not stored: draft() copies the fields
 * into an InvoiceDraft whenever totals, due amounts or line snapshots are needed. For a save,
 * saveRefusal judges the totals, then header and lineSnapshots build the records.
 */
#include "InvoiceEditorState.h"

#include "models/IndianStates.h"
#include "models/SupportedCountries.h"
#include "utils/CurrencyFormat.h"
#include "utils/TypedNumber.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace {
// The first entry of `list` that `matches`, or none.
template <typename T, typename Match>
const T *firstOf(const QList<T> &list, Match matches)
{
    // The pointer returned points into the list itself, so it holds only until that list is
    // changed; callers copy what they keep.
    const auto found = std::find_if(list.begin(), list.end(), matches);
    return found == list.end() ? nullptr : &*found;
}
} // namespace

// Built afresh on each call, so it reflects the fields at that moment and a draft held across an
// edit is out of date.
InvoiceDraft InvoiceEditorState::draft() const
{
    InvoiceDraft draft;
    draft.lines = billItems;
    // A kept stored tax charges only the rates frozen on the lines: no template of today applies.
    draft.taxRates = keepsStoredTax ? QList<TaxRate>() : taxRates;
    draft.taxEnabled = showsTax();
    draft.businessState = businessState;
    draft.customerState = customerState;
    draft.invoiceType = invoiceType;
    draft.gstInvoiceSelected = gstInvoiceSelected;
    draft.paymentMode = paymentMode;
    draft.collectedAmountText = collectedAmount;
    draft.isEditing = editMode;
    draft.editedPaidAmount = existingInvoice ? existingInvoice->paidAmount : 0;
    return draft;
}

// Computes the whole bill, so the answer can change with any line, price or collected amount: a
// credit invoice with nothing left due has no due date to show.
bool InvoiceEditorState::showDueDateField() const
{
    if (paymentMode != QLatin1String("credit"))
        return false;
    const InvoiceDraft current = draft();
    return current.paymentSnapshot(current.totals().grandTotal).dueAmount > 0;
}

// Must run before loadExisting, which reads taxEnabled to decide keepsStoredTax, and before
// prefillFromQuotation, which matches quoted rates against taxRates.
void InvoiceEditorState::applyTaxSetup(bool enabled, const QString &profileState, const QList<TaxRate> &rates)
{
    taxEnabled = enabled;
    businessState = profileState.trimmed();
    taxRates = rates;
    // A new invoice is forced to the non-GST type when tax is off. An edited one is left alone
    // because its type comes from the stored invoice.
    if (!enabled && !editMode) {
        invoiceType = QStringLiteral("non_gst_invoice");
        gstInvoiceSelected = false;
    }
}

void InvoiceEditorState::setInvoiceType(const std::optional<QString> &type)
{
    invoiceType = type;
    // No choice yet counts as GST, in line with the field's initial value.
    gstInvoiceSelected = !type || *type == QLatin1String("gst_invoice");
}

void InvoiceEditorState::setPaymentMode(const QString &mode, const QDate &today)
{
    paymentMode = mode;
    if (mode == QLatin1String("credit")) {
        // Forced, so that choosing credit puts the customer's default in place of a date picked
        // earlier.
        syncCustomerDueDateDefault(today, true);
        return;
    }
    // These entries belong to credit invoices; left behind, they would still be in the fields if
    // the user came back to credit.
    collectedAmount.clear();
    collectedVia = QStringLiteral("cash");
    dueDate.reset();
    dueDatePickedByUser = false;
}

std::optional<QDate> InvoiceEditorState::customerDefaultDueDate(const QDate &today) const
{
    // Zero or negative credit days count as not set, giving no due date instead of today or a past
    // day.
    if (!selectedCustomer || !selectedCustomer->creditDueDays || *selectedCustomer->creditDueDays < 1)
        return std::nullopt;
    return today.addDays(*selectedCustomer->creditDueDays);
}

// Call it after the lines and customer are set, since showDueDateField depends on the totals. An
// edited invoice keeps its stored date.
void InvoiceEditorState::syncCustomerDueDateDefault(const QDate &today, bool force)
{
    if (editMode)
        return;
    // A customer without credit days gives none, which also clears the default left by the
    // customer chosen before.
    if (showDueDateField() && paymentMode == QLatin1String("credit") && (!dueDatePickedByUser || force))
        dueDate = customerDefaultDueDate(today);
}

bool InvoiceEditorState::wantsAutoDueDate() const
{
    // The cheap tests come first; showDueDateField, which computes the totals, runs last.
    return !editMode && !dueDatePickedByUser && !dueDate && paymentMode == QLatin1String("credit")
        && selectedCustomer && selectedCustomer->creditDueDays.value_or(0) > 0 && showDueDateField();
}

// Fields not passed here keep the defaults of Item. With no id, the line is not tied to a
// catalogue item.
Item InvoiceEditorState::substituteItem(std::optional<qint64> id, const QString &name, const QString &sku,
                                        const QString &hsnCode, const QString &unit, double sellPrice,
                                        const QString &pricingMode)
{
    Item item;
    item.id = id;
    item.name = name;
    item.sku = sku;
    item.hsnCode = hsnCode;
    item.unitOfMeasure = unit;
    item.sellPrice = sellPrice;
    item.pricingMode = pricingMode;
    return item;
}

// Takes a plain date or a full date and time, and answers none for anything else.
// "2025-03-31T20:00:00Z" gives 31 March: the written day is kept, with no shift to the local time
// zone.
std::optional<QDate> InvoiceEditorState::parseDueDate(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const QString trimmed = text->trimmed();
    QDate date = QDate::fromString(trimmed.left(10), Qt::ISODate);
    if (trimmed.size() > 10) {
        // Parsed only to reject text with a valid date but a broken rest, such as "2025-03-31
        // soon", which the first ten characters alone would let through.
        const QDateTime dateTime = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
        if (!dateTime.isValid())
            return std::nullopt;
    }
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Works out lines, country and customer in locals, then overwrites the form. It does not set
// editMode, which the caller must do for header and saveRefusal to treat this as an edit.
void InvoiceEditorState::loadExisting(const InvoiceBundle &bundle, const std::optional<Customer> &storedCustomer)
{
    const Invoice &invoice = bundle.invoice;
    bool hadTaxedLines = false;
    QList<BillItem> lines;
    for (const InvoiceLine &line : bundle.lines) {
        hadTaxedLines = hadTaxedLines || line.taxTotalRateSnapshot > 0;
        BillItem bill;
        // The catalogue supplies the item's own details, while quantity, price and pricing mode
        // below come from the stored line, so a later price change in the catalogue does not alter
        // the bill.
        if (const Item *item = _itemById(line.itemId))
            bill.item = *item;
        else
            bill.item = substituteItem(line.itemId, line.itemNameSnapshot, line.skuSnapshot, line.hsnCodeSnapshot,
                                       line.unitOfMeasureSnapshot, line.sellPriceSnapshot,
                                       line.pricingModeSnapshot);
        bill.quantity = line.quantity;
        bill.price = line.sellPriceSnapshot;
        bill.pricingMode = line.pricingModeSnapshot;
        // A line stored at rate 0 gets no frozen rate.
        if (line.taxTotalRateSnapshot > 0) {
            TaxRate frozen;
            frozen.name = line.taxLabelSnapshot;
            frozen.taxCategory = line.taxCategorySnapshot;
            frozen.totalRate = line.taxTotalRateSnapshot;
            frozen.cgstRate = line.cgstRateSnapshot;
            frozen.sgstRate = line.sgstRateSnapshot;
            frozen.igstRate = line.igstRateSnapshot;
            frozen.vatRate = line.vatRateSnapshot;
            bill.taxRate = frozen;
        }
        lines.append(bill);
    }

    // Stays as the current selection when the stored phone starts with no known dial code.
    std::optional<Country> country = selectedCountry;
    QString phoneRest;
    const QString storedPhone = invoice.customerPhone.trimmed();
    if (!storedPhone.isEmpty()) {
        for (const Country &candidate : SupportedCountries::all()) {
            // "+919876543210" with dial code "+91" leaves "9876543210". If countries share a dial
            // code, the first in the list is taken.
            if (storedPhone.startsWith(candidate.dialCode)) {
                country = candidate;
                phoneRest = storedPhone.mid(candidate.dialCode.size());
                break;
            }
        }
    }

    // The stored link first: a renamed or archived customer, or two of one name, still finds the
    // right one.
    const Customer *customer = storedCustomer && storedCustomer->id && storedCustomer->id == invoice.customerId
                                   ? &*storedCustomer
                                   : _customerById(invoice.customerId);
    // Reached without a stored id and also when that id matched nobody. Names are compared whole,
    // ignoring case and outer blanks, and the first equal one wins.
    if (!customer) {
        const QString wanted = invoice.customerName.trimmed().toLower();
        for (const Customer &candidate : knownCustomers) {
            if (candidate.name.trimmed().toLower() == wanted) {
                customer = &candidate;
                break;
            }
        }
    }

    existingInvoice = invoice;
    invoiceNumber = invoice.invoiceNumber;
    customerName = invoice.customerName;
    // Falls back to the stored phone when no dial code was split off or nothing followed it. A
    // leading "+" then keeps fullPhoneNumber from adding another code.
    phone = phoneRest.trimmed().isEmpty() ? invoice.customerPhone : phoneRest;
    address = invoice.customerAddress;
    gstNumber = invoice.customerTaxId;
    customerState = invoice.customerState;
    paymentMode = invoice.paymentMode;
    // An edited invoice keeps the type it was numbered and taxed as, whatever the switch is now.
    keepsStoredTax = !taxEnabled && invoice.invoiceType == QLatin1String("gst_invoice");
    invoiceType = invoice.invoiceType;
    dueDate = parseDueDate(invoice.dueDate);
    selectedCountry = country;
    billItems = lines;
    selectedCustomer = customer ? std::optional<Customer>(*customer) : std::nullopt;
    // Must follow keepsStoredTax, which showsTax reads. A GST invoice whose lines all had rate 0
    // loads with this off.
    gstInvoiceSelected = showsTax() && invoice.invoiceType == QLatin1String("gst_invoice") && hadTaxedLines;
}

// The match is exact in spelling and case: " Kerala " gives "Kerala", while "kerala" gives an
// empty text.
QString InvoiceEditorState::_listedState(const QString &state)
{
    const QString trimmed = state.trimmed();
    return IndianStates::all().contains(trimmed) ? trimmed : QString();
}

void InvoiceEditorState::selectCustomer(const Customer &customer, const QDate &today)
{
    customerName = customer.name;
    phone = customer.phone;
    address = customer.address;
    gstNumber = customer.gstNumber;
    selectedCustomer = customer;
    // An unlisted state clears the one on the form, so the previous customer's state does not
    // carry over to this customer.
    customerState = _listedState(customer.state);
    // Cleared before the sync, which would otherwise keep the date picked for the previous
    // customer.
    dueDatePickedByUser = false;
    syncCustomerDueDateDefault(today);
}

// Merges by item id into the first line that has it, so scanning one item three times gives one
// line of quantity 3.
void InvoiceEditorState::addItem(const Item &item)
{
    for (BillItem &line : billItems) {
        if (line.item.id == item.id) {
            line.quantity += 1;
            return;
        }
    }
    BillItem line;
    line.item = item;
    line.quantity = 1;
    line.price = item.sellPrice;
    line.pricingMode = item.pricingMode;
    billItems.append(line);
}

// Answers a copy, so the caller keeps a valid item even if knownItems changes.
std::optional<Item> InvoiceEditorState::itemForBarcode(const QString &scanned) const
{
    const QString wanted = scanned.trimmed().toLower();
    for (const Item &item : knownItems) {
        if (item.barcodeValue.trimmed().toLower() == wanted)
            return item;
    }
    return std::nullopt;
}

// Adds to the form instead of replacing it, so it can run several times on one invoice.
void InvoiceEditorState::prefillFromVoice(const InvoiceSource::VoiceDraft &voice, const QDate &today)
{
    // Dictated into an editor that has a customer already: the one chosen stays.
    if (voice.customer && !selectedCustomer) {
        // The record in knownCustomers is preferred to the copy carried by the draft.
        const Customer *loaded = _customerById(voice.customer->id);
        const Customer customer = loaded ? *loaded : *voice.customer;
        selectedCustomer = customer;
        customerName = customer.name;
        phone = customer.phone;
        address = customer.address;
        gstNumber = customer.gstNumber;
        customerState = customer.state;
        dueDatePickedByUser = false;
    }
    // Lines already in the editor stay; an item dictated again adds to its line.
    QList<BillItem> lines = billItems;
    for (const InvoiceSource::VoiceDraftLine &captured : voice.lines) {
        // Searches the growing list, so an item dictated twice in one draft also merges: 2 and
        // then 3 make one line of 5.
        const auto same = std::find_if(lines.begin(), lines.end(),
                                       [&captured](const BillItem &line) { return line.item.id == captured.item.id; });
        if (same != lines.end()) {
            same->quantity += captured.quantity;
            continue;
        }
        const Item *loaded = _itemById(captured.item.id);
        BillItem line;
        line.item = loaded ? *loaded : captured.item;
        line.quantity = captured.quantity;
        // A new line is priced from its item, while a merged line above keeps the price it had.
        line.price = line.item.sellPrice;
        line.pricingMode = line.item.pricingMode;
        lines.append(line);
    }
    billItems = lines;
    syncCustomerDueDateDefault(today);
}

// Replaces all lines of the bill, unlike the voice and order prefills. The customer texts come
// from the quotation even when its customer is known; the known record just sets selectedCustomer.
void InvoiceEditorState::prefillFromQuotation(const InvoiceSource::Quotation &quotation,
                                              const QList<InvoiceSource::QuotationLine> &lines, const QDate &today)
{
    customerName = quotation.customerName;
    phone = quotation.customerPhone;
    address = quotation.customerAddress;
    gstNumber = quotation.customerTaxId;
    customerState = quotation.customerState;
    const Customer *customer = _customerById(quotation.customerId);
    selectedCustomer = customer ? std::optional<Customer>(*customer) : std::nullopt;

    QList<BillItem> bill;
    for (const InvoiceSource::QuotationLine &line : lines) {
        BillItem entry;
        if (const Item *item = _itemById(line.itemId))
            entry.item = *item;
        else
            entry.item = substituteItem(line.itemId, line.itemNameSnapshot, line.skuSnapshot, line.hsnCodeSnapshot,
                                        line.unitOfMeasureSnapshot, line.sellPriceSnapshot, line.pricingModeSnapshot);
        if (line.noTax) {
            // Quoted without tax on purpose: the invoice keeps the quoted price untaxed instead of
            // taking the item's template.
            TaxRate none;
            none.name = QStringLiteral("No Tax");
            none.taxCategory = QString();
            entry.taxRate = none;
        }
        for (const TaxRate &rate : taxRates) {
            if (line.noTax)
                break;
            // Name and rate must both agree. A template still called "GST" but changed from 18 to
            // 12 does not match a line quoted at 18, and the line is left without a rate.
            if (rate.name == line.taxLabelSnapshot && rate.totalRate == line.taxTotalRateSnapshot) {
                entry.taxRate = rate;
                break;
            }
        }
        entry.quantity = line.quantity;
        entry.price = line.sellPriceSnapshot;
        entry.pricingMode = line.pricingModeSnapshot;
        bill.append(entry);
    }
    billItems = bill;
    dueDatePickedByUser = false;
    // Runs after billItems is set, because the default depends on something being due.
    syncCustomerDueDateDefault(today);
}

// Reads from "State:" up to the next "|" or the end of the note, so "State: Kerala | Gate 2" gives
// "Kerala". Just the first "State:" is considered.
std::optional<QString> InvoiceEditorState::stateFromNote(const QString &note)
{
    static const QRegularExpression pattern(QStringLiteral("State:\\s*([^|]+)"));
    const QRegularExpressionMatch match = pattern.match(note);
    if (!match.hasMatch())
        return std::nullopt;
    const QString state = match.captured(1).trimmed();
    if (!IndianStates::all().contains(state))
        return std::nullopt;
    return state;
}

// Appends to the lines already on the bill and links no customer; the texts are all it takes. A
// note without a listed state leaves customerState as it was.
QStringList InvoiceEditorState::prefillFromOnlineOrder(const InvoiceSource::OnlineOrder &order,
                                                       const QList<InvoiceSource::OnlineOrderItem> &items)
{
    customerName = order.customerName;
    phone = order.customerPhone;
    address = order.customerAddress;
    if (const std::optional<QString> state = stateFromNote(order.customerNote))
        customerState = *state;

    QStringList unmatched;
    for (const InvoiceSource::OnlineOrderItem &ordered : items) {
        // An empty SKU must skip this lookup, since it would equal the SKU of any item that has
        // none.
        const Item *item = ordered.skuSnapshot.isEmpty() ? nullptr : _itemBySku(ordered.skuSnapshot);
        if (!item)
            item = _itemByName(ordered.itemNameSnapshot);
        // Appends exactly one line whether or not an item matched, which is what makes last()
        // below refer to this line.
        _appendOrderedLine(item, ordered.itemNameSnapshot, ordered.skuSnapshot, ordered.quantity,
                           ordered.sellPriceSnapshot, unmatched);
        // The storefront's price is what the shopper agreed to pay, tax included: the invoice
        // takes its tax out of that price instead of adding it, so both totals agree.
        billItems.last().pricingMode = QStringLiteral("inclusive");
    }
    return unmatched;
}

QStringList InvoiceEditorState::prefillFromSalesOrder(const InvoiceSource::SalesOrder &order,
                                                      const QList<InvoiceSource::SalesOrderItem> &items)
{
    customerName = order.customerName;
    phone = order.customerPhone;
    address = order.customerAddress;
    gstNumber = order.customerTaxId;
    // A listed state replaces the form's; an unlisted one leaves it. The linked customer's state
    // is tried afterwards and, when listed, wins over the order's.
    if (const QString state = _listedState(order.customerState); !state.isEmpty())
        customerState = state;
    if (const Customer *customer = _customerById(order.customerId)) {
        selectedCustomer = *customer;
        if (const QString state = _listedState(customer->state); !state.isEmpty())
            customerState = state;
        gstNumber = customer->gstNumber;
    }

    QStringList unmatched;
    for (const InvoiceSource::SalesOrderItem &ordered : items) {
        // Tries id, then SKU, then name, so an item that lost its id link can still be found by
        // what the order calls it.
        const Item *item = _itemById(ordered.itemId);
        if (!item && !ordered.sku.isEmpty())
            item = _itemBySku(ordered.sku);
        if (!item)
            item = _itemByName(ordered.itemName);
        // An unmatched line keeps no item id: the order's names no active item of this business.
        _appendOrderedLine(item, ordered.itemName, ordered.sku, ordered.quantity, ordered.unitPrice, unmatched);
    }
    return unmatched;
}

// The caller passes totals computed from the current fields. Checks run in order and the first
// failure is the one reported.
QString InvoiceEditorState::saveRefusal(const InvoiceTotals &totals) const
{
    if (billItems.isEmpty())
        return QStringLiteral("Please add at least one item");
    const double grandTotal = totals.grandTotal;
    // The server takes no figure of ten lakh crore or more; each line may be below it and their
    // sum not.
    if (grandTotal >= TypedNumber::limit)
        return TypedNumber::tooLarge(QStringLiteral("The invoice total"));
    // An edit cannot drop the total below money already received: with 600 received, a new total
    // of 500 is refused. The tolerance keeps tiny rounding differences from blocking a save.
    if (editMode && paymentMode == QLatin1String("credit")) {
        const double received = existingInvoice ? existingInvoice->paidAmount : 0;
        if (received > grandTotal + InvoiceDraft::tolerance)
            return QStringLiteral("Edited grand total cannot be less than already received amount (")
                + CurrencyFormat::format(received) + QStringLiteral(").");
    }
    // Applies to new credit invoices alone, so this block and the one above cannot both run.
    if (showCreditCollectionFields()) {
        // A typo is said as such, never read as nothing collected.
        const QString typo = TypedNumber::refusal(collectedAmount, QStringLiteral("Collected Now"), TypedNumber::Kind::Money);
        if (!typo.isEmpty())
            return typo;
        // Read after the typo check, so the parsed amount comes from text already accepted as a
        // number.
        const double collected = draft().parsePartialCollectedAmount();
        if (collected < 0)
            return QStringLiteral("Collected amount cannot be negative");
        if (collected > grandTotal + InvoiceDraft::tolerance)
            return QStringLiteral("Collected amount cannot be greater than grand total");
    }
    return {};
}

// With dial code "+91", "98765 43210" becomes "+919876543210", and so does "00919876543210"
// through its own branch.
QString InvoiceEditorState::fullPhoneNumber() const
{
    QString number = phone.trimmed();
    if (number.isEmpty())
        return {};
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    number.remove(blanks);
    // Already has a country code, so the selected country is ignored.
    if (number.startsWith(QLatin1Char('+')))
        return number;
    // "00" dials abroad; a single leading 0 is the trunk prefix of a number dialled at home,
    // which the dial code replaces ("09876543210" is "+919876543210", not "+9109876543210").
    if (number.startsWith(QLatin1String("00")))
        return QLatin1Char('+') + number.mid(2);
    // One zero at most is removed here, since numbers starting with two have returned above.
    while (number.startsWith(QLatin1Char('0')))
        number.remove(0, 1);
    // A lone "0" would otherwise be stored as a bare dial code.
    if (number.isEmpty())
        return {};
    // Without a selected country the number is stored with no code.
    return (selectedCountry ? selectedCountry->dialCode : QString()) + number;
}

// The totals and snapshot must come from the same state of the form, because they are copied here
// without being checked against the lines.
Invoice InvoiceEditorState::header(const InvoiceTotals &totals, const PaymentSnapshot &snapshot,
                                   const QString &nowUtcIso) const
{
    Invoice invoice;
    // A new invoice is sent without a number; the text shown in invoiceNumber is not used.
    invoice.invoiceNumber = editMode && existingInvoice ? existingInvoice->invoiceNumber : QString();
    invoice.createdAt = editMode && existingInvoice ? existingInvoice->createdAt : nowUtcIso;
    invoice.customerName = customerName.trimmed();
    invoice.customerPhone = fullPhoneNumber();
    invoice.customerAddress = address.trimmed();
    invoice.customerState = customerState.trimmed();
    invoice.customerTaxId = gstNumber.trimmed();
    // A date left in the field is not sent once nothing is due or the mode is no longer credit.
    if (showDueDateField() && dueDate)
        invoice.dueDate = dueDate->toString(QStringLiteral("yyyy-MM-dd"));
    invoice.paymentMode = paymentMode;
    // keepsStoredTax is set in loadExisting, together with existingInvoice, so the invoice read
    // here is present when the flag is on.
    invoice.invoiceType = keepsStoredTax ? existingInvoice->invoiceType : draft().invoiceTypeToSave();
    invoice.paymentStatus = snapshot.status;
    invoice.paidAmount = snapshot.paidAmount;
    invoice.dueAmount = snapshot.dueAmount;
    invoice.subtotal = totals.subtotal;
    invoice.taxAmount = totals.taxAmount;
    invoice.grandTotal = totals.grandTotal;
    // A customer typed by hand has no link and is saved by the texts alone.
    invoice.customerId = selectedCustomer ? selectedCustomer->id : std::nullopt;
    return invoice;
}

QList<InvoiceLine> InvoiceEditorState::lineSnapshots() const
{
    // One draft serves all lines, so they share the same tax settings.
    const InvoiceDraft current = draft();
    QList<InvoiceLine> lines;
    for (const BillItem &line : billItems)
        lines.append(current.lineSnapshot(line));
    return lines;
}

const Item *InvoiceEditorState::_itemById(std::optional<qint64> id) const
{
    // The test for an id matters: an empty one would equal the empty id of an item that has none.
    return id ? firstOf(knownItems, [&](const Item &item) { return item.id == id; }) : nullptr;
}

const Item *InvoiceEditorState::_itemBySku(const QString &sku) const
{
    // Answers the first item equal in any case. Callers rule out an empty SKU beforehand.
    return firstOf(knownItems, [&](const Item &item) { return item.sku.compare(sku, Qt::CaseInsensitive) == 0; });
}

const Item *InvoiceEditorState::_itemByName(const QString &name) const
{
    return firstOf(knownItems, [&](const Item &item) { return item.name.compare(name, Qt::CaseInsensitive) == 0; });
}

const Customer *InvoiceEditorState::_customerById(std::optional<qint64> id) const
{
    // Null for no id or an unknown one. Callers copy the customer into selectedCustomer, not the
    // pointer.
    return id ? firstOf(knownCustomers, [&](const Customer &customer) { return customer.id == id; }) : nullptr;
}

void InvoiceEditorState::_appendOrderedLine(const Item *item, const QString &name, const QString &sku, double quantity,
                                            double price, QStringList &unmatched)
{
    BillItem line;
    if (item) {
        line.item = *item;
    } else {
        // The ordered price also becomes the item's sell price, and the missing id marks the line
        // as not from the catalogue.
        line.item = substituteItem(std::nullopt, name, sku, {}, QStringLiteral("Piece"), price,
                                   QStringLiteral("inclusive"));
        unmatched.append(name);
    }
    // A matched line combines the catalogue's pricing mode with the order's price; the online
    // prefill then sets its own mode.
    line.pricingMode = line.item.pricingMode;
    line.quantity = quantity;
    line.price = price;
    billItems.append(line);
}

// Compare two results to learn whether the user changed anything. Tax setup and known lists are
// left out, as they are loaded and not entered.
QString InvoiceEditorState::formText() const
{
    QStringList parts{customerName, phone, address, gstNumber, collectedAmount, invoiceNumber, customerState,
                      paymentMode, collectedVia, invoiceType.value_or(QString()),
                      selectedCountry ? selectedCountry->code : QString(),
                      selectedCustomer && selectedCustomer->id ? QString::number(*selectedCustomer->id) : QString(),
                      dueDatePickedByUser && dueDate ? dueDate->toString(Qt::ISODate) : QString()};
    // A line without an item id is told apart by its name. Seventeen significant digits are enough
    // to distinguish any two doubles, so the smallest change of price or quantity shows.
    for (const BillItem &line : billItems)
        parts << QStringLiteral("%1|%2|%3|%4")
                     .arg(line.item.id ? QString::number(*line.item.id) : line.item.name)
                     .arg(line.quantity, 0, 'g', 17)
                     .arg(line.price, 0, 'g', 17)
                     .arg(line.pricingMode);
    // A control character that is not normally typed separates the parts; joined directly, "ab"
    // and "c" would look the same as "a" and "bc".
    return parts.join(QChar(0x1F));
}
