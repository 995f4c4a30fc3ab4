#pragma once

#include "models/BatchRateSuggestion.h"
#include "models/Item.h"
#include "models/ItemStockValuation.h"
#include "models/OpenStockBatch.h"
#include "models/PaginatedResult.h"
#include "models/StockAdjustmentEntry.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QueryBuilder;

// The item catalogue and its stock batches, always inside the active business: every
// operation fails with "No active business selected" before anything is sent without one.
class ItemService {
public:
    // Every active item: for screens that list the whole catalogue on purpose, never an editor's
    // suggestions.
    static QCoro::Task<QList<Item>> getItems();
    // The active items of these ids, newest first (ids of no active item are left out).
    static QCoro::Task<QList<Item>> getItemsByIds(QList<qint64> ids);
    // The active items whose barcode, SKU or name is `text` (trimmed, any case), newest first:
    // the codes through the search function, the name as its own exact match.
    static QCoro::Task<QList<Item>> getItemsNamed(QString text);
    static QCoro::Task<QList<Item>> getArchivedItems(QString query);
    static QCoro::Task<std::optional<Item>> getItemById(qint64 id);
    static QCoro::Task<QStringList> getDistinctCategories();
    static QCoro::Task<QList<OpenStockBatch>> getOpenBatchesForItem(qint64 itemId);
    static QCoro::Task<QList<StockAdjustmentEntry>> getRecentAdjustmentsForItem(qint64 itemId);
    static QCoro::Task<QList<BatchRateSuggestion>> getOpenBatchRateSuggestions(qint64 itemId);
    // Open batches summed per item; without `itemIds` every item of the business.
    static QCoro::Task<QHash<qint64, ItemStockValuation>> getOpenBatchValuations(
        std::optional<QList<qint64>> itemIds = std::nullopt);

    static QCoro::Task<PaginatedResult<Item>> getItemsPaginated(int limit, QString query, int offset = 0);
    static QCoro::Task<QList<Item>> getLowStockItems();
    // Answers the new item's id.
    static QCoro::Task<qint64> addItem(Item item);
    static QCoro::Task<void> updateItem(Item item);
    static QCoro::Task<void> updateItemImageUrl(QString imageUrl, qint64 itemId);
    static QCoro::Task<void> archiveItem(qint64 itemId);
    static QCoro::Task<void> restoreItem(qint64 itemId);
    // Refused while open batches still hold stock.
    static QCoro::Task<void> deleteItem(qint64 itemId);
    // `quantityDelta` signed; answers the item's new stock.
    static QCoro::Task<double> adjustStock(qint64 itemId, double quantityDelta, std::optional<double> purchasePrice,
                                           QString reason, QString note);

    static inline const QString deleteWithStockMessage = QStringLiteral(
        "This item cannot be deleted because stock is still available. Please reduce stock to zero first "
        "using stock adjustment.");

    static QueryBuilder _selectItems(const QString &columns = QStringLiteral("*"));
    static QueryBuilder _selectItemsAll();
    static QueryBuilder _selectArchivedItems();
    static QueryBuilder _selectStockBatches(const QString &columns);
    // Matching of the archived list: name, SKU, barcode, category or HSN contains the query.
    // Whether `item`'s barcode, SKU or name is `text` (trimmed, any case).
    static bool _isNamed(const Item &item, const QString &text);
    static QList<Item> _filterArchived(const QList<Item> &items, const QString &query);
    static QList<BatchRateSuggestion> _groupRates(const QJsonArray &rows);
    static QHash<qint64, ItemStockValuation> _sumValuations(const QJsonArray &rows);
};
