/*
 * Compares exactly, case included, so "Unpaid" or an empty status falls through to "Paid".
 */
#include "PaymentStatus.h"

QString PaymentStatus::label(const QString &status)
{
    if (status == QLatin1String("unpaid"))
        return QStringLiteral("Unpaid");
    if (status == QLatin1String("partial"))
        return QStringLiteral("Partial");
    return QStringLiteral("Paid");
}
