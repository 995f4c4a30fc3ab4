/*
 * Reads and changes the items of the active business together with their stock batches and
 * adjustments. Table reads start from a query on a view, to which each method adds its filters and
 * order; the JSON rows are then turned into models or summed by the helpers here. Search, the low
 * stock list and the changes call server functions through BusinessGateway instead. Nothing is
 * kept between calls, so each method stands alone, and a failure reaches the caller as an
 * exception.
 */
#include "ItemService.h"

#include "models/RowRead.h"
#include "services/core/BusinessGateway.h"
#include "services/core/PagedRead.h"
#include "services/core/SaveAttempt.h"
#include "services/team/TeamService.h"
#include "utils/AppException.h"
#include "utils/TypedNumber.h"

#include <QJsonArray>
#include <QVariantList>
#include <algorithm>
#include <cmath>

namespace {
// Turns a reply's rows into items in the order the server sent them, which is why callers can
// leave the sorting to the query.
QList<Item> itemsOf(const QJsonValue &reply)
{
    QList<Item> items;
    for (const QJsonValue &row : JsonReply::to<QJsonArray>(reply))
        items.append(Item::fromMap(JsonReply::to<QJsonObject>(row)));
    return items;
}
QJsonObject _itemParams(qint64 itemId)
{
    QJsonObject params;
    // JSON numbers are doubles here, which hold whole ids exactly up to 2^53.
    params.insert(QStringLiteral("p_item_id"), double(itemId));
    return params;
}
} // namespace

// The figure columns are not readable over the tables themselves: their views answer every
// column, with the figures for those who may see them and none for everyone else.
QueryBuilder ItemService::_selectItems(const QString &columns)
{
    // The archived filter sits here so that lists built on this query leave archived items out;
    // callers only add to it. What must also find archived items starts from _selectItemsAll.
    return BusinessGateway::from(QStringLiteral("items_with_figures")).select(columns).eq(QStringLiteral("is_archived"), false);
}

QueryBuilder ItemService::_selectItemsAll()
{
    return BusinessGateway::from(QStringLiteral("items_with_figures")).select(QStringLiteral("*"));
}

QueryBuilder ItemService::_selectArchivedItems()
{
    return _selectItemsAll().eq(QStringLiteral("is_archived"), true);
}

QueryBuilder ItemService::_selectStockBatches(const QString &columns)
{
    return BusinessGateway::from(QStringLiteral("stock_batches_with_figures")).select(columns);
}

QCoro::Task<QList<Item>> ItemService::getItems()
{
    QueryBuilder query = _selectItems();
    co_return itemsOf(co_await query.order(QStringLiteral("id"), false).data());
}

QCoro::Task<QList<Item>> ItemService::getItemsByIds(QList<qint64> ids)
{
    // Called for its refusal when no business is active: with an empty list the loop below sends
    // nothing that could fail.
    BusinessGateway::businessId();
    QList<Item> found;
    // The ids go out in slices: if idsPerRequest were 100, 250 ids would make requests of 100, 100
    // and 50. mid() shortens the last slice by itself.
    for (qsizetype start = 0; start < ids.size(); start += PagedRead::idsPerRequest) {
        QVariantList part;
        for (qint64 id : ids.mid(start, PagedRead::idsPerRequest))
            part.append(id);
        QueryBuilder query = _selectItems();
        query.in(QStringLiteral("id"), part).order(QStringLiteral("id"), false);
        found += itemsOf(co_await query.data());
    }
    // Each slice arrives sorted, but the joined list is not: 9, 4 followed by 7, 2 has to become
    // 9, 7, 4, 2. The ids are optionals, and an empty one compares lowest, so it would come last.
    std::sort(found.begin(), found.end(), [](const Item &a, const Item &b) { return a.id > b.id; });
    co_return found;
}

