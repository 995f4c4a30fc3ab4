/*
 * Picks a Country from the system locale or a saved dial code. systemRegionCode extracts the
 * region, countryForRegion maps it to a supported country, and countryForSavedCode tries the dial
 * code before either. Whatever is missing or unsupported falls through to India, so the caller
 * gets a country in each case.
 */
#include "CountryService.h"

#include "models/SupportedCountries.h"

#include <QHash>
#include <QLocale>

QString CountryService::systemRegionCode()
{
    // The first preferred UI language carries the region the user chose ("en-IN").
    const QStringList languages = QLocale::system().uiLanguages();
    const QString name = languages.isEmpty() ? QLocale::system().name() : languages.first();
    const QStringList parts = QString(name).replace(QLatin1Char('_'), QLatin1Char('-')).split(QLatin1Char('-'));
    // Starts at 1 because the language subtag may also have two letters. "zh-Hant-TW" skips "zh"
    // and "Hant" and answers "TW".
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        // A region subtag is two letters or three digits; a script subtag has four letters.
        if ((part.size() == 2 && part.at(0).isLetter()) || (part.size() == 3 && part.at(0).isDigit()))
            return part.toUpper();
    }
    return {};
}

Country CountryService::countryForRegion(const QString &regionCode)
{
    static const QHash<QString, QString> successors{
        {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
        {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
        {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")},
    };
    if (regionCode.isEmpty())
        return SupportedCountries::india();
    // A withdrawn code becomes its successor and any other stays: "ZR" gives "CD", "IN" gives
    // "IN". The lookup is case-sensitive, so the region must come in capitals.
    const QString code = successors.value(regionCode, regionCode);
    return SupportedCountries::byCode(code).value_or(SupportedCountries::india());
}

Country CountryService::getDefaultCountry()
{
    return countryForRegion(systemRegionCode());
}

Country CountryService::countryForSavedCode(const std::optional<QString> &savedDialCode)
{
    if (!savedDialCode)
        return getDefaultCountry();
    if (const auto country = SupportedCountries::byDialCode(*savedDialCode))
        return *country;
    return getDefaultCountry();
}
