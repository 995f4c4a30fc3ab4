#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// Where an item's publish switch stands against its storefront copy.
namespace CatalogueSyncStatus {
inline const QString pending = QStringLiteral("pending"); // switched, not copied yet
inline const QString synced = QStringLiteral("synced");
} // namespace CatalogueSyncStatus

// An item's publish switch for the online store: a row of "catalogue_publish_items".
struct CataloguePublishItem {
    std::optional<qint64> id;
    qint64 itemId = 0;
    std::optional<QString> remoteItemId; // its "catalogue_items" row, once copied
    bool isPublished = false;
    QString syncStatus = CatalogueSyncStatus::pending;
    std::optional<QString> lastSyncedAt;

    // TypeError without "item_id", or when it or the storefront id has the wrong kind.
    static CataloguePublishItem fromMap(const QJsonObject &row);

    bool operator==(const CataloguePublishItem &) const = default;
};
