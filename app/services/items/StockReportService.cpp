/*
 * Builds the stock report out of item rows and the valuations of their open batches. Both the page
 * read and the item-by-item count pass their rows through rowsOf, which fetches the valuations in
 * one call and lets rowOf work out price and value, so the list and the counted figures follow the
 * same rules. Opening the report asks the database for its summary first, then reads the first
 * page, and counts items only when that summary failed. No state is kept between calls.
 */
#include "StockReportService.h"

#include "models/RowRead.h"
#include "services/core/BusinessGateway.h"
#include "services/core/PagedRead.h"
#include "services/items/ItemService.h"
#include "utils/ErrorText.h"

#include <QJsonArray>
#include <cmath>

namespace {
const QString kColumns = QStringLiteral("id, name, sku, category, unit_of_measure, stock, purchase_price");

qint64 wholeOr0(const QJsonValue &value)
{
    // Cuts toward zero instead of rounding: 12.9 gives 12 and -0.5 gives 0.
    return qint64(std::trunc(RowRead::numberOrZero(value)));
}

QString textOrEmpty(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

QList<qint64> idsOf(const QJsonArray &items)
{
    QList<qint64> ids;
    for (const QJsonValue &item : items) {
        // An id that is missing or not above zero is left out of the valuation request, but rowsOf
        // still lists its item, priced at the item's own cost.
        const qint64 id = wholeOr0(item.toObject().value(QStringLiteral("id")));
        if (id > 0)
            ids.append(id);
    }
    return ids;
}

// The items' rows with the valuations of their open batches.
QCoro::Task<QList<StockReportRow>> rowsOf(QJsonArray items)
{
    const QList<qint64> ids = idsOf(items);
    QHash<qint64, ItemStockValuation> valuations;
    if (!ids.isEmpty())
        valuations = co_await ItemService::getOpenBatchValuations(ids);
    QList<StockReportRow> rows;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const auto found = valuations.constFind(wholeOr0(item.value(QStringLiteral("id"))));
        // The pointer leads into the local hash, so rowOf may read it during the call but must not
        // keep it. Null means that no valuation came back for this item.
        rows.append(StockReportService::rowOf(item, found == valuations.cend() ? nullptr : &*found));
    }
    co_return rows;
}

StockReportSummary countOf(const QList<StockReportRow> &rows)
{
    StockReportSummary counted;
    for (const StockReportRow &row : rows) {
        ++counted.totalItems;
        if (row.stock > 0)
            ++counted.inStock;
        counted.totalStockValue += row.stockValue;
    }
    // Negative stock counts as out of stock: stocks of 5, 0 and -2 give 3 items, 1 in stock and 2
    // out of stock.
    counted.outOfStock = counted.totalItems - counted.inStock;
    return counted;
}

QCoro::Task<std::optional<StockReportSummary>> databaseSummary()
{
    try {
        const QString function = QStringLiteral("get_stock_report_summary");
        const QJsonObject params;
        const QJsonObject reply = co_await BusinessGateway::rpcAs<QJsonObject>(function, params);
        StockReportSummary taken;
        taken.totalItems = wholeOr0(reply.value(QStringLiteral("total_items")));
        taken.inStock = wholeOr0(reply.value(QStringLiteral("in_stock")));
        taken.outOfStock = wholeOr0(reply.value(QStringLiteral("out_of_stock")));
        taken.totalStockValue = RowRead::numberOrZero(reply.value(QStringLiteral("total_stock_value")));
        co_return taken;
    } catch (...) {
        co_return std::nullopt; // counted instead
    }
}

QCoro::Task<std::optional<StockReportSummary>> countedSummary()
{
    try {
        // Every item of the business, page by page: the figures cover them all.
        QueryBuilder all = BusinessGateway::from(QStringLiteral("items_with_figures")).select(QStringLiteral("id, stock, purchase_price"));
        // Pages are cut from a fixed order; without one, an item could turn up on two pages or on
        // none.
        all.order(QStringLiteral("id"));
        const QJsonArray items = co_await PagedRead::all(all);
        // Only the columns the figures need were selected, so these rows have empty names and
        // serve for counting alone.
        co_return countOf(co_await rowsOf(items));
    } catch (...) {
        co_return std::nullopt;
    }
}
} // namespace

StockReportRow StockReportService::rowOf(const QJsonObject &item, const ItemStockValuation *valuation)
{
    StockReportRow row;
    row.id = wholeOr0(item.value(QStringLiteral("id")));
    row.name = textOrEmpty(item.value(QStringLiteral("name")));
    row.sku = textOrEmpty(item.value(QStringLiteral("sku")));
    row.category = textOrEmpty(item.value(QStringLiteral("category")));
    row.unitOfMeasure = textOrEmpty(item.value(QStringLiteral("unit_of_measure")));
    row.stock = RowRead::numberOrZero(item.value(QStringLiteral("stock")));
    row.purchasePrice = RowRead::numberOrZero(item.value(QStringLiteral("purchase_price")));
    // With open batches the average cost replaces the item's own price, and the value is the
    // batches' total, not stock times price. Without them, a stock of 4 at a price of 25 is worth
    // 100.
    row.displayPurchasePrice = valuation ? valuation->averageCost() : row.purchasePrice;
    row.stockValue = valuation ? valuation->value : row.stock * row.purchasePrice;
    return row;
}

QCoro::Task<QList<StockReportRow>> StockReportService::itemsPage(int offset, int count)
{
    QueryBuilder page = BusinessGateway::from(QStringLiteral("items_with_figures")).select(kColumns);
    // Both ends of the range are included, hence the minus one: offset 50 with count 25 asks for
    // rows 50 to 74. The id settles the order of items that share a name.
    page.order(QStringLiteral("name")).order(QStringLiteral("id")).range(offset, offset + count - 1);
    const QJsonValue reply = co_await page.data();
    co_return co_await rowsOf(JsonReply::to<QJsonArray>(reply));
}

QCoro::Task<StockReportOpening> StockReportService::open(int pageSize)
{
    StockReportOpening opening;
    std::optional<StockReportSummary> summary = co_await databaseSummary();
    try {
        opening.rows = co_await itemsPage(0, pageSize);
    } catch (...) {
        // A failed page ends here as text, so the summary below is still worked out.
        opening.listError = ErrorText::forDisplay(std::current_exception());
    }
    // The full count can take many reads, so it runs only when the database gave no summary.
    if (!summary)
        summary = co_await countedSummary();
    // If the page failed too, the rows are empty and the figures are all zero, with listError set.
    opening.summary = summary ? *summary : countOf(opening.rows);
    co_return opening;
}
