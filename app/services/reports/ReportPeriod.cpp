/*
 * Turns a report period into a first and a last instant, and such instants into the texts a query
 * sends. rangeFor() does its calendar steps on plain India dates and converts them to instants at
 * the end, through indiaMidnight(). Both ends of a range are included, so a period that ends with
 * a day stops one millisecond before the next midnight, and endText() then widens that millisecond
 * to its last microsecond.
 */
#include "ReportPeriod.h"

#include "utils/IstTime.h"

namespace {

QDateTime indiaMidnight(const QDate &day)
{
    return IstTime::startOfIstDay(day.year(), day.month(), day.day());
}

// The last millisecond before the India midnight that begins `day`.
QDateTime lastMomentBefore(const QDate &day)
{
    return indiaMidnight(day).addMSecs(-1);
}

} // namespace

const QList<ReportPeriod> &ReportPeriods::all()
{
    static const QList<ReportPeriod> periods{ReportPeriod::ThisWeek,   ReportPeriod::ThisMonth,
                                             ReportPeriod::ThisQuarter, ReportPeriod::ThisYear,
                                             ReportPeriod::Last30Days, ReportPeriod::LastMonth,
                                             ReportPeriod::LastYear,   ReportPeriod::Custom};
    return periods;
}

QString ReportPeriods::label(ReportPeriod period)
{
    switch (period) {
    case ReportPeriod::ThisWeek:
        return QStringLiteral("This Week");
    case ReportPeriod::ThisMonth:
        return QStringLiteral("This Month");
    case ReportPeriod::ThisQuarter:
        return QStringLiteral("This Quarter");
    case ReportPeriod::ThisYear:
        return QStringLiteral("This Year");
    case ReportPeriod::Last30Days:
        return QStringLiteral("Last 30 Days");
    case ReportPeriod::LastMonth:
        return QStringLiteral("Last Month");
    case ReportPeriod::LastYear:
        return QStringLiteral("Last Year");
    case ReportPeriod::Custom:
        return QStringLiteral("Custom Range");
    }
    return {};
}

std::optional<ReportRange> ReportPeriods::rangeFor(ReportPeriod period, const QDateTime &nowUtc,
                                                   const QDate &firstDay, const QDate &lastDay)
{
    const QDateTime now = nowUtc.toUTC();
    // The day is India's, not UTC's: 20:00 UTC on 31 March is already 01:30 on 1 April there, so
    // This Month starts on 1 April.
    const QDate today = IstTime::toIst(now).date();
    const QDate monthStart(today.year(), today.month(), 1);
    const QDate yearStart(today.year(), 1, 1);
    switch (period) {
    case ReportPeriod::ThisWeek:
        // dayOfWeek() runs from 1 for Monday to 7 for Sunday: a Wednesday goes back 2 days, a
        // Sunday 6.
        return ReportRange{indiaMidnight(today.addDays(1 - today.dayOfWeek())), now};
    case ReportPeriod::ThisMonth:
        return ReportRange{indiaMidnight(monthStart), now};
    case ReportPeriod::ThisQuarter:
        // Integer division finds the quarter's first month: August gives 7 / 3 * 3 + 1 = 7, which
        // is July.
        return ReportRange{indiaMidnight(QDate(today.year(), (today.month() - 1) / 3 * 3 + 1, 1)), now};
    case ReportPeriod::ThisYear:
        return ReportRange{indiaMidnight(yearStart), now};
    case ReportPeriod::Last30Days:
        // Today is one of the 30 days, so 30 March goes back 29 days to 1 March.
        return ReportRange{indiaMidnight(today.addDays(-29)), now};
    case ReportPeriod::LastMonth:
        return ReportRange{indiaMidnight(monthStart.addMonths(-1)), lastMomentBefore(monthStart)};
    case ReportPeriod::LastYear:
        return ReportRange{indiaMidnight(yearStart.addYears(-1)), lastMomentBefore(yearStart)};
    case ReportPeriod::Custom:
        if (!firstDay.isValid() || !lastDay.isValid() || lastDay < firstDay)
            return std::nullopt;
        // The midnight after the last day bounds the range, so 5 May to 5 May covers that whole
        // day.
        return ReportRange{indiaMidnight(firstDay), lastMomentBefore(lastDay.addDays(1))};
    }
    return std::nullopt;
}

QString ReportPeriods::startText(const QDateTime &first)
{
    return IstTime::toUtcIso(first);
}

QString ReportPeriods::endText(const QDateTime &last)
{
    QString text = IstTime::toUtcIso(last);
    // Needs a text with three decimals and a one-letter zone at its end: 59.999Z becomes
    // 59.999999Z.
    text.insert(text.size() - 1, QStringLiteral("999")); // microseconds, before the "Z"
    return text;
}
