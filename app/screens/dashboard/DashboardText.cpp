/*
 * Turns the snapshot's raw values into the texts and colours the cards show. The functions keep no
 * state; the caller passes in whether figures are shown.
 */
#include "DashboardText.h"

#include "theme/AppColors.h"
#include "utils/CurrencyFormat.h"
#include "utils/DateText.h"
#include "utils/IstTime.h"

QString DashboardText::money(double amount)
{
    return CurrencyFormat::format(amount);
}

QString DashboardText::secureMoney(double amount, bool shown)
{
    return shown ? money(amount) : masked;
}

// The mask has a fixed length, so 7 and 7000 look the same.
QString DashboardText::secureCount(int count, bool shown)
{
    return shown ? QString::number(count) : masked;
}

QString DashboardText::date(const QString &storedInstant)
{
    return DateText::instantDay(storedInstant);
}

// A name of spaces only counts as missing, but any other name is returned untrimmed.
QString DashboardText::customer(const QString &name)
{
    return name.trimmed().isEmpty() ? QStringLiteral("Walk-in Customer") : name;
}

// Matches exact lower case: a stored "Paid" falls through to "other" and keeps its own text as the
// label.
DashboardText::StatusLook DashboardText::paymentStatus(const QString &stored)
{
    if (stored == QLatin1String("paid"))
        return {QStringLiteral("Paid"), AppColors::success, QStringLiteral("paid")};
    if (stored == QLatin1String("partial"))
        return {QStringLiteral("Partial"), AppColors::partialInk, QStringLiteral("partial")};
    if (stored == QLatin1String("unpaid"))
        return {QStringLiteral("Unpaid"), AppColors::error, QStringLiteral("unpaid")};
    return {stored, AppColors::manualEntry, QStringLiteral("other")};
}
