/*
 * Gathers the items and customers named by the document an invoice starts from, in awaited steps
 * that build on each other. Lines from every kind of source are first reduced to one list of ids,
 * SKUs and names. The distinct ids are read together, then each distinct text of a line still
 * without an item gets its own search, so the searches must wait for the id read. Results merge
 * without repeats and are sorted by falling id. The customer is looked up last, independently of
 * the items.
 */
#include "InvoiceEditorCatalogue.h"

#include "CreateInvoiceScreen.h"
#include "services/items/ItemService.h"
#include "services/parties/CustomerService.h"

#include <QStringList>
#include <algorithm>

namespace {

// A line the editor matches by id first, then by SKU, then by name.
struct WantedLine {
    std::optional<qint64> itemId;
    QString sku;
    QString name;
};

// Repeated items stay in this list; read() drops repeated ids and texts. Lines of an edited
// invoice, a voice draft or a quotation carry an id alone, so one whose id finds nothing leads to
// no text search.
QList<WantedLine> wantedLines(const CreateInvoiceArgs &args, const std::optional<InvoiceBundle> &bundle)
{
    QList<WantedLine> wanted;
    if (bundle) {
        for (const InvoiceLine &line : bundle->lines)
            wanted.append({line.itemId, {}, {}});
    }
    if (args.voiceDraft) {
        for (const InvoiceSource::VoiceDraftLine &line : args.voiceDraft->lines)
            wanted.append({line.item.id, {}, {}});
    }
    for (const InvoiceSource::QuotationLine &line : args.quotationLines)
        wanted.append({line.itemId, {}, {}});
    for (const InvoiceSource::OnlineOrderItem &line : args.onlineOrderItems)
        wanted.append({std::nullopt, line.skuSnapshot, line.itemNameSnapshot});
    for (const InvoiceSource::SalesOrderItem &line : args.salesOrderItems)
        wanted.append({line.itemId, line.sku, line.itemName});
    return wanted;
}

// The first source present decides: a quotation without a customer answers none, even if a sales
// order is given too.
std::optional<qint64> wantedCustomerId(const CreateInvoiceArgs &args)
{
    if (args.voiceDraft && args.voiceDraft->customer)
        return args.voiceDraft->customer->id;
    if (args.quotation)
        return args.quotation->customerId;
    if (args.salesOrder)
        return args.salesOrder->customerId;
    return std::nullopt;
}

bool holds(const QList<Item> &items, std::optional<qint64> id)
{
    return id && std::any_of(items.cbegin(), items.cend(), [&](const Item &item) { return item.id == id; });
}

// Two searches can find the same item, for example one by SKU and one by name, and it must be
// listed once.
void addNew(QList<Item> &items, const QList<Item> &found)
{
    for (const Item &item : found) {
        if (!holds(items, item.id))
            items.append(item);
    }
}

} // namespace

QCoro::Task<InvoiceEditorCatalogue::Known> InvoiceEditorCatalogue::read(CreateInvoiceArgs args,
                                                                        std::optional<InvoiceBundle> bundle)
{
    Known known;
    const QList<WantedLine> lines = wantedLines(args, bundle);
    QList<qint64> ids;
    for (const WantedLine &line : lines) {
        if (line.itemId && !ids.contains(*line.itemId))
            ids.append(*line.itemId);
    }
    if (!ids.isEmpty()) {
        auto reading = ItemService::getItemsByIds(ids);
        known.items = co_await std::move(reading);
    }
    // A line whose id names no active item is matched by its SKU or name, as typed on the order.
    QStringList texts;
    for (const WantedLine &line : lines) {
        if (holds(known.items, line.itemId))
            continue;
        // Case is ignored, so "ab-1" on one line and "AB-1" on another cost one search.
        for (const QString &text : {line.sku.trimmed(), line.name.trimmed()}) {
            if (!text.isEmpty() && !texts.contains(text, Qt::CaseInsensitive))
                texts.append(text);
        }
    }
    for (const QString &text : texts) {
        auto finding = ItemService::getItemsNamed(text);
        const QList<Item> found = co_await std::move(finding);
        addNew(known.items, found);
    }
    std::sort(known.items.begin(), known.items.end(), [](const Item &a, const Item &b) { return a.id > b.id; });

    // The source's customer while still active; an edited invoice without a stored link is
    // matched by its name among the customers the search finds.
    if (const std::optional<qint64> id = wantedCustomerId(args)) {
        // An edited invoice with a stored customer id gets no customer from this method;
        // loadExisting takes that one as its storedCustomer argument.
        auto reading = CustomerService::getCustomerById(*id);
        const std::optional<Customer> customer = co_await std::move(reading);
        if (customer && !customer->isArchived)
            known.customers.append(*customer);
    } else if (bundle && !bundle->invoice.customerId && !bundle->invoice.customerName.trimmed().isEmpty()) {
        // The search may return several customers; loadExisting later picks the one whose whole
        // name is equal.
        auto searching = CustomerService::getCustomersPaginated(50, bundle->invoice.customerName.trimmed(), 0);
        known.customers = (co_await std::move(searching)).data;
    }
    co_return known;
}