// The exact test behind getItemsNamed: " ab-1 " matches the SKU "AB-1" but not "AB-10". Both sides
// are trimmed before the compare.
bool ItemService::_isNamed(const Item &item, const QString &text)
{
    const QString wanted = text.trimmed();
    for (const QString *field : {&item.barcodeValue, &item.sku, &item.name}) {
        // Blank text matches nothing; without this test it would equal every empty barcode or SKU.
        if (!wanted.isEmpty() && field->trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QCoro::Task<QList<Item>> ItemService::getItemsNamed(QString text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        co_return {};
    // The search answers a matching barcode or SKU first; a name may sort behind many longer
    // ones, so it is asked for as such (the pattern's own wildcards escaped, the compare exact).
    auto searching = getItemsPaginated(20, wanted, 0);
    const PaginatedResult<Item> page = co_await std::move(searching);
    QueryBuilder byName = _selectItems();
    // The pattern comes with a wildcard at each end; mid(1) and chopped(1) take these two off, so
    // the whole name has to match rather than a part of it. ilike leaves the case out of account.
    byName.ilike(QStringLiteral("name"), QueryBuilder::containsPattern(wanted).mid(1).chopped(1))
        .order(QStringLiteral("id"), false)
        .limit(50);
    const QList<Item> named = itemsOf(co_await byName.data());
    QList<Item> found;
    // An item can be in both answers, so it is taken once by id. The search also finds partial
    // matches, such as "Pencil" for "pen", and _isNamed drops those.
    for (const Item &item : page.items + named) {
        const bool seen = std::any_of(found.cbegin(), found.cend(), [&](const Item &held) { return held.id == item.id; });
        if (!seen && _isNamed(item, wanted))
            found.append(item);
    }
    // The two answers were joined one after the other, so their common order has to be made here.
    std::sort(found.begin(), found.end(), [](const Item &a, const Item &b) { return a.id > b.id; });
    co_return found;
}

// Expects `query` already trimmed and in lower case, as getArchivedItems prepares it: only the
// fields are lowered here, and a capital in the query would never match. An empty query keeps the
// whole list.
QList<Item> ItemService::_filterArchived(const QList<Item> &items, const QString &query)
{
    if (query.isEmpty())
        return items;
    QList<Item> kept;
    for (const Item &item : items) {
        for (const QString &field : {item.name, item.sku, item.barcodeValue, item.category, item.hsnCode}) {
            if (field.toLower().contains(query)) {
                kept.append(item);
                // One matching field is enough; going on would append the item again for each
                // further match.
                break;
            }
        }
    }
    return kept;
}

QCoro::Task<QList<Item>> ItemService::getArchivedItems(QString query)
{
    const QString needle = query.trimmed().toLower();
    QueryBuilder select = _selectArchivedItems();
    // The filter runs on this side after the archived rows have been read, and keeps their order
    // by name.
    co_return _filterArchived(itemsOf(co_await select.order(QStringLiteral("name")).data()), needle);
}

QCoro::Task<std::optional<Item>> ItemService::getItemById(qint64 id)
{
    // Starts from the unfiltered query, so an archived item is found by its id too.
    QueryBuilder query = _selectItemsAll();
    const QJsonValue row = co_await query.eq(QStringLiteral("id"), id).maybeSingle().data();
    // With no matching row the reply is not an object, and the caller gets none instead of an item
    // with empty fields.
    if (!row.isObject())
        co_return std::nullopt;
    co_return Item::fromMap(row.toObject());
}

QCoro::Task<QStringList> ItemService::getDistinctCategories()
{
    QueryBuilder query = _selectItems(QStringLiteral("category"));
    // Empty categories are left out by the query; those of blanks alone are dropped in the loop
    // below.
    const QJsonValue reply =
        co_await query.neq(QStringLiteral("category"), QString()).order(QStringLiteral("category")).data();
    QStringList categories;
    for (const QJsonValue &row : JsonReply::to<QJsonArray>(reply)) {
        const QJsonValue value = row.toObject().value(QStringLiteral("category"));
        const QString text = value.isNull() || value.isUndefined() ? QString() : value.toVariant().toString();
        // Duplicates are compared exactly, case included: "Oil" and "oil" stay two entries. The
        // first of each is kept, so the order of the query remains.
        if (!text.trimmed().isEmpty() && !categories.contains(text))
            categories.append(text);
    }
    co_return categories;
}

QCoro::Task<QList<OpenStockBatch>> ItemService::getOpenBatchesForItem(qint64 itemId)
{
    QueryBuilder query = _selectStockBatches(QStringLiteral(
        "id, item_id, purchase_bill_id, purchase_price, original_quantity, remaining_quantity, created_at, "
        "bill_number"));
    // Used-up batches are left out, so the answer holds only what is still in stock; deleteItem
    // sums it to decide whether an item may go.
    const QJsonValue reply = co_await query.eq(QStringLiteral("item_id"), itemId)
                                 .gt(QStringLiteral("remaining_quantity"), 0)
                                 .order(QStringLiteral("id"))
                                 .data();
    QList<OpenStockBatch> batches;
    for (const QJsonValue &row : JsonReply::to<QJsonArray>(reply))
        batches.append(OpenStockBatch::fromMap(JsonReply::to<QJsonObject>(row)));
    co_return batches;
}

QCoro::Task<QList<StockAdjustmentEntry>> ItemService::getRecentAdjustmentsForItem(qint64 itemId)
{
    QueryBuilder query = BusinessGateway::from(QStringLiteral("stock_adjustments_with_figures"))
                             .select(QStringLiteral("id, item_id, adjustment_type, quantity, unit_cost, reason, note, "
                                                    "created_at"));
    // Descending ids put the newest entries first, so the limit keeps the latest 12.
    const QJsonValue reply =
        co_await query.eq(QStringLiteral("item_id"), itemId).order(QStringLiteral("id"), false).limit(12).data();
    QList<StockAdjustmentEntry> entries;
    for (const QJsonValue &row : JsonReply::to<QJsonArray>(reply))
        entries.append(StockAdjustmentEntry::fromMap(JsonReply::to<QJsonObject>(row)));
    co_return entries;
}

// Merges batches bought at the same price into one suggestion and adds up what remains of them.
// Rows of 5 at 10, 2 at 10 and 3 at 12 give 7 at 10 and 3 at 12. Suggestions stand in the order in
// which their price first appears, so the caller's query decides the sorting.
QList<BatchRateSuggestion> ItemService::_groupRates(const QJsonArray &rows)
{
    QList<BatchRateSuggestion> suggestions;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        const double rate = RowRead::numberOrZero(row.value(QStringLiteral("purchase_price")));
        const double quantity = RowRead::numberOrZero(row.value(QStringLiteral("remaining_quantity")));
        auto it = std::find_if(suggestions.begin(), suggestions.end(),
                               [&](const BatchRateSuggestion &s) { return s.purchasePrice == rate; });
        if (it == suggestions.end())
            suggestions.append({rate, quantity});
        else
            it->quantity += quantity;
    }
    return suggestions;
}

QCoro::Task<QList<BatchRateSuggestion>> ItemService::getOpenBatchRateSuggestions(qint64 itemId)
{
    // A member who may not see the figures gets no suggestions, and no request is sent: the view
    // would answer the batches without their prices.
    if (TeamService::figuresHidden())
        co_return {};
    QueryBuilder query = _selectStockBatches(QStringLiteral("purchase_price, remaining_quantity"));
    const QJsonValue reply = co_await query.eq(QStringLiteral("item_id"), itemId)
                                 .gt(QStringLiteral("remaining_quantity"), 0)
                                 .order(QStringLiteral("purchase_price"))
                                 .data();
    co_return _groupRates(JsonReply::to<QJsonArray>(reply));
}

// Adds up quantity and cost value per item, each batch at its own purchase price. For one item, 5
// left at 10 and 3 left at 12 give a quantity of 8 and a value of 50 + 36 = 86. An item without a
// row has no entry in the result.
QHash<qint64, ItemStockValuation> ItemService::_sumValuations(const QJsonArray &rows)
{
    QHash<qint64, ItemStockValuation> valuations;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        const qint64 itemId = qint64(std::trunc(RowRead::numberOrZero(row.value(QStringLiteral("item_id")))));
        // An id that cannot be read as a number counts as 0, and its row is left out rather than
        // summed under a false item.
        if (itemId < 1)
            continue;
        const double remaining = RowRead::numberOrZero(row.value(QStringLiteral("remaining_quantity")));
        const double price = RowRead::numberOrZero(row.value(QStringLiteral("purchase_price")));
        // Indexing creates an entry at the item's first batch; later batches add to the same one.
        ItemStockValuation &entry = valuations[itemId];
        entry.quantity += remaining;
        entry.value += remaining * price;
    }
    return valuations;
}

QCoro::Task<QHash<qint64, ItemStockValuation>> ItemService::getOpenBatchValuations(std::optional<QList<qint64>> itemIds)
{
    // Every open batch counts: a report of thousands of items reads them page by page, and a
    // long list of ids goes out in parts the server accepts in one request.
    const auto openBatches = [] {
        QueryBuilder query = _selectStockBatches(QStringLiteral("item_id, purchase_price, remaining_quantity"))
                                 .gt(QStringLiteral("remaining_quantity"), 0);
        // Pages need a fixed order: without one, a row could turn up on two pages or on none, and
        // the sums would be wrong.
        query.order(QStringLiteral("id"));
        return query;
    };
    // No list at all means every item of the business, while an empty list means no items; the two
    // must not be confused.
    if (!itemIds) {
        const QueryBuilder query = openBatches();
        const QJsonArray rows = co_await PagedRead::all(query);
        co_return _sumValuations(rows);
    }
    BusinessGateway::businessId(); // refuses without a business, also for an empty list
    if (itemIds->isEmpty())
        co_return {};
    // The rows of all parts are gathered first and summed once at the end, so the result is the
    // same however the ids were split.
    QJsonArray rows;
    for (qsizetype start = 0; start < itemIds->size(); start += PagedRead::idsPerRequest) {
        QVariantList ids;
        for (qint64 id : itemIds->mid(start, PagedRead::idsPerRequest))
            ids.append(id);
        QueryBuilder query = openBatches();
        query.in(QStringLiteral("item_id"), ids);
        const QJsonArray part = co_await PagedRead::all(query);
        for (const QJsonValue &row : part)
            rows.append(row);
    }
    co_return _sumValuations(rows);
}

QCoro::Task<PaginatedResult<Item>> ItemService::getItemsPaginated(int limit, QString query, int offset)
{
    QJsonObject params;
    params.insert("p_query", query.trimmed());
    params.insert("p_limit", limit);
    params.insert("p_offset", offset);
    const QJsonObject reply =
        co_await BusinessGateway::rpcAs<QJsonObject>(QStringLiteral("search_items_paginated"), params);
    PaginatedResult<Item> page;
    const QJsonValue total = reply.value(QStringLiteral("total_count"));
    // A total that is missing or not a number becomes 0, and items that are not an array leave the
    // page empty, so a reply lacking these parts gives an empty page and no exception.
    page.totalCount = total.isDouble() ? qint64(std::trunc(total.toDouble())) : 0;
    page.moreThanTotal = reply.value(QStringLiteral("more_than_total")).toBool();
    const QJsonValue rows = reply.value(QStringLiteral("items"));
    if (rows.isArray())
        page.items = itemsOf(rows);
    co_return page;
}

QCoro::Task<QList<Item>> ItemService::getLowStockItems()
{
    QJsonObject params;
    params.insert(QStringLiteral("p_fallback"), 5.0);
    co_return itemsOf(co_await BusinessGateway::rpc(QStringLiteral("get_low_stock_items_by_business"), params));
}

QCoro::Task<qint64> ItemService::addItem(Item item)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_item"), item.toMap());
    // Each call makes a new id, so calling addItem twice counts as two separate requests.
    params.insert(QStringLiteral("p_request_id"), SaveAttempt::newId());
    const QJsonObject reply =
        co_await BusinessGateway::rpcAs<QJsonObject>(QStringLiteral("add_item_with_stock"), params);
    const QJsonValue id = reply.value(QStringLiteral("item_id"));
    // Without this check a reply lacking the id would be answered as 0, which callers would take
    // for a real item.
    if (!id.isDouble())
        throw TypeError(QStringLiteral("The new item's id is missing from the reply"));
    co_return qint64(std::trunc(id.toDouble()));
}

