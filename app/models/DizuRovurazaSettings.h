#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// The storefront's look, as the public site reads it from the storefront business row.
namespace StoreTheme {
inline const QString classic = QStringLiteral("classic");
inline const QString playful = QStringLiteral("playful");
inline const QString modern = QStringLiteral("modern");
inline const QString fresh = QStringLiteral("fresh");
inline const QStringList all = {classic, playful, modern, fresh};
} // namespace StoreTheme

// The fields DizuRovurazaSettings::copyWith may change: left empty keeps the field, an empty
// inner value clears it.
struct DizuRovurazaSettingsChanges {
    std::optional<std::optional<QString>> businessRemoteId = {};
    std::optional<std::optional<QString>> catalogueSlug = {};
    std::optional<std::optional<QString>> lastItemsSync = {};
    std::optional<std::optional<QString>> lastOrdersFetch = {};
};

// The online store's settings of one business: a row of "catalogue_sync_meta". A default value
// stands for a business without a row (or no business at all).
struct DizuRovurazaSettings {
    std::optional<QString> businessRemoteId; // the storefront business row's id
    std::optional<QString> catalogueSlug;
    bool miniCommerceEnabled = false;
    std::optional<QString> lastItemsSync;
    std::optional<QString> lastOrdersFetch;

    // TypeError when the storefront id or the slug is neither text nor null.
    static DizuRovurazaSettings fromMap(const QJsonObject &row);
    // The five keys, absent texts as null.
    QJsonObject toMap() const;
    // The enabled flag is always kept: it changes only through the table.
    DizuRovurazaSettings copyWith(const DizuRovurazaSettingsChanges &changes = {}) const;

    // A storefront id that is set and not blank.
    bool hasRemoteBusiness() const;

    bool operator==(const DizuRovurazaSettings &) const = default;
};
