/*
 * Keeps two tables in step: the publish rows, which record the items a business wants shown, and
 * the storefront rows, which hold the copies that are shown. setItemPublished() stores the choice
 * as pending and then pushes that one item, while syncPublishedItemsToSupabase() pushes every
 * published item it can read. In both, a stored remote_item_id decides the path: with one the
 * storefront row is updated, without one catalogueRow() builds a row and insertCatalogueRow()
 * stores it. updateLocalPublishSync() comes after the storefront write, so "synced" is recorded
 * only once that write has gone through.
 */
#include "CataloguePublishingService.h"

#include "BackendError.h"
#include "StoreScope.h"
#include "StoreSettingsService.h"
#include "services/core/BusinessGateway.h"
#include "services/core/PagedRead.h"
#include "services/core/SaveAttempt.h"
#include "services/core/SupabaseDb.h"
#include "models/RowRead.h"
#include "utils/AppException.h"
#include "utils/IstTime.h"

#include <QHash>
#include <QJsonArray>

namespace {

// A publish row's remote_item_id is the id of its row in the storefront table; empty means no
// storefront row is known yet.
const QString publishTable = QStringLiteral("catalogue_publish_items");
const QString storefrontItems = QStringLiteral("catalogue_items");
// The items as members read them (the table itself is not theirs to read).
const QString itemsView = QStringLiteral("items_with_figures");

// The optional is read only after hasRemoteBusiness(). The one caller has already returned when
// there is no remote business, so it doesn't meet the empty result.
QString remoteIdOf(const DizuRovurazaSettings &settings)
{
    return settings.hasRemoteBusiness() ? *settings.businessRemoteId : QString();
}

// Records the storefront id and the sync time on the item's publish row. It never creates that
// row: without an active business, or when the item has no publish row, it returns quietly.
QCoro::Task<void> updateLocalPublishSync(qint64 itemId, QString remoteItemId)
{
    if (!BusinessGateway::hasBusiness())
        co_return;
    QueryBuilder find = StoreScope::select(publishTable, QStringLiteral("id"));
    find.eq(QStringLiteral("item_id"), itemId).maybeSingle();
    const QJsonValue row = co_await find.data();
    if (!row.isObject())
        co_return;
    QJsonObject values;
    values.insert(QStringLiteral("remote_item_id"), remoteItemId);
    values.insert(QStringLiteral("sync_status"), CatalogueSyncStatus::synced);
    values.insert(QStringLiteral("last_synced_at"), IstTime::nowUtcIso());
    QueryBuilder update = BusinessGateway::update(publishTable, values);
    update.eq(QStringLiteral("id"), row.toObject().value(QStringLiteral("id")).toVariant());
    co_await update.execute();
}

// Inserts the storefront row of an item and answers its id. The id is chosen here, so the same
// insert sent again (the network layer repeats a request whose answer was lost) meets the row
// it stored instead of showing the item twice on the storefront.
QCoro::Task<QString> insertCatalogueRow(QJsonObject row)
{
    const QString id = SaveAttempt::newId();
    row.insert(QStringLiteral("id"), id);
    QueryBuilder insert = SupabaseDb::from(storefrontItems);
    insert.upsert(row, QStringLiteral("id"), true);
    co_await insert.execute();
    co_return id;
}

// Three outcomes once a remote business exists: an item with a storefront id has its row updated,
// an item without one that is being hidden needs nothing, and an item without one that is being
// published is read and inserted.
QCoro::Task<void> syncSingleItemToRemote(std::optional<QString> remoteItemId, bool published, qint64 itemId)
{
    const DizuRovurazaSettings settings = co_await StoreSettingsService::getSettings();
    if (!settings.hasRemoteBusiness())
        co_return;
    if (remoteItemId && !remoteItemId->isEmpty()) {
        // Only the flag and the time are sent. Name, price and stock go out again with the full
        // sync, which sends the whole row.
        QJsonObject values;
        values.insert(QStringLiteral("is_published"), published);
        values.insert(QStringLiteral("updated_at"), IstTime::nowUtcIso());
        QueryBuilder update = SupabaseDb::from(storefrontItems);
        update.update(values).eq(QStringLiteral("id"), *remoteItemId);
        co_await update.execute();
        co_await updateLocalPublishSync(itemId, *remoteItemId);
        co_return;
    }
    // An item that was never on the storefront has no row to hide.
    if (!published)
        co_return;
    // The second item read below filters on the user id, so without one the insert path isn't
    // tried.
    const QString userId = BusinessGateway::userId();
    if (userId.isEmpty())
        co_return;
    QJsonValue item;
    // C++ doesn't allow co_await inside a catch handler, so the refusal is noted here and the
    // second read runs after the handler. Errors other than BackendError aren't caught and pass
    // on.
    bool refused = false;
    try {
        QueryBuilder read = StoreScope::select(itemsView);
        read.eq(QStringLiteral("id"), itemId).maybeSingle();
        item = co_await read.data();
    } catch (const BackendError &) {
        refused = true;
    }
    if (refused) {
        // The business read refused: the user's own item.
        QueryBuilder byUser = SupabaseDb::from(itemsView);
        byUser.select().eq(QStringLiteral("user_id"), userId).eq(QStringLiteral("id"), itemId).maybeSingle();
        item = co_await byUser.data();
    }
    // Neither read found the item, so there is nothing to copy; the publish row stays pending.
    if (!item.isObject())
        co_return;
    const QJsonObject row = CataloguePublishingService::catalogueRow(item.toObject(), remoteIdOf(settings), true,
                                                                     IstTime::nowUtcIso());
    const QString newId = co_await insertCatalogueRow(row);
    co_await updateLocalPublishSync(itemId, newId);
}

// Rethrows the stored failure to learn its type. The specific handlers come first because the
// first match wins, and a std::exception handler above them would take any type derived from it.
// The pointer must not be null; the caller checks that.
QString failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AppException &error) {
        return error.message();
    } catch (const BackendError &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

} // namespace

