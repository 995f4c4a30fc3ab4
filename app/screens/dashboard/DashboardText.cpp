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

QString DashboardText::secureCount(int count, bool shown)
{
    return shown ? QString::number(count) : masked;
}

QString DashboardText::date(const QString &storedInstant)
{
    return DateText::instantDay(storedInstant);
}

QString DashboardText::customer(const QString &name)
{
    return name.trimmed().isEmpty() ? QStringLiteral("Walk-in Customer") : name;
}

DashboardText::StatusLook DashboardText::paymentStatus(const QString &stored)
{
    if (stored == QLatin1String("paid"))
        return {QStringLiteral("Paid"), QColor(0x2E, 0x7D, 0x32), QColor(0xE8, 0xF5, 0xE9)};
    if (stored == QLatin1String("partial"))
        return {QStringLiteral("Partial"), QColor(0xB2, 0x6A, 0x00), QColor(0xFF, 0xF3, 0xE0)};
    if (stored == QLatin1String("unpaid"))
        return {QStringLiteral("Unpaid"), AppColors::error, QColor(0xFB, 0xEA, 0xEA)};
    return {stored, QColor(0x75, 0x75, 0x75), QColor(0xEE, 0xEE, 0xEE)};
}
