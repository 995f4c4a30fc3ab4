/*
 * Reads dates out of stored texts and writes them day first; each path ends in day(), and an
 * unreadable text comes back unchanged.
 */
#include "utils/DateText.h"

#include "utils/IstTime.h"

#include <QDateTime>

QString DateText::day(const QDate &date)
{
    if (!date.isValid())
        return {};
    // The year as a plain number: "dd/MM/yyyy" would pad or cut years outside 1000..9999.
    return date.toString(QStringLiteral("dd/MM/")) + QString::number(date.year());
}

QString DateText::storedDay(const QString &stored)
{
    // Only the first ten characters count, so "2026-03-05T22:00:00Z" gives 05/03/2026, though in
    // India it is already the 6th.
    const QDate date = QDate::fromString(stored.trimmed().left(10), Qt::ISODate);
    return date.isValid() ? day(date) : stored;
}

QString DateText::instantDay(const QString &stored)
{
    const std::optional<QDateTime> ist = IstTime::parseToIst(stored);
    return ist ? day(ist->date()) : stored;
}

QString DateText::instantDateTime(const QString &stored)
{
    const std::optional<QDateTime> ist = IstTime::parseToIst(stored);
    return ist ? day(ist->date()) + ist->toString(QStringLiteral("  HH:mm")) : stored;
}
