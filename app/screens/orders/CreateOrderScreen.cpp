/*
 * Sets up the shared sales-document editor for orders and supplies the parts that differ.
 * orderKind describes the form and names readOrderSetup as its reader; _fill turns such a setup
 * and the stored order into draft lines in m_lines. _orderTotal and _sums work from those lines,
 * and _save turns them back into order items. Whether m_order is set decides between a new order
 * and a stored one, both when filling and when saving.
 */
#include "CreateOrderScreen.h"

#include "OrderTexts.h"
#include "screens/salesdocs/SalesDocCustomerFields.h"
#include "services/items/ItemService.h"
#include "services/orders/OrderService.h"
#include "services/parties/CustomerService.h"
#include "utils/CurrencyFormat.h"
#include "utils/TaxSplit.h"
#include "widgets/ActionRunner.h"
#include "widgets/EditorFrame.h"
#include "widgets/Navigator.h"

#include <QPlainTextEdit>
#include <algorithm>

namespace {

// The text has two lines: the name, then SKU, unit, stock and price. An item without a SKU shows a
// dash there, and the unit appears a second time behind the stock figure.
QString itemSuggestionText(const Item &item)
{
    return item.name + QStringLiteral("\nSKU: ") + (item.sku.isEmpty() ? QStringLiteral("—") : item.sku)
           + QStringLiteral("  Unit: ") + item.unitOfMeasure + QStringLiteral("  Stock: ") + OrderTexts::quantity(item.stock)
           + QLatin1Char(' ') + item.unitOfMeasure + QStringLiteral("  Price: ") + CurrencyFormat::format(item.sellPrice);
}

// What an order's editor reads: only what the stored order names, its lines' items and its
// customer. An order is priced without tax.
QCoro::Task<SalesDocEditorSetup> readOrderSetup(bool, QList<qint64> itemIds, std::optional<qint64> customerId)
{
    // With no item ids and no customer id, as for a new order, neither service is asked and the
    // setup stays empty.
    SalesDocEditorSetup setup;
    if (!itemIds.isEmpty()) {
        auto reading = ItemService::getItemsByIds(itemIds);
        setup.items = co_await std::move(reading);
    }
    if (customerId) {
        auto reading = CustomerService::getCustomerById(*customerId);
        const std::optional<Customer> customer = co_await std::move(reading);
        // An archived or missing customer is left out of the setup. The form can still show the
        // customer's details, because _fill takes them from the order itself.
        if (customer && !customer->isArchived)
            setup.customers.append(*customer);
    }
    co_return setup;
}

// An order: each part on a card of its own, lines set in place, a note, and a save ending the form.
SalesDocEditorKind orderKind()
{
    // Where a field holds a pair of texts, the first is for a new order and the second for a
    // stored one.
    SalesDocEditorKind kind;
    kind.screenName = QStringLiteral("createOrderScreen");
    kind.titles = {QStringLiteral("Create Order"), QStringLiteral("Edit Order")};
    kind.saveLabels = {QStringLiteral("Create Order"), QStringLiteral("Update Order")};
    kind.saveName = QStringLiteral("saveOrderButton");
    kind.saveGlyph = QStringLiteral("🛒");
    kind.failurePrefix = QStringLiteral("Failed to create order: ");
    kind.sectioned = true;
    kind.intro = {QStringLiteral("Select customer, add items, set rates and quantities. Convert to invoice later."),
                  QStringLiteral("Update customer, items, rates, and quantities before the order is invoiced.")};
    kind.customerTitle = QStringLiteral("Customer Details");
    kind.customerTexts = {QStringLiteral("Enter or search customer name"), QStringLiteral("Phone Number"),
                          QStringLiteral("Enter customer address"), QStringLiteral("Select customer state"), true};
    // The phone number goes on a second line, and a blank one is dropped so that no empty line
    // follows the name.
    kind.customerLook = {6, [](const Customer &found) {
                             return found.phone.trimmed().isEmpty() ? found.name : found.name + QLatin1Char('\n') + found.phone;
                         },
                         QStringLiteral("customerSuggestion")};
    kind.linkedNote = QStringLiteral("Selected customer linked successfully.");
    kind.customerRequired = QStringLiteral("Please enter customer name");
    kind.itemsTitle = QStringLiteral("Add Items");
    kind.itemHint = QStringLiteral("Search by item name, SKU, barcode, category");
    kind.itemLook = {6, &itemSuggestionText, QStringLiteral("itemSuggestion")};
    kind.searchDelay = 300;
    kind.linesTitle = QStringLiteral("Order Items");
    kind.linesName = QStringLiteral("orderLineCards");
    kind.emptyLinesText = QStringLiteral("No items added yet");
    kind.emptyLinesName = QStringLiteral("noItemsText");
    kind.editsLinesInPlace = true;
    kind.notesTitle = QStringLiteral("Order Note");
    // The single note field; _fill and _save reach it as noteField(0), so a field put before it
    // would shift that index.
    kind.notes = {{QStringLiteral("Note (optional)"), QStringLiteral("noteField"), QStringLiteral("Note"),
                   QStringLiteral("Add any note for this order"), 3}};
    kind.summaryTitle = QStringLiteral("Summary");
    // The order of these entries must match the order of the values returned by _sums: lines,
    // quantity, total.
    kind.summary = {{{QStringLiteral("Total Items"), QStringLiteral("totalItems")},
                     {QStringLiteral("Total Quantity"), QStringLiteral("totalQuantity")},
                     {QStringLiteral("Order Total"), QStringLiteral("orderTotal")}}};
    kind.read = &readOrderSetup;
    return kind;
}

} // namespace

CreateOrderScreen::CreateOrderScreen(QWidget *parent) : SalesDocEditor(orderKind(), parent)
{
}

