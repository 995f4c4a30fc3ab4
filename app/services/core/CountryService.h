#pragma once

#include "models/Country.h"

#include <QString>
#include <optional>

// The default country from the system locale, and the country a stored choice reads back as.
class CountryService {
public:
    static Country getDefaultCountry();
    // The rule behind getDefaultCountry for a given region code ("" when the locale has none).
    static Country countryForRegion(const QString &regionCode);
    // What the document editors show: the first country with the stored dial code, else the default.
    static Country countryForSavedCode(const std::optional<QString> &savedDialCode);
    static QString systemRegionCode();
};