// Keyed by item id for lookup by item. Without a business or a user it answers an empty map and
// sends no request. Rows arrive in ascending id order and insert() replaces, so if an item had two
// rows the one with the higher id would stay.
QCoro::Task<QMap<qint64, CataloguePublishItem>> CataloguePublishingService::getPublishMap()
{
    QMap<qint64, CataloguePublishItem> map;
    if (BusinessGateway::activeBusinessId().isEmpty() && BusinessGateway::userId().isEmpty())
        co_return map;
    QueryBuilder read = StoreScope::select(publishTable);
    read.order(QStringLiteral("id"));
    const QJsonArray rows = co_await PagedRead::all(read);
    for (const QJsonValue &row : rows) {
        const CataloguePublishItem item = CataloguePublishItem::fromMap(row.toObject());
        map.insert(item.itemId, item);
    }
    co_return map;
}

// Counts in the application: the published rows are read page by page, with just their ids, and
// their number is the answer.
QCoro::Task<int> CataloguePublishingService::getPublishedCount()
{
    QueryBuilder read = StoreScope::select(publishTable, QStringLiteral("id"));
    read.eq(QStringLiteral("is_published"), true).order(QStringLiteral("id"));
    const QJsonArray rows = co_await PagedRead::all(read);
    co_return int(rows.size());
}

