#pragma once

#include "Country.h"

#include <QList>
#include <optional>

// The eight selectable countries, India first; the order is every picker's and every look-up's.
class SupportedCountries {
public:
    static const QList<Country> &all();
    static const Country &india();
    // The first listed country with this code or dial code (so "+1" is always the United States).
    static std::optional<Country> byCode(const QString &code);
    static std::optional<Country> byDialCode(const QString &dialCode);
};
