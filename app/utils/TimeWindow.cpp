/*
 * Builds windows of instants, either back from a moment or over India days, and tests instants
 * against them.
 */
#include "TimeWindow.h"

#include "IstTime.h"

TimeWindow TimeWindow::lastSeconds(qint64 seconds, const QDateTime &nowUtc)
{
    const QDateTime end = nowUtc.toUTC();
    return {end.addSecs(-seconds), end, std::nullopt};
}

TimeWindow TimeWindow::indiaDays(const QDate &first, const QDate &last)
{
    const QDate after = last.addDays(1);
    return {IstTime::startOfIstDay(first.year(), first.month(), first.day()), std::nullopt,
            IstTime::startOfIstDay(after.year(), after.month(), after.day())};
}

bool TimeWindow::contains(const QDateTime &instant) const
{
    // A bound that is not set imposes no limit, so with neither end the window is open upwards.
    return instant >= start && (!end || instant <= *end) && (!endBefore || instant < *endBefore);
}
