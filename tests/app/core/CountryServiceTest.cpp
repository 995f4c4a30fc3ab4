/*
 * Checks how a country is chosen from a region code, the system locale or a saved dial code, and
 * fixes the order of the list behind these choices. Only the dial code is saved, so reading it
 * back finds the first listed country that has it. The preference test writes one QSettings key
 * and removes it before and after its steps, so that no earlier value decides the result.
 */
#include "models/SupportedCountries.h"
#include "services/core/CountryPrefService.h"
#include "services/core/CountryService.h"

#include <QSettings>
#include "AwaitTask.h"
#include <gtest/gtest.h>

TEST(CountryService, DefaultCountryFromTheRegionCode)
{
    const struct {
        const char *region;
        const char *country;
    } cases[] = {
        {"IN", "India"}, {"CA", "Canada"}, {"US", "United States"}, {"AE", "United Arab Emirates"},
        {"DD", "Germany"},  // a retired code reads as its successor
        {"FX", "France"},
        {"BU", "India"},    // its successor (MM) is not listed
        {"JP", "India"}, {"", "India"},
        {"in", "India"},    // codes compare exactly; a lower-case code matches nothing and falls back
        {"ca", "India"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CountryService::countryForRegion(QString::fromLatin1(c.region)).name.toStdString(), c.country)
            << "region " << c.region;
}

TEST(CountryService, SystemLocaleGivesOneOfTheListedCountries)
{
    // The locale depends on the machine, so only membership in the list can be expected, not a
    // certain country.
    EXPECT_TRUE(SupportedCountries::all().contains(CountryService::getDefaultCountry()));
}

TEST(CountryPrefService, StoredDialCodeReadsBackAsTheFirstCountryWithIt)
{
    QSettings().remove(CountryPrefService::key);
    EXPECT_EQ(awaitTask(CountryPrefService::getSavedCountryCode()), std::nullopt);
    EXPECT_EQ(CountryService::countryForSavedCode(std::nullopt), CountryService::getDefaultCountry());

    const struct {
        const char *chosen;
        const char *shown;
    } cases[] = {
        {"Canada", "United States"}, // both dial +1: the first listed wins
        {"Germany", "Germany"},
        {"India", "India"},
    };
    for (const auto &c : cases) {
        const auto chosen = std::find_if(SupportedCountries::all().begin(), SupportedCountries::all().end(),
                                         [&](const Country &country) { return country.name == QLatin1String(c.chosen); });
        // Stops before the iterator is dereferenced if a name in the table is not listed.
        ASSERT_NE(chosen, SupportedCountries::all().end());
        awaitTask(CountryPrefService::saveCountryCode(chosen->dialCode));
        const auto saved = awaitTask(CountryPrefService::getSavedCountryCode());
        ASSERT_TRUE(saved);
        EXPECT_EQ(*saved, chosen->dialCode);
        // For Canada the saved text is exactly "+1"; the choice is lost only in this lookup, which
        // meets US before CA.
        EXPECT_EQ(CountryService::countryForSavedCode(saved).name.toStdString(), c.shown);
    }

    // A dial code no listed country has is kept, and reads as the locale's default.
    awaitTask(CountryPrefService::saveCountryCode(QStringLiteral("+999")));
    const auto unknown = awaitTask(CountryPrefService::getSavedCountryCode());
    EXPECT_EQ(unknown, QStringLiteral("+999"));
    EXPECT_EQ(CountryService::countryForSavedCode(unknown), CountryService::getDefaultCountry());
    QSettings().remove(CountryPrefService::key);
}

TEST(SupportedCountries, EightInTheirFixedOrder)
{
    QStringList codes;
    for (const Country &country : SupportedCountries::all())
        codes << country.code;
    // The order is part of the behaviour: moving CA before US would change what "+1" reads back
    // as.
    EXPECT_EQ(codes, (QStringList{"IN", "US", "GB", "CA", "AU", "AE", "DE", "FR"}));
    EXPECT_EQ(SupportedCountries::byDialCode(QStringLiteral("+1"))->code, QStringLiteral("US"));
}
