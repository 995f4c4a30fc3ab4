/*
 * Measures a stored instant against the given now and climbs from minutes to the first unit that
 * fits, each division dropping its remainder.
 */
#include "TimeAgo.h"

#include <QtGlobal>

namespace TimeAgo {

QString since(const QString &instant, const QDateTime &now, Largest largest)
{
    const QString text = instant.trimmed();
    if (text.isEmpty())
        return {};
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        return {};
    const qint64 minutes = qMax<qint64>(0, at.secsTo(now)) / 60;
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("m ago");
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + QStringLiteral("h ago");
    const qint64 days = hours / 24;
    if (days < 30)
        return QString::number(days) + QStringLiteral("d ago");
    // With Years, 364 days still reads "12mo ago" and 365 reads "1y ago"; with Months, 400 days
    // reads "13mo ago".
    if (largest == Largest::Years && days >= 365)
        return QString::number(days / 365) + QStringLiteral("y ago");
    return QString::number(days / 30) + QStringLiteral("mo ago");
}

} // namespace TimeAgo
