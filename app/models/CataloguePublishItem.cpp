/*
 * Builds a publish-switch record from one JSON row, filling the fields in turn through the RowRead
 * helpers once the item id is known to be present.
 */
#include "CataloguePublishItem.h"

#include "models/RowRead.h"

CataloguePublishItem CataloguePublishItem::fromMap(const QJsonObject &row)
{
    using namespace RowRead;
    const QString itemIdKey = QStringLiteral("item_id");
    const std::optional<qint64> itemId = optionalTruncated(row, itemIdKey);
    // The field is a plain qint64 with no empty state, so an absent id is refused here instead of
    // passing as item 0.
    if (!itemId)
        refuse(itemIdKey, "a number");
    CataloguePublishItem item;
    item.id = strictInteger(row, QStringLiteral("id"));
    item.itemId = *itemId;
    item.remoteItemId = optionalText(row, QStringLiteral("remote_item_id"));
    item.isPublished = flag(row.value(QStringLiteral("is_published")), false);
    item.syncStatus = text(row, QStringLiteral("sync_status"), CatalogueSyncStatus::pending);
    item.lastSyncedAt = optionalText(row, QStringLiteral("last_synced_at"));
    return item;
}
