/*
 * Keeps a business's own tables and its public storefront tables in step, all through awaited
 * database requests. Settings come first: getSettings tells whether a storefront row is linked,
 * and most storefront work stops or fails without that link, which ensureRemoteBusiness creates.
 * Item data flows outward, from the publish switches through catalogueRow to the storefront, and
 * the storefront ids come back into the publish rows. Orders flow inward through
 * syncOrdersFromSupabase, while status changes go to the storefront first and then to the local
 * copy. The order getters read the local copy alone, so they show what the last pull or status
 * change stored.
 */
#include "DizuRovurazaService.h"

#include "BackendClient.h"
#include "BackendError.h"
#include "services/auth/SupabaseAuthService.h"
#include "services/business/BusinessProfileService.h"
#include "services/core/BusinessGateway.h"
#include "services/core/PagedRead.h"
#include "services/core/SaveAttempt.h"
#include "services/core/SupabaseDb.h"
#include "models/RowRead.h"
#include "utils/AppConfig.h"
#include "utils/AppException.h"
#include "utils/IstTime.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

namespace {

// The first four names are the business's own tables; the storefront names below them are the
// public side. Both sides are reached through the same database client, so the table name alone
// decides which copy a query touches.
const QString settingsTable = QStringLiteral("catalogue_sync_meta");
const QString publishTable = QStringLiteral("catalogue_publish_items");
const QString ordersTable = QStringLiteral("online_orders");
const QString orderLinesTable = QStringLiteral("online_order_items");
const QString storefrontBusinesses = QStringLiteral("businesses");
const QString storefrontItems = QStringLiteral("catalogue_items");
const QString storefrontOrders = QStringLiteral("catalogue_orders");
const QString storefrontOrderLines = QStringLiteral("catalogue_order_items");
// The items as members read them (the table itself is not theirs to read).
const QString itemsView = QStringLiteral("items_with_figures");
const QString notLoggedIn = QStringLiteral("User not logged in");

// The check must come before the dereference, because the id is optional. Without a linked
// storefront row the answer is an empty string.
QString remoteIdOf(const DizuRovurazaSettings &settings)
{
    return settings.hasRemoteBusiness() ? *settings.businessRemoteId : QString();
}

// Counts the rows a write answered with. Updates that ask for the changed ids are checked with it:
// a null or other non-array answer counts as 0, the same as an empty array, so a write that
// touched nothing is noticed.
int rowCount(const QJsonValue &rows)
{
    return rows.isArray() ? int(rows.toArray().size()) : 0;
}

// The storefront row of an order as the local copy keeps it.
QJsonObject pulledOrderRow(const QJsonObject &remote, const QString &fetchedAt)
{
    using RowRead::numberOrZero;
    using RowRead::text;
    QJsonObject row;
    // The storefront's id becomes the key of the local copy. The local table has its own numeric
    // id, so later pulls find the order again by this column.
    row.insert(QStringLiteral("remote_order_id"), text(remote, QStringLiteral("id")));
    for (const char *key : {"customer_name", "customer_phone", "customer_address", "customer_note"})
        row.insert(QLatin1String(key), text(remote, QLatin1String(key)));
    row.insert(QStringLiteral("order_status"), text(remote, QStringLiteral("order_status"), QStringLiteral("new")));
    row.insert(QStringLiteral("grand_total"), numberOrZero(remote.value(QStringLiteral("grand_total"))));
    row.insert(QStringLiteral("created_at"), text(remote, QStringLiteral("created_at")));
    // The fetch time is stored but left out of sameOrder. If it were compared, each pull would
    // find every order changed and write them all again.
    row.insert(QStringLiteral("fetched_at"), fetchedAt);
    return row;
}

// `localOrderId` is the id the local table gave the order, not the storefront's. The order must
// therefore be written before its lines can be built.
QJsonObject pulledLineRow(const QJsonObject &remote, qint64 localOrderId)
{
    using RowRead::numberOrZero;
    using RowRead::text;
    QJsonObject row;
    row.insert(QStringLiteral("online_order_id"), localOrderId);
    // This id is what the next pull compares to see whether the order still has the same set of
    // lines.
    row.insert(QStringLiteral("remote_order_item_id"), text(remote, QStringLiteral("id")));
    row.insert(QStringLiteral("item_name_snapshot"), text(remote, QStringLiteral("item_name_snapshot")));
    row.insert(QStringLiteral("sku_snapshot"), text(remote, QStringLiteral("sku_snapshot")));
    row.insert(QStringLiteral("unit_of_measure_snapshot"),
               text(remote, QStringLiteral("unit_of_measure_snapshot"), QStringLiteral("Piece")));
    for (const char *key : {"sell_price_snapshot", "quantity", "line_total", "tax_rate_snapshot"})
        row.insert(QLatin1String(key), numberOrZero(remote.value(QLatin1String(key))));
    row.insert(QStringLiteral("tax_note_snapshot"), text(remote, QStringLiteral("tax_note_snapshot")));
    return row;
}

// True when the local copy already holds what the storefront order says: the same customer
// texts, status, total, creation time and the same lines. Such an order is not written again.
bool sameOrder(const QJsonObject &local, const QJsonObject &pulled, const QSet<QString> &localLines,
               const QSet<QString> &remoteLines)
{
    using RowRead::numberOrZero;
    using RowRead::text;
    // Both sides go through the same text reader before they are compared, so the comparison does
    // not depend on how each row holds the value.
    for (const char *key : {"customer_name", "customer_phone", "customer_address", "customer_note", "order_status"}) {
        if (text(local, QLatin1String(key)) != text(pulled, QLatin1String(key)))
            return false;
    }
    // Creation times are compared as moments, not as text, since the two tables may write the same
    // moment differently. Two times that both fail to parse compare as equal, and one that parses
    // never equals one that does not.
    const std::optional<QDateTime> localCreated = IstTime::parseToIst(text(local, QStringLiteral("created_at")));
    const std::optional<QDateTime> remoteCreated = IstTime::parseToIst(text(pulled, QStringLiteral("created_at")));
    if (localCreated != remoteCreated)
        return false;
    // Of the lines, only the sets of storefront ids are compared: {a, b} equals {b, a}, while {a}
    // against {a, b} makes the order count as changed.
    return numberOrZero(local.value(QStringLiteral("grand_total")))
               == numberOrZero(pulled.value(QStringLiteral("grand_total")))
           && localLines == remoteLines;
}

// Records in the item's publish row that the storefront now holds it under `remoteItemId`. Call it
// only after the storefront write has succeeded, because it sets the state to synced without
// asking the storefront. The parameters are taken by value, as a coroutine may outlive the
// caller's variables.
QCoro::Task<void> updateLocalPublishSync(qint64 itemId, QString remoteItemId)
{
    if (!BusinessGateway::hasBusiness())
        co_return;
    QueryBuilder find = DizuRovurazaService::_localSelect(publishTable, QStringLiteral("id"));
    find.eq(QStringLiteral("item_id"), itemId).maybeSingle();
    const QJsonValue row = co_await find.data();
    // An item without a publish row is left alone; no row is created here.
    if (!row.isObject())
        co_return;
    // The publish switch itself is not among these values, so a change of the switch made during
    // the copy is not overwritten.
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

// Copies one item's switch to the storefront. An item with a storefront id gets just its switch
// and time updated; one without an id is inserted whole, but only when it is being published. Each
// early return leaves the local sync state as pending.
QCoro::Task<void> syncSingleItemToRemote(std::optional<QString> remoteItemId, bool published, qint64 itemId)
{
    const DizuRovurazaSettings settings = co_await DizuRovurazaService::getSettings();
    if (!settings.hasRemoteBusiness())
        co_return;
    // An empty id is treated like a missing one. Used as a filter it could not name a storefront
    // row, and the item would then be marked as synced.
    if (remoteItemId && !remoteItemId->isEmpty()) {
        QJsonObject values;
        values.insert(QStringLiteral("is_published"), published);
        values.insert(QStringLiteral("updated_at"), IstTime::nowUtcIso());
        QueryBuilder update = SupabaseDb::from(storefrontItems);
        update.update(values).eq(QStringLiteral("id"), *remoteItemId);
        co_await update.execute();
        co_await updateLocalPublishSync(itemId, *remoteItemId);
        co_return;
    }
    // An item that was never copied is already invisible on the storefront, so switching it off
    // needs no row there.
    if (!published)
        co_return;
    const QString userId = BusinessGateway::userId();
    if (userId.isEmpty())
        co_return;
    QJsonValue item;
    // The language does not allow co_await inside a catch block, so the handler only sets this
    // flag and the second read is awaited after it.
    bool refused = false;
    try {
        QueryBuilder read = DizuRovurazaService::_localSelect(itemsView);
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
    if (!item.isObject())
        co_return;
    // The switch is passed as true because an unpublished item has already returned above.
    const QJsonObject row = DizuRovurazaService::catalogueRow(item.toObject(), remoteIdOf(settings), true,
                                                              IstTime::nowUtcIso());
    // The insert comes first and its id is stored second, so the publish row never names a
    // storefront row that was not written.
    const QString newId = co_await insertCatalogueRow(row);
    co_await updateLocalPublishSync(itemId, newId);
}

// Gets a readable text out of a stored exception by throwing it again and catching it by type. The
// two application types answer through message(), other standard exceptions through what().
// Something not derived from std::exception passes through to the caller.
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

// ---- scoping -------------------------------------------------------------------------------------

QueryBuilder DizuRovurazaService::_localSelect(const QString &table, const QString &columns)
{
    // Reads of the business's own tables start here, so the choice of scope lies with the gateway
    // and not with each caller. The second argument tells the gateway how to act when no business
    // is active. Callers add their own filters and order to the returned query.
    QueryBuilder query = BusinessGateway::from(table, WithoutBusiness::NilBusiness);
    query.select(columns);
    return query;
}

QJsonObject DizuRovurazaService::_scopeInsert(QJsonObject row)
{
    // The row builders for orders, lines and publish switches set no business column, while the
    // upserts name business_id in their conflict target. The rows must pass through this stamp
    // first, or the target would have nothing to match on.
    return BusinessGateway::stamped(std::move(row), WithoutBusiness::Unfiltered);
}

// Makes sure the business has a settings row. saveSettings and the switch use plain updates, which
// change nothing and raise no error when the row is missing, so they call this first.
QCoro::Task<void> DizuRovurazaService::_ensureLocalSettingsRow(QString businessId)
{
    QueryBuilder find = SupabaseDb::from(settingsTable);
    find.select(QStringLiteral("business_id")).eq(QStringLiteral("business_id"), businessId).maybeSingle();
    const QJsonValue row = co_await find.data();
    if (row.isObject())
        co_return;
    // A row stored meanwhile (or by this same request, sent again) is kept as it is.
    QueryBuilder insert = SupabaseDb::from(settingsTable);
    insert.upsert(_scopeInsert(DizuRovurazaSettings().toMap()), QStringLiteral("business_id"), true);
    co_await insert.execute();
}

// 23505 is PostgreSQL's code for a broken unique constraint. The message must also name the slug
// column, because a clash on another unique column would not be cured by trying a new slug.
bool DizuRovurazaService::_isSlugTaken(const BackendError &error)
{
    return error.code() == QLatin1String("23505") && error.message().contains(QLatin1String("catalogue_slug"));
}

// PGRST204 is PostgREST's code for a column it does not know. Checking the column name as well
// keeps an unknown column elsewhere in the row an error.
bool DizuRovurazaService::_isMissingStorefrontEnabledColumn(const BackendError &error)
{
    return error.code() == QLatin1String("PGRST204") && error.message().contains(QLatin1String("storefront_enabled"));
}

// ---- settings and the storefront business row -------------------------------------------------------

QCoro::Task<DizuRovurazaSettings> DizuRovurazaService::getSettings()
{
    // Without an active business the caller gets default settings and nothing is stored. Otherwise
    // this read may also write, since it creates the settings row on first use.
    const QString businessId = BusinessGateway::activeBusinessId();
    if (businessId.isEmpty())
        co_return DizuRovurazaSettings();
    co_await _ensureLocalSettingsRow(businessId);
    QueryBuilder read = SupabaseDb::from(settingsTable);
    read.select().eq(QStringLiteral("business_id"), businessId).maybeSingle();
    const QJsonValue row = co_await read.data();
    co_return row.isObject() ? DizuRovurazaSettings::fromMap(row.toObject()) : DizuRovurazaSettings();
}

// Writes the whole settings row, not just what changed. Callers must start from settings they have
// read and apply their changes with copyWith; a default or old object would put old values back
// over newer ones.
QCoro::Task<void> DizuRovurazaService::saveSettings(DizuRovurazaSettings settings)
{
    const QString businessId = BusinessGateway::activeBusinessId();
    if (businessId.isEmpty())
        co_return;
    co_await _ensureLocalSettingsRow(businessId);
    QueryBuilder update = SupabaseDb::from(settingsTable);
    update.update(settings.toMap()).eq(QStringLiteral("business_id"), businessId);
    co_await update.execute();
}

namespace {

QString storeNameOf(const BusinessProfile &profile)
{
    // A name made only of spaces counts as empty and gives the default name. The storefront row
    // and the slug both use this result, so they agree.
    const QString trimmedName = profile.businessName.trimmed();
    return trimmedName.isEmpty() ? DizuRovurazaService::defaultStoreName : trimmedName;
}

// The business profile as the storefront row shows it.
QJsonObject storefrontProfileRow(const BusinessProfile &profile, const QString &userId)
{
    // The slug, the storefront switch, the theme and the hero image are not part of this row. That
    // lets a later profile copy update the row without touching them.
    const QString storeName = storeNameOf(profile);
    return QJsonObject{{QStringLiteral("name"), storeName},
                       {QStringLiteral("business_name"), storeName},
                       {QStringLiteral("created_by_user_id"), userId},
                       {QStringLiteral("owner_name"), profile.ownerName.trimmed()},
                       {QStringLiteral("phone"), profile.phone.trimmed()},
                       {QStringLiteral("email"), profile.email.trimmed()},
                       {QStringLiteral("address"), profile.address.trimmed()},
                       {QStringLiteral("state"), profile.state.trimmed()},
                       {QStringLiteral("gst_number"), profile.gstNumber.trimmed()}};
}

} // namespace

// Links the active business to its storefront row and answers that row's id. The first successful
// run writes profile, slug and switch; later runs return the stored id at once, so the slug stays
// as it was first chosen and an address already handed out keeps working.
QCoro::Task<QString> DizuRovurazaService::ensureRemoteBusiness()
{
    const QString userId = BusinessGateway::userId();
    if (userId.isEmpty())
        throw AppException(notLoggedIn);
    const DizuRovurazaSettings settings = co_await getSettings();
    if (settings.hasRemoteBusiness())
        co_return *settings.businessRemoteId;
    // The storefront row is the active business's own row; without one there is nothing to
    // prepare, and a new business row must not appear from here.
    const QString businessId = BusinessGateway::activeBusinessId();
    if (businessId.isEmpty())
        throw AppException(BusinessGateway::noBusinessMessage);

    const BusinessProfile profile = co_await BusinessProfileService::getProfile();
    const QString storeName = storeNameOf(profile);
    QJsonObject row = storefrontProfileRow(profile, userId);
    row.insert(QStringLiteral("owner_user_id"), userId);

    // The slug ends in the time in milliseconds: two stores of one name made in the same
    // millisecond would share it, so a taken slug moves on to the next millisecond's.
    const qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    QString slug;
    QJsonValue changed;
    bool missingColumn = false;
    // Tries at most five slugs, with attempt running from 0 to 4. For a store called "My Shop" and
    // a stamp of 1000 the first is my-shop-1000, and if that is taken the next is my-shop-1001, up
    // to my-shop-1004. A clash on the fifth is thrown to the caller.
    for (int attempt = 0;; ++attempt) {
        slug = makeSlug(storeName, stamp + attempt);
        row.insert(QStringLiteral("catalogue_slug"), slug);
        // The switch goes into a copy, so `row` stays without that column and can be sent again
        // unchanged if the backend does not know it.
        QJsonObject withSwitch = row;
        withSwitch.insert(QStringLiteral("storefront_enabled"), settings.miniCommerceEnabled);
        bool slugTaken = false;
        try {
            QueryBuilder update = SupabaseDb::from(storefrontBusinesses);
            update.update(withSwitch).eq(QStringLiteral("id"), businessId).select(QStringLiteral("id"));
            changed = co_await update.data();
        } catch (const BackendError &error) {
            // The handler only notes what happened; the next request is sent outside it, since
            // co_await is not allowed in a catch block. An error that is neither a taken slug nor
            // the missing column is thrown on with its type intact.
            if (_isSlugTaken(error) && attempt < 4)
                slugTaken = true;
            else if (_isMissingStorefrontEnabledColumn(error))
                missingColumn = true;
            else
                throw;
        }
        if (!slugTaken)
            break;
    }
    // This second write uses the slug of the last attempt, which `row` still holds. It stands
    // outside the loop, so a slug clash here goes to the caller.
    if (missingColumn) {
        QueryBuilder retry = SupabaseDb::from(storefrontBusinesses);
        retry.update(row).eq(QStringLiteral("id"), businessId).select(QStringLiteral("id"));
        changed = co_await retry.data();
    }
    // A refused or unseen row changes nothing without an error; the settings must not then
    // point at a storefront row that does not carry the slug.
    if (rowCount(changed) != 1)
        throw AppException(QStringLiteral("The storefront row of the business could not be written"));

    // The link is saved only after the storefront write was confirmed by one changed row. From
    // then on hasRemoteBusiness can answer true and the other methods start using the row.
    DizuRovurazaSettingsChanges changes;
    changes.businessRemoteId = std::optional<QString>(businessId);
    changes.catalogueSlug = std::optional<QString>(slug);
    auto save = saveSettings(settings.copyWith(changes));
    co_await std::move(save);
    co_return businessId;
}

// Copies the current profile to the storefront row. A business without a linked row gets one
// first, and then the same profile fields are written once more by the update below.
QCoro::Task<void> DizuRovurazaService::syncBusinessProfileToSupabase()
{
    const QString remoteId = co_await ensureRemoteBusiness();
    const BusinessProfile profile = co_await BusinessProfileService::getProfile();
    QJsonObject values = storefrontProfileRow(profile, BusinessGateway::userId());
    values.insert(QStringLiteral("updated_at"), IstTime::nowUtcIso());
    QueryBuilder update = SupabaseDb::from(storefrontBusinesses);
    update.update(values).eq(QStringLiteral("id"), remoteId).select(QStringLiteral("id"));
    // A row the rules hide changes nothing without an error; the copy did not happen then.
    const QJsonValue changed = co_await update.data();
    if (rowCount(changed) != 1)
        throw AppException(QStringLiteral("The storefront row of the business could not be written"));

    // The settings are read here and not at the top, because ensureRemoteBusiness may have just
    // saved the link and the slug. Saving an older copy of the whole row would wipe them out.
    const DizuRovurazaSettings settings = co_await getSettings();
    DizuRovurazaSettingsChanges changes;
    changes.lastItemsSync = std::optional<QString>(IstTime::nowUtcIso());
    auto save = saveSettings(settings.copyWith(changes));
    co_await std::move(save);
}

// No linked storefront and a linked row that cannot be read both give an empty optional, so a
// caller cannot tell the two apart from the answer.
QCoro::Task<std::optional<QJsonObject>> DizuRovurazaService::getRemoteBusinessRow()
{
    const DizuRovurazaSettings settings = co_await getSettings();
    if (!settings.hasRemoteBusiness())
        co_return std::nullopt;
    QueryBuilder read = SupabaseDb::from(storefrontBusinesses);
    read.select().eq(QStringLiteral("id"), *settings.businessRemoteId).maybeSingle();
    const QJsonValue row = co_await read.data();
    if (!row.isObject())
        co_return std::nullopt;
    co_return row.toObject();
}

QCoro::Task<QString> DizuRovurazaService::getStoreTheme()
{
    const DizuRovurazaSettings settings = co_await getSettings();
    if (!settings.hasRemoteBusiness())
        co_return StoreTheme::classic;
    QueryBuilder read = SupabaseDb::from(storefrontBusinesses);
    read.select(QStringLiteral("store_theme")).eq(QStringLiteral("id"), *settings.businessRemoteId).maybeSingle();
    const QJsonValue row = co_await read.data();
    // If no row came back, toObject gives an empty object and the reader falls back to the classic
    // theme. A missing row therefore needs no branch of its own.
    co_return RowRead::text(row.toObject(), QStringLiteral("store_theme"), StoreTheme::classic);
}

// Without a linked storefront there is no row to hold the theme, so the call ends without an
// error. The theme is not kept locally and has to be chosen again once the link exists.
QCoro::Task<void> DizuRovurazaService::setStoreTheme(QString theme)
{
    const DizuRovurazaSettings settings = co_await getSettings();
    if (!settings.hasRemoteBusiness())
        co_return;
    QJsonObject values;
    values.insert(QStringLiteral("store_theme"), theme);
    QueryBuilder update = SupabaseDb::from(storefrontBusinesses);
    update.update(values).eq(QStringLiteral("id"), *settings.businessRemoteId);
    co_await update.execute();
}

QCoro::Task<std::optional<QString>> DizuRovurazaService::getHeroImageUrl()
{
    const DizuRovurazaSettings settings = co_await getSettings();
    if (!settings.hasRemoteBusiness())
        co_return std::nullopt;
    QueryBuilder read = SupabaseDb::from(storefrontBusinesses);
    read.select(QStringLiteral("hero_image_url")).eq(QStringLiteral("id"), *settings.businessRemoteId).maybeSingle();
    const QJsonValue row = co_await read.data();
    // A null row turns into an empty object here, so a missing row and a row without an image both
    // come out as no address.
    co_return RowRead::optionalText(row.toObject(), QStringLiteral("hero_image_url"));
}

// Stores the image first and then points the storefront row at it. In this order a failed upload
// leaves the old address in place, and the row never names a file that was not stored.
QCoro::Task<QString> DizuRovurazaService::uploadHeroImage(QString localPath)
{
    const std::optional<AuthUser> user = SupabaseAuthService::currentUser();
    if (!user || user->id.isEmpty())
        throw AppException(notLoggedIn);
    const QString userId = user->id;
    // The link is checked before the file is read or sent, so an upload that no row could refer to
    // is not made.
    const DizuRovurazaSettings settings = co_await getSettings();
    if (!settings.hasRemoteBusiness())
        throw AppException(QStringLiteral("Business not created yet"));
    QFile file(localPath);
    // The isFile test turns away folders as well as missing paths, and both are reported with the
    // same text as a file that cannot be opened.
    if (!QFileInfo(localPath).isFile() || !file.open(QIODevice::ReadOnly))
        throw AppException(QStringLiteral("File not found"));
    const QByteArray bytes = file.readAll();
    file.close();

    // The name holds the user's id and the time in milliseconds, as in <id>/hero/hero_1700.png for
    // a stamp of 1700. A later upload gets its own name and address instead of replacing the
    // earlier file.
    const QString name = userId + QStringLiteral("/hero/hero_") + QString::number(QDateTime::currentMSecsSinceEpoch())
                         + QLatin1Char('.') + heroImageExtension(localPath);
    // The type is looked up from the extension alone, so `name` need not exist on this disk. An
    // extension of png gives image/png, whatever the bytes hold.
    const QString contentType = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
    BackendClient &client = BackendClient::instance();
    co_await client.storage().upload(heroBucket, name, bytes, contentType);
    const QString address = client.storage().publicUrl(heroBucket, name);

    QJsonObject values;
    values.insert(QStringLiteral("hero_image_url"), address);
    QueryBuilder update = SupabaseDb::from(storefrontBusinesses);
    update.update(values).eq(QStringLiteral("id"), *settings.businessRemoteId);
    co_await update.execute();
    co_return address;
}

// Clears the address on the storefront row and leaves the uploaded file in the storage bucket.
QCoro::Task<void> DizuRovurazaService::removeHeroImage()
{
    const DizuRovurazaSettings settings = co_await getSettings();
    if (!settings.hasRemoteBusiness())
        co_return;
    QJsonObject values;
    // An explicit null is needed to clear the column. A key left out of an update would keep the
    // old address.
    values.insert(QStringLiteral("hero_image_url"), QJsonValue::Null);
    QueryBuilder update = SupabaseDb::from(storefrontBusinesses);
    update.update(values).eq(QStringLiteral("id"), *settings.businessRemoteId);
    co_await update.execute();
}

// Saves the store's switch locally and then brings the storefront in line. Errors from the local
// save and from the first preparation reach the caller, while errors from the later copy are
// dropped.
QCoro::Task<void> DizuRovurazaService::setDizuRovurazaEnabled(bool enabled)
{
    const QString businessId = BusinessGateway::activeBusinessId();
    if (businessId.isEmpty())
        co_return;
    co_await _ensureLocalSettingsRow(businessId);
    // Only this one column is written, so other settings saved at the same time are not
    // overwritten as they would be by saveSettings.
    QJsonObject values;
    values.insert(QStringLiteral("mini_commerce_enabled"), enabled);
    QueryBuilder update = SupabaseDb::from(settingsTable);
    update.update(values).eq(QStringLiteral("business_id"), businessId);
    co_await update.execute();

    // A store turned on for the first time gets its storefront row now, switched on with it:
    // turning the store on is all the owner has to do for it to take orders.
    if (enabled) {
        // The settings are read after the switch was saved. ensureRemoteBusiness reads them again
        // and copies the saved switch to the storefront row, so preparing before saving would
        // create a store that is still switched off.
        const DizuRovurazaSettings settings = co_await getSettings();
        if (!settings.hasRemoteBusiness()) {
            auto preparing = ensureRemoteBusiness();
            co_await std::move(preparing);
            co_return;
        }
    }

    // The storefront's copy of the switch follows on a best-effort basis: the next preparation
    // of the storefront row writes it again.
    try {
        const DizuRovurazaSettings settings = co_await getSettings();
        // A store switched off before it was ever prepared has no storefront row, and then there
        // is nothing to copy.
        if (settings.hasRemoteBusiness()) {
            QJsonObject storefront;
            storefront.insert(QStringLiteral("storefront_enabled"), enabled);
            QueryBuilder copy = SupabaseDb::from(storefrontBusinesses);
            copy.update(storefront).eq(QStringLiteral("id"), *settings.businessRemoteId);
            co_await copy.execute();
        }
    } catch (const std::exception &) {
    }
}

// ---- catalogue publishing -------------------------------------------------------------------------

QCoro::Task<QMap<qint64, CataloguePublishItem>> DizuRovurazaService::getPublishMap()
{
    QMap<qint64, CataloguePublishItem> map;
    // Either a business or a signed-in user is enough to go on; the map stays empty only when both
    // are missing.
    if (BusinessGateway::activeBusinessId().isEmpty() && BusinessGateway::userId().isEmpty())
        co_return map;
    QueryBuilder read = _localSelect(publishTable);
    // The order by id keeps rows from changing places between the pages of the read. It also
    // decides duplicates: if two rows name the same item, the one with the higher id is inserted
    // last and stays in the map.
    read.order(QStringLiteral("id"));
    const QJsonArray rows = co_await PagedRead::all(read);
    for (const QJsonValue &row : rows) {
        const CataloguePublishItem item = CataloguePublishItem::fromMap(row.toObject());
        map.insert(item.itemId, item);
    }
    co_return map;
}

// Only the ids are fetched and then counted here, so the cost grows with the number of published
// items.
QCoro::Task<int> DizuRovurazaService::getPublishedCount()
{
    QueryBuilder read = _localSelect(publishTable, QStringLiteral("id"));
    read.eq(QStringLiteral("is_published"), true).order(QStringLiteral("id"));
    const QJsonArray rows = co_await PagedRead::all(read);
    co_return int(rows.size());
}

// Works in two stages: the switch is saved locally as pending, then the item is copied to the
// storefront. If the second stage fails, the first is not undone, so the caller sees an error
// although the new switch is stored.
QCoro::Task<void> DizuRovurazaService::setItemPublished(bool published, qint64 itemId)
{
    if (BusinessGateway::activeBusinessId().isEmpty() && BusinessGateway::userId().isEmpty())
        co_return;
    QueryBuilder find = _localSelect(publishTable, QStringLiteral("id, remote_item_id"));
    find.eq(QStringLiteral("item_id"), itemId).maybeSingle();
    const QJsonValue found = co_await find.data();
    QJsonObject values;
    values.insert(QStringLiteral("is_published"), published);
    // Set back to pending on each change and turned to synced only by updateLocalPublishSync. An
    // item that cannot be copied yet, for instance because no storefront is linked, stays pending.
    values.insert(QStringLiteral("sync_status"), CatalogueSyncStatus::pending);
    std::optional<QString> remoteItemId;
    if (found.isObject()) {
        QueryBuilder update = BusinessGateway::update(publishTable, values, WithoutBusiness::NilBusiness);
        update.eq(QStringLiteral("id"), found.toObject().value(QStringLiteral("id")).toVariant());
        co_await update.execute();
        // The storefront id survives switching off and on again. The same storefront row is then
        // hidden or shown, and no second one is inserted.
        remoteItemId = RowRead::optionalText(found.toObject(), QStringLiteral("remote_item_id"));
    } else {
        // Written over a row stored meanwhile, or by this same request sent again.
        values.insert(QStringLiteral("item_id"), itemId);
        QueryBuilder insert = SupabaseDb::from(publishTable);
        insert.upsert(_scopeInsert(values), QStringLiteral("business_id,item_id"));
        co_await insert.execute();
    }
    // The failure is kept and turned into one AppException after the handler, so callers meet a
    // single error type for this stage, with the cause added to its text.
    std::exception_ptr failure;
    try {
        co_await syncSingleItemToRemote(remoteItemId, published, itemId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw AppException(QStringLiteral("Remote sync failed: ") + failureText(failure));
}

// Joins two reads in memory: the publish rows tell which items and their storefront ids, the items
// view gives the item data. The result is ordered by item id from high to low.
QCoro::Task<QList<QJsonObject>> DizuRovurazaService::getPublishedItemsForSync()
{
    QueryBuilder readPublished = _localSelect(publishTable, QStringLiteral("item_id, remote_item_id, is_published"));
    readPublished.eq(QStringLiteral("is_published"), true).order(QStringLiteral("id"));
    const QJsonArray published = co_await PagedRead::all(readPublished);
    QList<QJsonObject> result;
    // With no published items the second read is skipped, as its filter would have an empty list
    // of ids.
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
    QueryBuilder readItems = _localSelect(itemsView);
    readItems.in(QStringLiteral("id"), itemIds).order(QStringLiteral("id"), false);
    const QJsonArray items = co_await PagedRead::all(readItems);
    // The loop runs over the items found, not over the publish rows. A published item that the
    // view does not return is therefore left out, and the list can be shorter than
    // getPublishedCount says.
    for (const QJsonValue &value : items) {
        QJsonObject item = value.toObject();
        const qint64 itemId = item.value(QStringLiteral("id")).toInteger();
        const QJsonObject publish = byItem.value(itemId);
        item.insert(QStringLiteral("item_id"), itemId);
        const QJsonValue remote = publish.value(QStringLiteral("remote_item_id"));
        // Inserting an undefined value into a QJsonObject removes the key instead of storing it.
        // The explicit null keeps the key present on each returned row.
        item.insert(QStringLiteral("remote_item_id"), remote.isUndefined() ? QJsonValue(QJsonValue::Null) : remote);
        item.insert(QStringLiteral("is_published"), publish.value(QStringLiteral("is_published")).toBool(false));
        result.append(item);
    }
    co_return result;
}

// Writes each published item to the storefront in full, one after another. Switched-off items are
// not in the list; hiding them is done by setItemPublished when the switch changes.
QCoro::Task<void> DizuRovurazaService::syncPublishedItemsToSupabase()
{
    const QString remoteId = co_await ensureRemoteBusiness();
    const QList<QJsonObject> items = co_await getPublishedItemsForSync();
    for (const QJsonObject &item : items) {
        const qint64 itemId = item.value(QStringLiteral("item_id")).toInteger();
        const bool published = item.value(QStringLiteral("is_published")) == QJsonValue(true);
        const QJsonObject row = catalogueRow(item, remoteId, published, IstTime::nowUtcIso());
        const QString remoteItemId = RowRead::text(item, QStringLiteral("remote_item_id"));
        // A null or missing storefront id reads as empty text and leads to an insert. With an id
        // the existing row is updated, so running the sync twice does not add the item again.
        if (!remoteItemId.isEmpty()) {
            QueryBuilder update = SupabaseDb::from(storefrontItems);
            update.update(row).eq(QStringLiteral("id"), remoteItemId);
            co_await update.execute();
            // Each item is marked right after its own write. If a later item fails, the run stops
            // there with an error, and the next run finds the stored ids and updates those rows.
            co_await updateLocalPublishSync(itemId, remoteItemId);
        } else {
            const QString newId = co_await insertCatalogueRow(row);
            co_await updateLocalPublishSync(itemId, newId);
        }
    }
    // Reached only when no item failed, so the sync time stands for a complete run. The settings
    // are read again because ensureRemoteBusiness may have changed them at the start.
    const DizuRovurazaSettings settings = co_await getSettings();
    DizuRovurazaSettingsChanges changes;
    changes.lastItemsSync = std::optional<QString>(IstTime::nowUtcIso());
    auto save = saveSettings(settings.copyWith(changes));
    co_await std::move(save);
}

QCoro::Task<QList<RemoteCatalogueItem>> DizuRovurazaService::getRemotePublishedCatalogueItems()
{
    const DizuRovurazaSettings settings = co_await getSettings();
    QList<RemoteCatalogueItem> items;
    if (!settings.hasRemoteBusiness())
        co_return items;
    QueryBuilder read = SupabaseDb::from(storefrontItems);
    // The id settles the order of rows with the same change time. Without it such rows could trade
    // places between two pages and be read twice or not at all.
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

// ---- online orders -----------------------------------------------------------------------------------

QCoro::Task<void> DizuRovurazaService::syncOrdersFromSupabase()
{
    // A pull without a user, a linked storefront or an active business ends without an error and
    // leaves the last fetch time as it was.
    if (BusinessGateway::userId().isEmpty())
        co_return;
    const DizuRovurazaSettings settings = co_await getSettings();
    if (!settings.hasRemoteBusiness())
        co_return;
    const QString businessId = BusinessGateway::activeBusinessId();
    if (businessId.isEmpty())
        co_return;

    // One read of the storefront's orders with their lines, and one each of the local copies
    // and their lines' storefront ids, so only new and changed orders are written.
    QueryBuilder::OrderOptions lineOrder;
    // This ties the second order by id to the lines nested in each order. Without it that order
    // would apply to the orders themselves.
    lineOrder.referencedTable = storefrontOrderLines;
    QueryBuilder readRemote = SupabaseDb::from(storefrontOrders);
    readRemote.select(QStringLiteral("*, catalogue_order_items(*)"))
        .eq(QStringLiteral("business_id"), *settings.businessRemoteId)
        .order(QStringLiteral("created_at"), false)
        .order(QStringLiteral("id"))
        .order(QStringLiteral("id"), lineOrder);
    const QJsonArray remoteOrders = co_await PagedRead::all(readRemote);
    // One time is used for all rows of this pull and for the settings, so orders written together
    // share the same mark.
    const QString fetchedAt = IstTime::nowUtcIso();

    QueryBuilder readLocal = _localSelect(ordersTable);
    readLocal.order(QStringLiteral("id"));
    const QJsonArray localOrders = co_await PagedRead::all(readLocal);
    // Three columns are enough here, since lines are compared by their storefront ids and replaced
    // as a whole.
    QueryBuilder readLocalLines = _localSelect(orderLinesTable, QStringLiteral("id, online_order_id, remote_order_item_id"));
    readLocalLines.order(QStringLiteral("id"));
    const QJsonArray localLines = co_await PagedRead::all(readLocalLines);

    // Two lookups join the sides: storefront id to local row for comparing orders, and local id to
    // storefront id for the lines, which know their order only by its local id.
    QHash<QString, QJsonObject> localByRemote;
    QHash<qint64, QString> remoteByLocalId;
    // The orders already converted to an invoice: their lines are what the invoice was made
    // from, and the backend refuses to write them again. The pull writes only their row.
    QSet<QString> converted;
    for (const QJsonValue &value : localOrders) {
        const QJsonObject row = value.toObject();
        const QString remoteId = RowRead::text(row, QStringLiteral("remote_order_id"));
        localByRemote.insert(remoteId, row);
        remoteByLocalId.insert(row.value(QStringLiteral("id")).toInteger(), remoteId);
        if (row.value(QStringLiteral("is_converted_to_invoice")) == QJsonValue(true))
            converted.insert(remoteId);
    }
    // The storefront line ids held locally, grouped by storefront order id. An order with no local
    // lines has no entry and reads as an empty set below.
    QHash<QString, QSet<QString>> localLineIds;
    for (const QJsonValue &value : localLines) {
        const QJsonObject row = value.toObject();
        const QString remoteOrder = remoteByLocalId.value(row.value(QStringLiteral("online_order_id")).toInteger());
        localLineIds[remoteOrder].insert(RowRead::text(row, QStringLiteral("remote_order_item_id")));
    }

    QJsonArray changedOrders;
    QHash<QString, QJsonArray> linesByRemoteOrder;
    for (const QJsonValue &value : remoteOrders) {
        const QJsonObject remote = value.toObject();
        const QJsonObject pulled = pulledOrderRow(remote, fetchedAt);
        const QString remoteId = pulled.value(QStringLiteral("remote_order_id")).toString();
        const QJsonArray lines = remote.value(storefrontOrderLines).toArray();
        QSet<QString> remoteLineIds;
        for (const QJsonValue &line : lines)
            remoteLineIds.insert(RowRead::text(line.toObject(), QStringLiteral("id")));
        // For a converted order the storefront's line set is passed for both sides, so the line
        // comparison is always equal. Such an order is written only if its own fields changed;
        // comparing its real lines could mark it as changed on each pull while the lines stay as
        // they are.
        const bool keepsItsLines = converted.contains(remoteId);
        const auto local = localByRemote.constFind(remoteId);
        if (local != localByRemote.constEnd()
            && sameOrder(*local, pulled, keepsItsLines ? remoteLineIds : localLineIds.value(remoteId), remoteLineIds))
            continue;
        changedOrders.append(_scopeInsert(pulled));
        // An entry is made even when the order has no lines. The key alone says that the local
        // lines are to be replaced, so an order whose lines are all gone still has its old ones
        // deleted.
        if (!keepsItsLines)
            linesByRemoteOrder.insert(remoteId, lines);
    }

    if (!changedOrders.isEmpty()) {
        // Set-based writes: the orders in one upsert (the conversion mark is not part of the
        // row, so it stays), then their lines replaced with one delete and one insert; a
        // converted order's lines are left as they are.
        QueryBuilder upsert = SupabaseDb::from(ordersTable);
        // The conflict target makes a known order an update and an unknown one an insert. The
        // answer has to carry both ids: new orders get their local id only now, and the storefront
        // id finds their lines.
        upsert.upsert(changedOrders, QStringLiteral("business_id,remote_order_id"))
            .select(QStringLiteral("id, remote_order_id"));
        const QJsonValue written = co_await upsert.data();
        QVariantList writtenIds;
        QJsonArray newLines;
        for (const QJsonValue &value : written.toArray()) {
            const QJsonObject row = value.toObject();
            // A converted order has no entry in this lookup, so its id never joins the delete list
            // and its lines are neither removed nor added.
            const auto lines = linesByRemoteOrder.constFind(RowRead::text(row, QStringLiteral("remote_order_id")));
            if (lines == linesByRemoteOrder.constEnd())
                continue;
            const qint64 localId = row.value(QStringLiteral("id")).toInteger();
            writtenIds.append(localId);
            for (const QJsonValue &line : *lines)
                newLines.append(_scopeInsert(pulledLineRow(line.toObject(), localId)));
        }
        // The ids go out in slices to limit each request. With 250 ids and a slice of 100 the
        // starts are 0, 100 and 200, and mid returns the last 50 without a bounds check.
        for (qsizetype from = 0; from < writtenIds.size(); from += PagedRead::idsPerRequest) {
            QueryBuilder remove = BusinessGateway::remove(orderLinesTable);
            remove.in(QStringLiteral("online_order_id"), writtenIds.mid(from, PagedRead::idsPerRequest));
            co_await remove.execute();
        }
        // The insert must follow the deletes, which match by order and would remove the new lines
        // too. If it fails, the orders are left without lines; the next pull then sees an empty
        // set against the storefront's ids and writes them again.
        if (!newLines.isEmpty()) {
            QueryBuilder insert = SupabaseDb::from(orderLinesTable);
            insert.insert(newLines);
            co_await insert.execute();
        }
    }

    // The fetch time moves on even when no order had changed, since the storefront was read
    // completely.
    DizuRovurazaSettingsChanges changes;
    changes.lastOrdersFetch = std::optional<QString>(fetchedAt);
    auto save = saveSettings(settings.copyWith(changes));
    co_await std::move(save);
}

QCoro::Task<QList<OnlineOrder>> DizuRovurazaService::getOnlineOrders()
{
    // Orders placed since the last syncOrdersFromSupabase are not in this list.
    QueryBuilder read = _localSelect(ordersTable);
    // Newest first, with the higher local id first among orders of the same creation time.
    read.order(QStringLiteral("created_at"), false).order(QStringLiteral("id"), false);
    const QJsonArray rows = co_await PagedRead::all(read);
    QList<OnlineOrder> orders;
    for (const QJsonValue &row : rows)
        orders.append(OnlineOrder::fromMap(row.toObject()));
    co_return orders;
}

QCoro::Task<int> DizuRovurazaService::getOpenOrdersCount()
{
    QueryBuilder read = _localSelect(ordersTable, QStringLiteral("id"));
    // What counts as open is defined by the status list alone, so a status added there is counted
    // here too. Only ids are fetched, as nothing but their number is used.
    read.in(QStringLiteral("order_status"), OnlineOrderStatus::openStatuses).order(QStringLiteral("id"));
    const QJsonArray rows = co_await PagedRead::all(read);
    co_return int(rows.size());
}

QCoro::Task<std::optional<OnlineOrder>> DizuRovurazaService::getOnlineOrderById(qint64 orderId)
{
    QueryBuilder read = _localSelect(ordersTable);
    read.eq(QStringLiteral("id"), orderId).maybeSingle();
    const QJsonValue row = co_await read.data();
    if (!row.isObject())
        co_return std::nullopt;
    co_return OnlineOrder::fromMap(row.toObject());
}

// Looks the order up in the current scope before reading its lines. An order outside that scope
// and an order without lines both give an empty list.
QCoro::Task<QList<OnlineOrderItem>> DizuRovurazaService::getOnlineOrderItems(qint64 orderId)
{
    QList<OnlineOrderItem> items;
    QueryBuilder find = _localSelect(ordersTable, QStringLiteral("id"));
    find.eq(QStringLiteral("id"), orderId).maybeSingle();
    const QJsonValue order = co_await find.data();
    if (!order.isObject())
        co_return items;
    QueryBuilder read = _localSelect(orderLinesTable);
    read.eq(QStringLiteral("online_order_id"), orderId).order(QStringLiteral("id"));
    const QJsonArray rows = co_await PagedRead::all(read);
    for (const QJsonValue &row : rows)
        items.append(OnlineOrderItem::fromMap(row.toObject()));
    co_return items;
}

// Writes the storefront and then the local copy, each confirmed by exactly one changed row. If the
// first is not confirmed, the local copy is left untouched.
QCoro::Task<void> DizuRovurazaService::updateOrderStatus(qint64 orderId, QString status, QString remoteOrderId)
{
    const QString userId = BusinessGateway::userId();
    if (userId.isEmpty())
        throw AppException(notLoggedIn);
    QJsonObject values;
    values.insert(QStringLiteral("order_status"), status);

    // The storefront first, so a later pull brings back the same status. A row the rules hide
    // changes nothing without an error: that is a failure too, or the customer would be told
    // of a change that did not happen.
    QueryBuilder storefront = SupabaseDb::from(storefrontOrders);
    storefront.update(values).eq(QStringLiteral("id"), remoteOrderId).select(QStringLiteral("id"));
    const QJsonValue remoteChanged = co_await storefront.data();
    if (rowCount(remoteChanged) != 1)
        throw AppException(QStringLiteral("The order was not found on the storefront"));

    QueryBuilder local = SupabaseDb::from(ordersTable);
    local.update(values).eq(QStringLiteral("id"), orderId);
    // The id alone is not enough for the local update: the row must also belong to the active
    // business, or to the user when no business is active.
    if (const QString businessId = BusinessGateway::activeBusinessId(); !businessId.isEmpty())
        local.eq(BusinessGateway::businessColumn, businessId);
    else
        local.eq(BusinessGateway::userColumn, userId);
    local.select(QStringLiteral("id"));
    const QJsonValue localChanged = co_await local.data();
    // By now the storefront already has the new status and is not set back. If the local row
    // exists elsewhere in sync, the next pull brings the status over.
    if (rowCount(localChanged) != 1)
        throw AppException(QStringLiteral("The order was not found in this business"));
}

QCoro::Task<std::optional<QUrl>> DizuRovurazaService::updateOrderStatusAndPrepareMessage(OnlineOrder order,
                                                                                         QString status)
{
    // A failed status change throws here, so no message is prepared for a change that did not go
    // through.
    co_await updateOrderStatus(order.id.value_or(0), status, order.remoteOrderId);
    // The status is already changed at this point. An empty result says only that the phone has no
    // digits to address, not that the change failed.
    const QString digits = chatPhoneDigits(order.customerPhone);
    if (digits.isEmpty())
        co_return std::nullopt;
    co_return chatUrl(digits, statusMessage(status, order.customerName, order.grandTotal));
}

// Claims an order for an invoice with one conditional update. The test and the write happen in the
// same statement, so of two different invoices claiming an open order, only one can succeed.
QCoro::Task<void> DizuRovurazaService::markOrderAsConverted(qint64 invoiceId, qint64 orderId)
{
    const QString businessId = BusinessGateway::activeBusinessId();
    if (businessId.isEmpty())
        throw AppException(QStringLiteral("Cannot mark online order as converted without an active business."));
    QJsonObject values;
    // The mark and the invoice id are written together, because the filter below relies on both to
    // recognise a repeated claim.
    values.insert(QStringLiteral("is_converted_to_invoice"), true);
    values.insert(QStringLiteral("local_invoice_id"), invoiceId);
    // The invoice's own save claims the order already; marking it again with that same
    // invoice confirms the mark, any other invoice is a second conversion.
    QueryBuilder update = SupabaseDb::from(ordersTable);
    update.update(values)
        .eq(BusinessGateway::businessColumn, businessId)
        .eq(QStringLiteral("id"), orderId)
        .or_(QStringLiteral("is_converted_to_invoice.eq.false,local_invoice_id.eq.%1").arg(invoiceId))
        .select(QStringLiteral("id"));
    const QJsonValue changed = co_await update.data();
    // With invoice 7 stored, a second call for 7 matches the filter and passes, while a call for 8
    // matches no row and ends here. An order id that does not exist in this business ends here as
    // well.
    if (rowCount(changed) == 0)
        throw OnlineOrderAlreadyConvertedException(orderId);
}

// ---- texts and links ---------------------------------------------------------------------------------

QString DizuRovurazaService::makeSlug(const QString &storeName, qint64 milliseconds)
{
    // Lowercasing comes first because the pattern keeps only small letters and digits. "Tea &
    // Spice!" becomes tea-spice- and, once trimmed, tea-spice; with 1700 milliseconds the slug is
    // tea-spice-1700.
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    QString slug = storeName.toLower().replace(others, QStringLiteral("-"));
    while (slug.startsWith(QLatin1Char('-')))
        slug.remove(0, 1);
    while (slug.endsWith(QLatin1Char('-')))
        slug.chop(1);
    const QString number = QString::number(milliseconds);
    // A name with no Latin letters or digits is reduced to nothing by the steps above. It then
    // gets the fixed word, as in store-1700, so the slug never starts with a hyphen.
    return slug.isEmpty() ? QStringLiteral("store-") + number : slug + QLatin1Char('-') + number;
}

QString DizuRovurazaService::callPhoneDigits(const QString &phone)
{
    // The range test accepts only 0 to 9. QChar::isDigit would also let through digits of other
    // scripts. "(022) 12-34" gives 0221234, and a text without digits gives an empty string.
    QString digits;
    for (const QChar c : phone) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

QString DizuRovurazaService::chatPhoneDigits(const QString &phone)
{
    QString digits = callPhoneDigits(phone);
    // Only one leading 0 is dropped. 01234567890 becomes 1234567890, which has ten digits and so
    // goes out as 911234567890.
    if (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.size() == 10)
        return QStringLiteral("91") + digits;
    // The length test keeps a ten-digit number that happens to begin with 91 from being taken as
    // already prefixed; it was handled above. The last return filters the phone again, so a 0
    // dropped from an unmatched number is back.
    if (digits.size() == 12 && digits.startsWith(QLatin1String("91")))
        return digits;
    // Anything else is kept as typed: a foreign number or a mistake the owner sees in the chat.
    return callPhoneDigits(phone);
}

QString DizuRovurazaService::publicCatalogueLink(const QString &slug)
{
    // A blank slug means the store has no public page yet, and the caller gets an empty string
    // instead of a link that leads to no store.
    if (slug.trimmed().isEmpty())
        return {};
    // The slug is added without encoding. Those from makeSlug hold only small letters, digits and
    // hyphens, which a query can carry as they are.
    return AppConfig::catalogueSiteUrl() + QStringLiteral("/?slug=") + slug;
}

QUrl DizuRovurazaService::chatUrl(const QString &digits, const QString &text)
{
    QString address = AppConfig::chatBaseUrl() + QLatin1Char('/') + digits;
    // Encoding keeps characters such as & and # in the message from ending the text early; &
    // becomes %26 and ₹ becomes %E2%82%B9. The encoded bytes are plain ASCII, so reading them as
    // Latin-1 loses nothing.
    if (!text.isEmpty())
        address += QStringLiteral("?text=") + QString::fromLatin1(QUrl::toPercentEncoding(text));
    // Strict parsing does not repair a malformed address; the result is then an invalid QUrl,
    // which isValid reports.
    return QUrl(address, QUrl::StrictMode);
}

QString DizuRovurazaService::statusMessage(const QString &status, const QString &customerName, double grandTotal)
{
    // Always two decimals and no thousands separators: 1250.5 is written as 1250.50.
    const QString amount = QString::number(grandTotal, 'f', 2);
    const QString hi = QStringLiteral("Hi ") + customerName;
    if (status == OnlineOrderStatus::accepted)
        return hi + QStringLiteral(", your order of ₹") + amount
               + QStringLiteral(" has been *accepted*! We will process it soon. Thank you for ordering!");
    if (status == OnlineOrderStatus::rejected)
        return hi + QStringLiteral(", we are sorry but we are unable to process your order of ₹") + amount
               + QStringLiteral(" at this time. Please contact us for details.");
    if (status == OnlineOrderStatus::delivered)
        return hi + QStringLiteral(", your order of ₹") + amount
               + QStringLiteral(" has been *delivered*! Thank you for shopping with us.");
    // Any status without a text of its own gets this neutral wording, so a new status still yields
    // a complete message.
    return hi + QStringLiteral(", update regarding your order of ₹") + amount + QLatin1Char('.');
}

QString DizuRovurazaService::heroImageExtension(const QString &localPath)
{
    // The file's own name only: a dot in a folder name must not become the extension.
    const QString fileName = QFileInfo(localPath).fileName();
    // The last dot counts, so shop.front.PNG gives png. A name without a dot gives an empty
    // extension, which the pattern below rejects.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    // The extension becomes part of the storage name, so only one to five small letters or digits
    // are accepted. Photo.JPEG gives jpeg, while an empty, longer or otherwise spelled one falls
    // back to jpg.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,5}$"));
    return plain.match(extension).hasMatch() ? extension : QStringLiteral("jpg");
}

// Builds the full storefront row for both the single copy and the full sync, so the two write the
// same columns. It sets no row id: an insert adds a new one, and an update picks its row by
// filter.
QJsonObject DizuRovurazaService::catalogueRow(const QJsonObject &item, const QString &remoteBusinessId, bool published,
                                              const QString &nowIso)
{
    using RowRead::numberOrZero;
    using RowRead::text;
    const double stock = numberOrZero(item.value(QStringLiteral("stock")));
    QJsonObject row;
    row.insert(QStringLiteral("business_id"), remoteBusinessId);
    // The item's id is passed on as the JSON value it came as, which ties the storefront row to
    // the local item.
    row.insert(QStringLiteral("local_item_id"), item.value(QStringLiteral("id")));
    row.insert(QStringLiteral("item_name"), text(item, QStringLiteral("name")));
    row.insert(QStringLiteral("sku"), text(item, QStringLiteral("sku")));
    row.insert(QStringLiteral("category"), text(item, QStringLiteral("category")));
    row.insert(QStringLiteral("hsn_code"), text(item, QStringLiteral("hsn_code")));
    // The backend prices the row from the item itself: what the shopper pays, tax included, with
    // the tax named. The item's own price is sent as the row's starting figure.
    row.insert(QStringLiteral("sell_price"), numberOrZero(item.value(QStringLiteral("sell_price"))));
    row.insert(QStringLiteral("stock_value"), stock);
    row.insert(QStringLiteral("unit_of_measure"), text(item, QStringLiteral("unit_of_measure"), QStringLiteral("Piece")));
    // Derived from the same figure as stock_value, so the two cannot disagree: 3 is in stock, 0
    // and negative figures are not.
    row.insert(QStringLiteral("in_stock"), stock > 0);
    row.insert(QStringLiteral("is_published"), published);
    const QJsonValue image = item.value(QStringLiteral("image_url"));
    // A missing image is sent as null. Inserting the undefined value would drop the key, and an
    // update would then leave an old image on the storefront.
    row.insert(QStringLiteral("image_url"), image.isUndefined() ? QJsonValue(QJsonValue::Null) : image);
    row.insert(QStringLiteral("updated_at"), nowIso);
    return row;
}
