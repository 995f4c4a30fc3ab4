/*
 * Picks the label by exact, case-sensitive match, so "BANK" or "" reads "Cash".
 */
#include "PaymentMode.h"

QString PaymentMode::label(const QString &mode)
{
    if (mode == QLatin1String("bank"))
        return QStringLiteral("Bank / UPI");
    if (mode == QLatin1String("credit"))
        return QStringLiteral("Credit");
    return QStringLiteral("Cash");
}
