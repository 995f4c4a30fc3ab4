#pragma once

#include "models/CataloguePublishItem.h"
#include "models/DizuRovurazaSettings.h"
#include "models/OnlineOrder.h"
#include "models/OnlineOrderAlreadyConvertedException.h"
#include "models/OnlineOrderItem.h"
#include "models/RemoteCatalogueItem.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

class BackendError;
class QueryBuilder;

// The online store: the business's store settings and its storefront business row, the items
// it publishes to the public catalogue, and the orders customers place there. The business's
// own store tables go through BusinessGateway; the storefront tables ("businesses",
// "catalogue_items", "catalogue_orders", "catalogue_order_items") are keyed by the storefront
// business id, which is the active business's own id.
class DizuRovurazaService {
public:
    static inline const QString defaultStoreName = QStringLiteral("Zentu Store");
    static inline const QString heroBucket = QStringLiteral("user-assets");

    // ---- settings and the storefront business row ---------------------------------------------
    // The default settings without an active business; the row is made on first read.
    static QCoro::Task<DizuRovurazaSettings> getSettings();
    static QCoro::Task<void> saveSettings(DizuRovurazaSettings settings);
    // The storefront business id; prepares the row (with its slug) the first time.
    static QCoro::Task<QString> ensureRemoteBusiness();
    // Copies the business profile to the storefront row.
    static QCoro::Task<void> syncBusinessProfileToSupabase();
    static QCoro::Task<std::optional<QJsonObject>> getRemoteBusinessRow();
    static QCoro::Task<QString> getStoreTheme();
    static QCoro::Task<void> setStoreTheme(QString theme);
    static QCoro::Task<std::optional<QString>> getHeroImageUrl();
    // The banner's public address.
    static QCoro::Task<QString> uploadHeroImage(QString localPath);
    static QCoro::Task<void> removeHeroImage();
    // Saves the switch and copies it to the storefront row; turning the store on prepares that
    // row when it is not there yet (its failure passes on).
    static QCoro::Task<void> setDizuRovurazaEnabled(bool enabled);

    // ---- catalogue publishing -------------------------------------------------------------------
    static QCoro::Task<QMap<qint64, CataloguePublishItem>> getPublishMap();
    static QCoro::Task<int> getPublishedCount();
    // Saves the switch, then copies the one item to the storefront when it can.
    static QCoro::Task<void> setItemPublished(bool published, qint64 itemId);
    // The published items' rows with "item_id", "remote_item_id" and "is_published" added.
    static QCoro::Task<QList<QJsonObject>> getPublishedItemsForSync();
    static QCoro::Task<void> syncPublishedItemsToSupabase();
    // What the storefront shows, newest change first (the catalogue preview).
    static QCoro::Task<QList<RemoteCatalogueItem>> getRemotePublishedCatalogueItems();

    // ---- online orders --------------------------------------------------------------------------
    // Brings the storefront's orders and their lines into the business's tables.
    static QCoro::Task<void> syncOrdersFromSupabase();
    static QCoro::Task<QList<OnlineOrder>> getOnlineOrders();
    static QCoro::Task<int> getOpenOrdersCount();
    static QCoro::Task<std::optional<OnlineOrder>> getOnlineOrderById(qint64 orderId);
    static QCoro::Task<QList<OnlineOrderItem>> getOnlineOrderItems(qint64 orderId);
    // Storefront first, then the local copy; fails unless both changed the order.
    static QCoro::Task<void> updateOrderStatus(qint64 orderId, QString status, QString remoteOrderId);
    // Changes the order's status on both sides, and only then prepares the customer's chat
    // message about it: the click-to-chat address, or none when the order has no phone digits.
    static QCoro::Task<std::optional<QUrl>> updateOrderStatusAndPrepareMessage(OnlineOrder order, QString status);
    // Fails with OnlineOrderAlreadyConvertedException when the order was converted before.
    static QCoro::Task<void> markOrderAsConverted(qint64 invoiceId, qint64 orderId);

    // ---- texts and links ------------------------------------------------------------------------
    // "<lower-case name, runs of other signs as one '-'>-<milliseconds>", "store-<ms>" when
    // nothing is left of the name.
    static QString makeSlug(const QString &storeName, qint64 milliseconds);
    // A phone as the chat link addresses it: digits only, a leading 0 dropped, "91" before
    // exactly ten digits; twelve digits starting with 91 stay; anything else as typed. Empty when
    // the phone has no digits.
    static QString chatPhoneDigits(const QString &phone);
    // The phone's digits for a call, without the country rule.
    static QString callPhoneDigits(const QString &phone);
    // The public catalogue link of a slug; empty when the slug is blank.
    static QString publicCatalogueLink(const QString &slug);
    // The click-to-chat address for `digits` (none: no one addressed) with an optional text.
    static QUrl chatUrl(const QString &digits, const QString &text = {});
    // The message that tells the customer their order's new status.
    static QString statusMessage(const QString &status, const QString &customerName, double grandTotal);
    // The banner's extension: from the file name only, [a-z0-9]{1,5}, else "jpg".
    static QString heroImageExtension(const QString &localPath);
    // The storefront row of an item.
    static QJsonObject catalogueRow(const QJsonObject &item, const QString &remoteBusinessId, bool published,
                                    const QString &nowIso);

    // ---- scoping of the business's own store tables ---------------------------------------------
    static QueryBuilder _localSelect(const QString &table, const QString &columns = QStringLiteral("*"));
    static QJsonObject _scopeInsert(QJsonObject row);
    static QCoro::Task<void> _ensureLocalSettingsRow(QString businessId);
    static bool _isMissingStorefrontEnabledColumn(const BackendError &error);
    // A unique-key refusal of the storefront slug.
    static bool _isSlugTaken(const BackendError &error);
};