QCoro::Task<void> ItemService::updateItem(Item item)
{
    // Without a business nothing else is checked.
    BusinessGateway::businessId();
    // The id is optional in the model, as an item not yet saved has none, and it is dereferenced
    // just below.
    if (!item.id)
        throw AppException(QStringLiteral("Item not found"));
    QJsonObject params;
    params.insert("p_item_id", double(*item.id));
    QJsonObject fields = item.toMap();
    // The server answers none to a member whose figures are hidden: what they hold is not the
    // item's cost, and a missing key keeps the stored one.
    if (TeamService::figuresHidden())
        fields.remove(QStringLiteral("purchase_price"));
    params.insert("p_item", fields);
    co_await BusinessGateway::rpc(QStringLiteral("update_item_secure"), params);
}

QCoro::Task<void> ItemService::updateItemImageUrl(QString imageUrl, qint64 itemId)
{
    QJsonObject params;
    params.insert("p_item_id", double(itemId));
    params.insert("p_image_url", imageUrl);
    co_await BusinessGateway::rpc(QStringLiteral("update_item_image_url_secure"), params);
}

QCoro::Task<void> ItemService::archiveItem(qint64 itemId)
{
    const QJsonObject params = _itemParams(itemId);
    co_await BusinessGateway::rpc(QStringLiteral("archive_item_secure"), params);
}

