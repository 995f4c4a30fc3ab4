#pragma once

#include "models/CataloguePublishItem.h"
#include "models/RemoteCatalogueItem.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// Which items the public catalogue shows: the publish switch of each item
// ("catalogue_publish_items") and its copy on the storefront ("catalogue_items").
class CataloguePublishingService {
public:
    static QCoro::Task<QMap<qint64, CataloguePublishItem>> getPublishMap();
    static QCoro::Task<int> getPublishedCount();
    // Saves the switch, then copies the one item to the storefront when it can.
    static QCoro::Task<void> setItemPublished(bool published, qint64 itemId);
    // The published items' rows with "item_id", "remote_item_id" and "is_published" added.
    static QCoro::Task<QList<QJsonObject>> getPublishedItemsForSync();
    static QCoro::Task<void> syncPublishedItemsToSupabase();
    // What the storefront shows, newest change first (the catalogue preview).
    static QCoro::Task<QList<RemoteCatalogueItem>> getRemotePublishedCatalogueItems();

    // The storefront row of an item.
    static QJsonObject catalogueRow(const QJsonObject &item, const QString &remoteBusinessId, bool published,
                                    const QString &nowIso);
};
