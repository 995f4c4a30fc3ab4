/*
 * Converts the online store's settings to and from a row and makes changed copies of them. fromMap
 * and toMap use the same five keys, so a key renamed in one must be renamed in the other.
 */
#include "DizuRovurazaSettings.h"

#include "models/RowRead.h"
#include "models/RowWrite.h"

DizuRovurazaSettings DizuRovurazaSettings::fromMap(const QJsonObject &row)
{
    using namespace RowRead;
    DizuRovurazaSettings settings;
    settings.businessRemoteId = strictOptionalText(row, QStringLiteral("business_remote_id"));
    settings.catalogueSlug = strictOptionalText(row, QStringLiteral("catalogue_slug"));
    settings.miniCommerceEnabled = flag(row.value(QStringLiteral("mini_commerce_enabled")), false);
    settings.lastItemsSync = optionalText(row, QStringLiteral("last_items_sync"));
    settings.lastOrdersFetch = optionalText(row, QStringLiteral("last_orders_fetch"));
    return settings;
}

QJsonObject DizuRovurazaSettings::toMap() const
{
    using RowWrite::orNull;
    QJsonObject map;
    map.insert(QStringLiteral("business_remote_id"), orNull(businessRemoteId));
    map.insert(QStringLiteral("catalogue_slug"), orNull(catalogueSlug));
    map.insert(QStringLiteral("mini_commerce_enabled"), miniCommerceEnabled);
    map.insert(QStringLiteral("last_items_sync"), orNull(lastItemsSync));
    map.insert(QStringLiteral("last_orders_fetch"), orNull(lastOrdersFetch));
    return map;
}

DizuRovurazaSettings DizuRovurazaSettings::copyWith(const DizuRovurazaSettingsChanges &changes) const
{
    // Starting from a full copy is what carries miniCommerceEnabled over, since the changes have
    // no member for it.
    DizuRovurazaSettings copy = *this;
    // value_or falls back to the current field only when the outer optional is empty. With the
    // slug "shop", an unset change keeps "shop", while a change holding an empty inner value
    // returns that and clears the slug.
    copy.businessRemoteId = changes.businessRemoteId.value_or(businessRemoteId);
    copy.catalogueSlug = changes.catalogueSlug.value_or(catalogueSlug);
    copy.lastItemsSync = changes.lastItemsSync.value_or(lastItemsSync);
    copy.lastOrdersFetch = changes.lastOrdersFetch.value_or(lastOrdersFetch);
    return copy;
}

bool DizuRovurazaSettings::hasRemoteBusiness() const
{
    // The presence test comes first because it guards the dereference; an id made only of spaces
    // counts as none.
    return businessRemoteId && !businessRemoteId->trimmed().isEmpty();
}
