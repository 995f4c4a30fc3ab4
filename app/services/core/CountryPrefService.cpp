/*
 * Reads and writes one dial code through QSettings, turning a store error into an exception.
 */
#include "CountryPrefService.h"

#include "utils/AppException.h"

#include <QSettings>

QCoro::Task<std::optional<QString>> CountryPrefService::getSavedCountryCode()
{
    QSettings settings;
    if (settings.status() != QSettings::NoError)
        throw AppException(QStringLiteral("Could not read the preference store"));
    // Nothing saved is answered differently from a saved empty string.
    if (!settings.contains(key))
        co_return std::nullopt;
    co_return settings.value(key).toString();
}

QCoro::Task<void> CountryPrefService::saveCountryCode(QString dialCode)
{
    QSettings settings;
    settings.setValue(key, dialCode);
    // setValue may only cache the value; sync writes it out now, so the status below covers it.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw AppException(QStringLiteral("Could not write the preference store"));
    co_return;
}