// The local choice is stored before the storefront is tried, so a failed push loses nothing: the
// row keeps the new flag and the pending status. A failure of the local read or write passes on
// unchanged.
QCoro::Task<void> CataloguePublishingService::setItemPublished(bool published, qint64 itemId)
{
    if (BusinessGateway::activeBusinessId().isEmpty() && BusinessGateway::userId().isEmpty())
        co_return;
    QueryBuilder find = StoreScope::select(publishTable, QStringLiteral("id, remote_item_id"));
    find.eq(QStringLiteral("item_id"), itemId).maybeSingle();
    const QJsonValue found = co_await find.data();
    QJsonObject values;
    values.insert(QStringLiteral("is_published"), published);
    values.insert(QStringLiteral("sync_status"), CatalogueSyncStatus::pending);
    // Filled only from an existing publish row. After a fresh insert it stays empty, which sends a
    // publish down the insert path.
    std::optional<QString> remoteItemId;
    if (found.isObject()) {
        QueryBuilder update = BusinessGateway::update(publishTable, values, WithoutBusiness::NilBusiness);
        update.eq(QStringLiteral("id"), found.toObject().value(QStringLiteral("id")).toVariant());
        co_await update.execute();
        remoteItemId = RowRead::optionalText(found.toObject(), QStringLiteral("remote_item_id"));
    } else {
        // Written over a row stored meanwhile, or by this same request sent again.
        values.insert(QStringLiteral("item_id"), itemId);
        QueryBuilder insert = SupabaseDb::from(publishTable);
        insert.upsert(StoreScope::stamped(values), QStringLiteral("business_id,item_id"));
        co_await insert.execute();
    }
    // The choice is already stored at this point, so the failure is reworded to say that only the
    // remote half failed.
    std::exception_ptr failure;
    try {
        co_await syncSingleItemToRemote(remoteItemId, published, itemId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw AppException(QStringLiteral("Remote sync failed: ") + failureText(failure));
}

// Joins two reads in the application: the published rows, then the items they name. Each result is
// the whole item plus item_id, remote_item_id and is_published from its publish row. A publish row
// whose item the view doesn't return drops out.
QCoro::Task<QList<QJsonObject>> CataloguePublishingService::getPublishedItemsForSync()
{
    QueryBuilder readPublished =
        StoreScope::select(publishTable, QStringLiteral("item_id, remote_item_id, is_published"));
    readPublished.eq(QStringLiteral("is_published"), true).order(QStringLiteral("id"));
    const QJsonArray published = co_await PagedRead::all(readPublished);
    QList<QJsonObject> result;
    // Returns before the item read, which would otherwise filter on an empty id list.
    if (published.isEmpty())
        co_return result;
    QHash<qint64, QJsonObject> byItem;
    QVariantList itemIds;
    for (const QJsonValue &value : published) {
        const QJsonObject row = value.toObject();
        const qint64 itemId = row.value(QStringLiteral("item_id")).toInteger();
        byItem.insert(itemId, row);
        itemIds.append(itemId);
    }
    QueryBuilder readItems = StoreScope::select(itemsView);
    // Orders the result by id from the highest down; ids don't repeat, so the pages still have a
    // fixed order.
    readItems.in(QStringLiteral("id"), itemIds).order(QStringLiteral("id"), false);
    const QJsonArray items = co_await PagedRead::all(readItems);
    for (const QJsonValue &value : items) {
        QJsonObject item = value.toObject();
        const qint64 itemId = item.value(QStringLiteral("id")).toInteger();
        const QJsonObject publish = byItem.value(itemId);
        item.insert(QStringLiteral("item_id"), itemId);
        const QJsonValue remote = publish.value(QStringLiteral("remote_item_id"));
        // A missing id becomes an explicit null, so the key is present in every result.
        item.insert(QStringLiteral("remote_item_id"), remote.isUndefined() ? QJsonValue(QJsonValue::Null) : remote);
        item.insert(QStringLiteral("is_published"), publish.value(QStringLiteral("is_published")).toBool(false));
        result.append(item);
    }
    co_return result;
}

// Pushes the items one at a time, and a failure ends the run. If the fourth of five fails, the
// first three are already marked synced, the last isn't tried and the sync time isn't saved. A
// second run finds the stored ids of those three and updates their rows instead of inserting them
// again.
QCoro::Task<void> CataloguePublishingService::syncPublishedItemsToSupabase()
{
    // Must come first, because every row below is stamped with this id.
    const QString remoteId = co_await StoreSettingsService::ensureRemoteBusiness();
    const QList<QJsonObject> items = co_await getPublishedItemsForSync();
    for (const QJsonObject &item : items) {
        const qint64 itemId = item.value(QStringLiteral("item_id")).toInteger();
        const bool published = item.value(QStringLiteral("is_published")) == QJsonValue(true);
        const QJsonObject row = catalogueRow(item, remoteId, published, IstTime::nowUtcIso());
        const QString remoteItemId = RowRead::text(item, QStringLiteral("remote_item_id"));
        if (!remoteItemId.isEmpty()) {
            // Sends the whole row, unlike the single-item update. The row has no "id" key, so the
            // storefront id stays as it was.
            QueryBuilder update = SupabaseDb::from(storefrontItems);
            update.update(row).eq(QStringLiteral("id"), remoteItemId);
            co_await update.execute();
            co_await updateLocalPublishSync(itemId, remoteItemId);
        } else {
            const QString newId = co_await insertCatalogueRow(row);
            co_await updateLocalPublishSync(itemId, newId);
        }
    }
    // Read after the uploads, so the save starts from the settings as they stand now and changes
    // just the sync time.
    const DizuRovurazaSettings settings = co_await StoreSettingsService::getSettings();
    DizuRovurazaSettingsChanges changes;
    changes.lastItemsSync = std::optional<QString>(IstTime::nowUtcIso());
    auto save = StoreSettingsService::saveSettings(settings.copyWith(changes));
    co_await std::move(save);
}

QCoro::Task<QList<RemoteCatalogueItem>> CataloguePublishingService::getRemotePublishedCatalogueItems()
{
    const DizuRovurazaSettings settings = co_await StoreSettingsService::getSettings();
    QList<RemoteCatalogueItem> items;
    if (!settings.hasRemoteBusiness())
        co_return items;
    // The newest update comes first, and the id settles rows with the same time. Without that
    // second key, rows with equal times could move between pages and be read twice or missed.
    QueryBuilder read = SupabaseDb::from(storefrontItems);
    read.select()
        .eq(QStringLiteral("business_id"), *settings.businessRemoteId)
        .eq(QStringLiteral("is_published"), true)
        .order(QStringLiteral("updated_at"), false)
        .order(QStringLiteral("id"));
    const QJsonArray rows = co_await PagedRead::all(read);
    for (const QJsonValue &row : rows)
        items.append(RemoteCatalogueItem::fromMap(row.toObject()));
    co_return items;
}

// Maps an item to a storefront row without sending anything; the time is passed in. It leaves out
// the row's own id, which insertCatalogueRow() adds and an update matches on.
QJsonObject CataloguePublishingService::catalogueRow(const QJsonObject &item, const QString &remoteBusinessId,
                                                     bool published, const QString &nowIso)
{
    using RowRead::numberOrZero;
    using RowRead::text;
    const double stock = numberOrZero(item.value(QStringLiteral("stock")));
    QJsonObject row;
    row.insert(QStringLiteral("business_id"), remoteBusinessId);
    row.insert(QStringLiteral("local_item_id"), item.value(QStringLiteral("id")));
    row.insert(QStringLiteral("item_name"), text(item, QStringLiteral("name")));
    row.insert(QStringLiteral("sku"), text(item, QStringLiteral("sku")));
    row.insert(QStringLiteral("category"), text(item, QStringLiteral("category")));
    row.insert(QStringLiteral("hsn_code"), text(item, QStringLiteral("hsn_code")));
    // The backend prices the row from the item itself: what the shopper pays, tax included, with
    // the tax named. The item's own price is sent as the row's starting figure.
    row.insert(QStringLiteral("sell_price"), numberOrZero(item.value(QStringLiteral("sell_price"))));
    // The item's stock figure as it stands, not multiplied by a price.
    row.insert(QStringLiteral("stock_value"), stock);
    row.insert(QStringLiteral("unit_of_measure"), text(item, QStringLiteral("unit_of_measure"), QStringLiteral("Piece")));
    // Zero and negative stock both read as out of stock, while a fraction such as 0.5 is in stock.
    row.insert(QStringLiteral("in_stock"), stock > 0);
    row.insert(QStringLiteral("is_published"), published);
    // An explicit null clears the picture on an update; leaving the key out would keep the earlier
    // one.
    const QJsonValue image = item.value(QStringLiteral("image_url"));
    row.insert(QStringLiteral("image_url"), image.isUndefined() ? QJsonValue(QJsonValue::Null) : image);
    row.insert(QStringLiteral("updated_at"), nowIso);
    return row;
}
