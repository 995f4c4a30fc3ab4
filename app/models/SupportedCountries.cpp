/*
 * Holds one fixed country list and searches it from the front, so list order decides between
 * countries that share a dial code.
 */
#include "SupportedCountries.h"

const QList<Country> &SupportedCountries::all()
{
    // Built on the first call and kept until the program ends, so references from all() and
    // india() stay valid.
    static const QList<Country> countries{
        {QStringLiteral("India"), QStringLiteral("IN"), QStringLiteral("+91")},
        {QStringLiteral("United States"), QStringLiteral("US"), QStringLiteral("+1")},
        {QStringLiteral("United Kingdom"), QStringLiteral("GB"), QStringLiteral("+44")},
        {QStringLiteral("Canada"), QStringLiteral("CA"), QStringLiteral("+1")},
        {QStringLiteral("Australia"), QStringLiteral("AU"), QStringLiteral("+61")},
        {QStringLiteral("United Arab Emirates"), QStringLiteral("AE"), QStringLiteral("+971")},
        {QStringLiteral("Germany"), QStringLiteral("DE"), QStringLiteral("+49")},
        {QStringLiteral("France"), QStringLiteral("FR"), QStringLiteral("+33")},
    };
    return countries;
}

const Country &SupportedCountries::india()
{
    // Relies on India being the first entry; reordering the list changes this result.
    return all().first();
}

std::optional<Country> SupportedCountries::byCode(const QString &code)
{
    // The match is exact: "IN" is found, "in" is not.
    for (const Country &country : all())
        if (country.code == code)
            return country;
    return std::nullopt;
}

std::optional<Country> SupportedCountries::byDialCode(const QString &dialCode)
{
    // The plus sign is part of the stored code, so "91" finds nothing.
    for (const Country &country : all())
        if (country.dialCode == dialCode)
            return country;
    return std::nullopt;
}