// Delegates to the constructor for a new order and then marks the form as editing. The base is
// therefore fully built before the stored ids are set, and nothing in its construction can rely on
// them.
CreateOrderScreen::CreateOrderScreen(SalesOrder order, QList<SalesOrderItem> items, QWidget *parent)
    : CreateOrderScreen(parent)
{
    m_order = std::move(order);
    m_storedItems = std::move(items);
    m_editing = true;
    // Only what the stored order names: its lines' items and its customer.
    for (const SalesOrderItem &stored : m_storedItems) {
        // Lines without an item id are skipped and repeats are dropped: ids 7, 7, none, 9 leave 7
        // and 9 to be read.
        if (stored.itemId && !m_storedItemIds.contains(*stored.itemId))
            m_storedItemIds.append(*stored.itemId);
    }
    m_storedCustomerId = m_order->customerId;
}

QList<BillItem> CreateOrderScreen::lines() const
{
    QList<BillItem> bills;
    for (const QuotationDraftLine &line : draftLines())
        bills << line.bill;
    return bills;
}

// Does nothing for a new order. For a stored one it appends to m_lines without clearing it, so
// running it twice on the same lines would double them.
void CreateOrderScreen::_fill(const SalesDocEditorSetup &setup)
{
    if (!m_order)
        return;
    const SalesOrder &order = *m_order;
    m_customer->fill(order.customerName, order.customerPhone, order.customerAddress, order.customerTaxId,
                     order.customerState);
    noteField(0)->setPlainText(order.note);
    for (const SalesOrderItem &stored : m_storedItems) {
        QuotationDraftLine line;
        // The test for an id matters because two empty optionals compare equal: without it, a line
        // that has no item could match an item that has no id.
        const auto found = std::find_if(setup.items.begin(), setup.items.end(),
                                        [&](const Item &item) { return stored.itemId && item.id == stored.itemId; });
        if (found != setup.items.end()) {
            line.bill.item = *found;
        } else {
            line.bill.item.id = stored.itemId;
            line.bill.item.name = stored.itemName;
            line.bill.item.sku = stored.sku;
            line.bill.item.unitOfMeasure = stored.unitOfMeasure;
            line.bill.item.sellPrice = stored.unitPrice;
        }
        line.bill.quantity = stored.quantity;
        // The price comes from the order, not from the item as it is now. If a line was stored at
        // 100 and the item has since gone to 120, the editor shows 100.
        line.bill.price = stored.unitPrice;
        line.bill.pricingMode = line.bill.item.pricingMode;
        m_lines.append(line);
    }
}

// Rounds the price, then the line, and adds whole paise as integers so that no fractions build up.
// A line of 3 at 10.50 adds 3150 and one of 1 at 0.10 adds 10, giving 31.60. The final qRound64 is
// needed since 0.29 * 100 falls just below 29 in a double and would be cut to 28.
double CreateOrderScreen::_orderTotal() const
{
    qint64 paise = 0;
    for (const QuotationDraftLine &line : m_lines)
        paise += qRound64(TaxSplit::toPaisa(TaxSplit::toPaisa(line.bill.price) * line.bill.quantity) * 100);
    return double(paise) / 100;
}

// The first value counts lines, not pieces: lines of 2 and 1.5 give 2 items and a quantity of 3.5.
QStringList CreateOrderScreen::_sums() const
{
    double quantity = 0;
    for (const QuotationDraftLine &line : m_lines)
        quantity += line.bill.quantity;
    return {QString::number(m_lines.size()), OrderTexts::quantity(quantity), CurrencyFormat::format(_orderTotal())};
}

QCoro::Task<void> CreateOrderScreen::_save()
{
    SalesOrder header;
    m_customer->writeInto(header);
    header.note = noteField(0)->toPlainText().trimmed();
    header.totalAmount = _orderTotal();
    QList<SalesOrderItem> items;
    for (const QuotationDraftLine &line : m_lines) {
        SalesOrderItem item;
        item.itemId = line.bill.item.id;
        // Name, SKU and unit are stored with the line, which is what lets _fill rebuild it when
        // the item can't be read.
        item.itemName = line.bill.item.name;
        item.sku = line.bill.item.sku;
        item.unitOfMeasure = line.bill.item.unitOfMeasure;
        item.unitPrice = line.bill.price;
        item.quantity = line.bill.quantity;
        item.lineTotal = line.bill.price * line.bill.quantity;
        items << item;
    }
    std::optional<qint64> storedId;
    if (m_order) {
        // The header was built afresh from the form, which has no fields for these values. Without
        // this step an update would lose the order's status, its invoice link and its creator.
        SalesOrderChanges keep;
        keep.status = m_order->status;
        keep.invoiceId = m_order->invoiceId;
        keep.invoiceNumber = m_order->invoiceNumber;
        keep.createdByMemberId = m_order->createdByMemberId;
        keep.createdByMemberName = m_order->createdByMemberName;
        header = header.copyWith(keep);
        storedId = m_order->id.value_or(0);
    }
    // The job captures copies, so it doesn't depend on m_lines or m_order while it waits. A set
    // storedId selects the update, an empty one the creation.
    auto pending = m_runner->run(
        [items, header, storedId]() -> QCoro::Task<QString> {
            if (storedId) {
                co_await OrderService::updateOrder(items, header, *storedId);
                co_return QStringLiteral("Order updated successfully");
            }
            co_await OrderService::createOrder(items, header);
            co_return QStringLiteral("Order created successfully");
        },
        [this] {
            // Mark the form clean before leaving, so that it no longer counts as edited when it
            // closes. The value true tells the opener that something was saved.
            m_frame->markClean();
            Navigator::pop(this, true);
        });
    co_await std::move(pending);
}