QCoro::Task<void> ItemService::restoreItem(qint64 itemId)
{
    const QJsonObject params = _itemParams(itemId);
    co_await BusinessGateway::rpc(QStringLiteral("restore_item_secure"), params);
}

QCoro::Task<void> ItemService::deleteItem(qint64 itemId)
{
    const QList<OpenStockBatch> batches = co_await getOpenBatchesForItem(itemId);
    // What is left is summed over all open batches: two batches with 0.5 and 1.5 left make 2, and
    // the delete is refused before its request is sent.
    double open = 0;
    for (const OpenStockBatch &batch : batches)
        open += batch.remainingQuantity;
    // Quantities are doubles, whose sums can carry a tiny remainder, so up to 0.0001 counts as
    // empty.
    if (open > 0.0001)
        throw AppException(deleteWithStockMessage);
    QJsonObject params = _itemParams(itemId);
    // Sent again by the network layer after a broken connection, it answers as the first send.
    params.insert(QStringLiteral("p_request_id"), SaveAttempt::newId());
    co_await BusinessGateway::rpc(QStringLiteral("delete_item_secure"), params);
}

QCoro::Task<double> ItemService::adjustStock(qint64 itemId, double quantityDelta, std::optional<double> purchasePrice,
                                             QString reason, QString note)
{
    // A non-finite number goes out as JSON null, which the server takes as no quantity or as
    // no rate (the item's own cost): refused here with the sheet's own words instead.
    const auto refuseUnlessTypable = [](double value, const QString &label, TypedNumber::Kind kind) {
        // This has to come before the limit test: a comparison with NaN is false, so NaN would
        // pass the second check. std::abs below makes the limit hold for reductions as well as
        // additions.
        if (!std::isfinite(value))
            throw AppException(TypedNumber::problem(label, kind));
        if (std::abs(value) >= TypedNumber::limit)
            throw AppException(TypedNumber::tooLarge(label));
    };
    refuseUnlessTypable(quantityDelta, QStringLiteral("Adjustment Quantity"), TypedNumber::Kind::Decimal);
    // A rate is checked only when one is given; leaving it out is allowed and goes out as null
    // below, which means the item's own cost.
    if (purchasePrice)
        refuseUnlessTypable(*purchasePrice, QStringLiteral("Adjustment Rate"), TypedNumber::Kind::Money);
    QJsonObject params;
    params.insert("p_item_id", double(itemId));
    params.insert("p_quantity_delta", quantityDelta);
    params.insert("p_purchase_price", purchasePrice ? QJsonValue(*purchasePrice) : QJsonValue(QJsonValue::Null));
    params.insert("p_reason", reason);
    params.insert("p_note", note);
    params.insert("p_request_id", SaveAttempt::newId());
    const QJsonObject reply =
        co_await BusinessGateway::rpcAs<QJsonObject>(QStringLiteral("adjust_item_stock_secure"), params);
    const QJsonValue stock = reply.value(QStringLiteral("stock"));
    // The stock comes from the server's reply and is not worked out here from the change; a reply
    // without a numeric stock is answered as 0.
    co_return stock.isDouble() ? stock.toDouble() : 0;
}
