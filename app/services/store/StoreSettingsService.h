#pragma once

#include "models/DizuRovurazaSettings.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

// The online store's settings row ("catalogue_sync_meta") and its storefront business row
// ("businesses", keyed by the active business's own id): the public slug, the business
// profile's copy, the theme, the banner and the switch that turns the store on or off.
class StoreSettingsService {
public:
    static inline const QString defaultStoreName = QStringLiteral("Zentu Store");
    static inline const QString heroBucket = QStringLiteral("user-assets");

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

    // "<lower-case name, runs of other signs as one '-'>-<milliseconds>", "store-<ms>" when
    // nothing is left of the name.
    static QString makeSlug(const QString &storeName, qint64 milliseconds);
    // The public catalogue link of a slug; empty when the slug is blank.
    static QString publicCatalogueLink(const QString &slug);
    // The banner's extension: from the file name only, [a-z0-9]{1,5}, else "jpg".
    static QString heroImageExtension(const QString &localPath);
};
