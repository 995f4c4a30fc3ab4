/*
 * Keeps two rows in step for the active business: its settings row and its storefront row. Reading
 * or saving settings first makes sure the settings row exists, then works on it by business_id.
 * The storefront row is updated here, not inserted; ensureRemoteBusiness gives it a slug and, once
 * the update has answered exactly one row, stores its id and slug in the settings. The theme and
 * banner methods find the storefront row through that stored id, so they need a prepared store
 * first.
 */
#include "StoreSettingsService.h"

#include "BackendClient.h"
#include "BackendError.h"
#include "StoreScope.h"
#include "services/auth/SupabaseAuthService.h"
#include "services/business/BusinessProfileService.h"
#include "services/core/BusinessGateway.h"
#include "services/core/SupabaseDb.h"
#include "models/RowRead.h"
#include "utils/AppConfig.h"
#include "utils/AppException.h"
#include "utils/IstTime.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

namespace {

const QString settingsTable = QStringLiteral("catalogue_sync_meta");
const QString storefrontBusinesses = QStringLiteral("businesses");

// Looks for the settings row and stores the defaults when there is none. The new row takes its
// business from StoreScope::stamped, not from the parameter, so callers must pass the active
// business.
QCoro::Task<void> ensureLocalSettingsRow(QString businessId)
{
    QueryBuilder find = SupabaseDb::from(settingsTable);
    find.select(QStringLiteral("business_id")).eq(QStringLiteral("business_id"), businessId).maybeSingle();
    const QJsonValue row = co_await find.data();
    if (row.isObject())
        co_return;
    // A row stored meanwhile (or by this same request, sent again) is kept as it is.
    QueryBuilder insert = SupabaseDb::from(settingsTable);
    insert.upsert(StoreScope::stamped(DizuRovurazaSettings().toMap()), QStringLiteral("business_id"), true);
    co_await insert.execute();
}

// A unique-key refusal of the storefront slug.
bool isSlugTaken(const BackendError &error)
{
    // 23505 is PostgreSQL's code for a unique violation. The message is checked as well, because a
    // clash on another unique key would not be cured by a new slug.
    return error.code() == QLatin1String("23505") && error.message().contains(QLatin1String("catalogue_slug"));
}

// PGRST204 is PostgREST's answer when the request names a column its schema cache does not know.
// ensureRemoteBusiness then writes the row without the switch.
bool isMissingStorefrontEnabledColumn(const BackendError &error)
{
    return error.code() == QLatin1String("PGRST204") && error.message().contains(QLatin1String("storefront_enabled"));
}

// Blanks count as no name: "  " gives defaultStoreName, and " Corner Shop " gives "Corner Shop".
QString storeNameOf(const BusinessProfile &profile)
{
    const QString trimmedName = profile.businessName.trimmed();
    return trimmedName.isEmpty() ? StoreSettingsService::defaultStoreName : trimmedName;
}

// The business profile as the storefront row shows it.
QJsonObject storefrontProfileRow(const BusinessProfile &profile, const QString &userId)
{
    const QString storeName = storeNameOf(profile);
    // Both name columns get the same value. The slug, owner_user_id and the switch are left out,
    // so syncBusinessProfileToSupabase can write this row again without touching them.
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

QCoro::Task<DizuRovurazaSettings> StoreSettingsService::getSettings()
{
    const QString businessId = BusinessGateway::activeBusinessId();
    if (businessId.isEmpty())
        co_return DizuRovurazaSettings();
    co_await ensureLocalSettingsRow(businessId);
    QueryBuilder read = SupabaseDb::from(settingsTable);
    read.select().eq(QStringLiteral("business_id"), businessId).maybeSingle();
    const QJsonValue row = co_await read.data();
    // When the row still cannot be read after the step above, the caller gets the defaults instead
    // of an error.
    co_return row.isObject() ? DizuRovurazaSettings::fromMap(row.toObject()) : DizuRovurazaSettings();
}

// Writes all that toMap() gives, not just what changed. Callers should therefore start from
// settings they have just read and alter them with copyWith, or older values overwrite newer ones.
// Without an active business it returns without saving.
QCoro::Task<void> StoreSettingsService::saveSettings(DizuRovurazaSettings settings)
{
    const QString businessId = BusinessGateway::activeBusinessId();
    if (businessId.isEmpty())
        co_return;
    co_await ensureLocalSettingsRow(businessId);
    QueryBuilder update = SupabaseDb::from(settingsTable);
    update.update(settings.toMap()).eq(QStringLiteral("business_id"), businessId);
    co_await update.execute();
}

// Returns the stored id at once when the settings have one. Otherwise it writes the profile,
// owner, slug and switch to the business's existing row, checks that one row changed, and then
// saves the id and slug. A failure before that save leaves the settings as they were, so a later
// call starts again with a fresh slug.
QCoro::Task<QString> StoreSettingsService::ensureRemoteBusiness()
{
    const QString userId = BusinessGateway::userId();
    if (userId.isEmpty())
        throw AppException(StoreScope::notLoggedIn);
    const DizuRovurazaSettings settings = co_await getSettings();
    // Leaving here for a prepared store also keeps its slug, and with it the public link,
    // unchanged.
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
    // Makes at most five tries. With a stamp of 1000, taken slugs lead from 1000 to 1001 and so on
    // up to 1004; a refusal of that last one is thrown to the caller.
    for (int attempt = 0;; ++attempt) {
        slug = makeSlug(storeName, stamp + attempt);
        row.insert(QStringLiteral("catalogue_slug"), slug);
        // The switch goes into a copy, so that row itself stays fit for a table without the
        // storefront_enabled column.
        QJsonObject withSwitch = row;
        withSwitch.insert(QStringLiteral("storefront_enabled"), settings.miniCommerceEnabled);
        bool slugTaken = false;
        try {
            QueryBuilder update = SupabaseDb::from(storefrontBusinesses);
            update.update(withSwitch).eq(QStringLiteral("id"), businessId).select(QStringLiteral("id"));
            changed = co_await update.data();
        } catch (const BackendError &error) {
            // The handler just sets flags, because C++ does not allow co_await inside a catch
            // block. The next write happens after it.
            if (isSlugTaken(error) && attempt < 4)
                slugTaken = true;
            else if (isMissingStorefrontEnabledColumn(error))
                missingColumn = true;
            else
                throw;
        }
        // A missing column ends the loop too: the slug was not the problem, and the write below
        // repeats the update without the switch.
        if (!slugTaken)
            break;
    }
    // row still holds the slug tried last, so the slug saved in the settings further down is the
    // one written here.
    if (missingColumn) {
        QueryBuilder retry = SupabaseDb::from(storefrontBusinesses);
        retry.update(row).eq(QStringLiteral("id"), businessId).select(QStringLiteral("id"));
        changed = co_await retry.data();
    }
    // A refused or unseen row changes nothing without an error; the settings must not then
    // point at a storefront row that does not carry the slug.
    if (StoreScope::rowCount(changed) != 1)
        throw AppException(QStringLiteral("The storefront row of the business could not be written"));

    // The other settings come from the copy read at the start of this call.
    DizuRovurazaSettingsChanges changes;
    changes.businessRemoteId = std::optional<QString>(businessId);
    changes.catalogueSlug = std::optional<QString>(slug);
    auto save = saveSettings(settings.copyWith(changes));
    co_await std::move(save);
    co_return businessId;
}

// Prepares the storefront row when needed, then writes the profile in any case, because
// ensureRemoteBusiness returns early for a prepared store and copies nothing then. Without a
// signed-in user, ensureRemoteBusiness throws.
QCoro::Task<void> StoreSettingsService::syncBusinessProfileToSupabase()
{
    const QString remoteId = co_await ensureRemoteBusiness();
    const BusinessProfile profile = co_await BusinessProfileService::getProfile();
    QJsonObject values = storefrontProfileRow(profile, BusinessGateway::userId());
    values.insert(QStringLiteral("updated_at"), IstTime::nowUtcIso());
    QueryBuilder update = SupabaseDb::from(storefrontBusinesses);
    update.update(values).eq(QStringLiteral("id"), remoteId).select(QStringLiteral("id"));
    // A row the rules hide changes nothing without an error; the copy did not happen then.
    const QJsonValue changed = co_await update.data();
    if (StoreScope::rowCount(changed) != 1)
        throw AppException(QStringLiteral("The storefront row of the business could not be written"));

    // Read here and not at the top, because ensureRemoteBusiness may just have saved the id and
    // slug. Saving an older copy would wipe them out again. The sync time is set after the write
    // has been confirmed, so a failed copy leaves the previous time.
    const DizuRovurazaSettings settings = co_await getSettings();
    DizuRovurazaSettingsChanges changes;
    changes.lastItemsSync = std::optional<QString>(IstTime::nowUtcIso());
    auto save = saveSettings(settings.copyWith(changes));
    co_await std::move(save);
}

// An empty result covers two cases: the store was not prepared yet, or no row was found under the
// stored id.
QCoro::Task<std::optional<QJsonObject>> StoreSettingsService::getRemoteBusinessRow()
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

QCoro::Task<QString> StoreSettingsService::getStoreTheme()
{
    const DizuRovurazaSettings settings = co_await getSettings();
    if (!settings.hasRemoteBusiness())
        co_return StoreTheme::classic;
    QueryBuilder read = SupabaseDb::from(storefrontBusinesses);
    read.select(QStringLiteral("store_theme")).eq(QStringLiteral("id"), *settings.businessRemoteId).maybeSingle();
    const QJsonValue row = co_await read.data();
    // toObject() on a null answer gives an empty object, so a row that was not found ends in the
    // classic theme just like a missing value.
    co_return RowRead::text(row.toObject(), QStringLiteral("store_theme"), StoreTheme::classic);
}

// Does nothing, and reports no error, while the settings hold no storefront id. The theme is
// stored as given, without a check against the StoreTheme values.
QCoro::Task<void> StoreSettingsService::setStoreTheme(QString theme)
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

QCoro::Task<std::optional<QString>> StoreSettingsService::getHeroImageUrl()
{
    const DizuRovurazaSettings settings = co_await getSettings();
    if (!settings.hasRemoteBusiness())
        co_return std::nullopt;
    QueryBuilder read = SupabaseDb::from(storefrontBusinesses);
    read.select(QStringLiteral("hero_image_url")).eq(QStringLiteral("id"), *settings.businessRemoteId).maybeSingle();
    const QJsonValue row = co_await read.data();
    // A missing row is read as an empty object, so it gives no address, as a row without a banner
    // does.
    co_return RowRead::optionalText(row.toObject(), QStringLiteral("hero_image_url"));
}

// Checks the user, the store and the file before anything is sent. The upload comes before the row
// update, so a failed upload throws and leaves the previous banner address in place.
QCoro::Task<QString> StoreSettingsService::uploadHeroImage(QString localPath)
{
    const std::optional<AuthUser> user = SupabaseAuthService::currentUser();
    if (!user || user->id.isEmpty())
        throw AppException(StoreScope::notLoggedIn);
    const QString userId = user->id;
    const DizuRovurazaSettings settings = co_await getSettings();
    if (!settings.hasRemoteBusiness())
        throw AppException(QStringLiteral("Business not created yet"));
    QFile file(localPath);
    // isFile() turns away folders as well as paths that do not exist; a file that cannot be opened
    // gets the same message.
    if (!QFileInfo(localPath).isFile() || !file.open(QIODevice::ReadOnly))
        throw AppException(QStringLiteral("File not found"));
    const QByteArray bytes = file.readAll();
    file.close();

    // The path starts with the user's id and ends in the current time, for example "<user
    // id>/hero/hero_1700000000000.png". A new banner thus gets its own path and address instead of
    // replacing the earlier file.
    const QString name = userId + QStringLiteral("/hero/hero_") + QString::number(QDateTime::currentMSecsSinceEpoch())
                         + QLatin1Char('.') + heroImageExtension(localPath);
    // The type is found from the extension alone, since name is a path in the bucket and not a
    // file on this disk.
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

QCoro::Task<void> StoreSettingsService::removeHeroImage()
{
    const DizuRovurazaSettings settings = co_await getSettings();
    if (!settings.hasRemoteBusiness())
        co_return;
    QJsonObject values;
    // An explicit null clears the column; leaving the key out would keep the old address. The
    // uploaded image itself stays in the bucket.
    values.insert(QStringLiteral("hero_image_url"), QJsonValue::Null);
    QueryBuilder update = SupabaseDb::from(storefrontBusinesses);
    update.update(values).eq(QStringLiteral("id"), *settings.businessRemoteId);
    co_await update.execute();
}

// Saves the switch locally first, then either prepares the storefront row or copies the switch to
// an already prepared one. Without an active business nothing is changed.
QCoro::Task<void> StoreSettingsService::setDizuRovurazaEnabled(bool enabled)
{
    const QString businessId = BusinessGateway::activeBusinessId();
    if (businessId.isEmpty())
        co_return;
    co_await ensureLocalSettingsRow(businessId);
    QJsonObject values;
    // Updates one column instead of saving a whole settings object, so settings changed elsewhere
    // in the meantime are not overwritten.
    values.insert(QStringLiteral("mini_commerce_enabled"), enabled);
    QueryBuilder update = SupabaseDb::from(settingsTable);
    update.update(values).eq(QStringLiteral("business_id"), businessId);
    co_await update.execute();

    // A store turned on for the first time gets its storefront row now, switched on with it:
    // turning the store on is all the owner has to do for it to take orders.
    if (enabled) {
        const DizuRovurazaSettings settings = co_await getSettings();
        if (!settings.hasRemoteBusiness()) {
            // ensureRemoteBusiness reads the settings itself and takes the switch from them, which
            // is why the update above has to come first. If it throws, the switch stays saved as
            // on. After a success there is nothing left to copy.
            auto preparing = ensureRemoteBusiness();
            co_await std::move(preparing);
            co_return;
        }
    }

    // The storefront's copy of the switch follows on a best-effort basis: the next preparation
    // of the storefront row writes it again.
    try {
        const DizuRovurazaSettings settings = co_await getSettings();
        // A store turned off before it was prepared has no stored id, so nothing is sent for it.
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

// For " Tea & Spice! " and 1700000000000 the replacement gives "-tea-spice-", and the result is
// "tea-spice-1700000000000". Letters outside a-z count as other signs, so a name written wholly in
// another script becomes "store-1700000000000".
QString StoreSettingsService::makeSlug(const QString &storeName, qint64 milliseconds)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    QString slug = storeName.toLower().replace(others, QStringLiteral("-"));
    // A run of other signs has already become a single '-', so each of these loops removes at most
    // one.
    while (slug.startsWith(QLatin1Char('-')))
        slug.remove(0, 1);
    while (slug.endsWith(QLatin1Char('-')))
        slug.chop(1);
    const QString number = QString::number(milliseconds);
    return slug.isEmpty() ? QStringLiteral("store-") + number : slug + QLatin1Char('-') + number;
}

QString StoreSettingsService::publicCatalogueLink(const QString &slug)
{
    if (slug.trimmed().isEmpty())
        return {};
    // The slug is added without escaping; the a-z, 0-9 and '-' that makeSlug produces need none in
    // a query.
    return AppConfig::catalogueSiteUrl() + QStringLiteral("/?slug=") + slug;
}

QString StoreSettingsService::heroImageExtension(const QString &localPath)
{
    // The file's own name only: a dot in a folder name must not become the extension.
    const QString fileName = QFileInfo(localPath).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,5}$"));
    // "photo.JPEG" gives "jpeg". "photo" has no extension, "photo." has an empty one and
    // "photo.backup1" has one of seven characters, so these three give "jpg".
    return plain.match(extension).hasMatch() ? extension : QStringLiteral("jpg");
}
