// The reports' eight periods as instants, read on India calendar days whatever the machine's zone.
#include "services/reports/ReportPeriod.h"

#include <gtest/gtest.h>

namespace {

// Parses the text, which carries no zone, as local time and then relabels it as UTC without moving
// the clock. "2026-01-07T10:00:00.000" is therefore 10:00 UTC on any machine. Converting with
// toUTC() here instead would shift it by the machine's own offset.
QDateTime utc(const char *iso)
{
    QDateTime at = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
    at.setTimeSpec(Qt::UTC);
    return at;
}

QString isoOf(const QDateTime &at)
{
    // toUTC() moves the clock to UTC whatever zone the instant is held in, so two equal instants
    // give the same text, with three digits of milliseconds and a closing Z.
    return at.toUTC().toString(Qt::ISODateWithMs);
}

TEST(ReportPeriods, EachPeriodCoversItsIndiaDays)
{
    // Empty days stand for a period that is not Custom. India is 5:30 ahead of UTC, so an India
    // day starts at 18:30 UTC of the day before. For the last 30 days on 1 March 2026, 29 days
    // back is 31 January, whose midnight is 2026-01-30T18:30Z.
    const struct {
        const char *name;
        ReportPeriod period;
        const char *now; // UTC
        QDate firstDay, lastDay;
        const char *first; // UTC
        const char *last;  // UTC; "" for now
    } cases[] = {
        // Wednesday 7 January 2026, 15:30 in India.
        {"week from Monday", ReportPeriod::ThisWeek, "2026-01-07T10:00:00.000", {}, {}, "2026-01-04T18:30:00.000Z", ""},
        // Monday 00:10 in India is still Sunday in UTC: the week has just begun.
        {"week on Monday just after midnight", ReportPeriod::ThisWeek, "2026-01-04T18:40:00.000", {}, {},
         "2026-01-04T18:30:00.000Z", ""},
        // Sunday 23:00 in India: the Monday six days before.
        {"week on Sunday night", ReportPeriod::ThisWeek, "2026-01-11T17:30:00.000", {}, {}, "2026-01-04T18:30:00.000Z",
         ""},
        // 1 January 03:00 in India is 31 December in UTC: the month and the year are India's.
        {"month on New Year's night", ReportPeriod::ThisMonth, "2025-12-31T21:30:00.000", {}, {},
         "2025-12-31T18:30:00.000Z", ""},
        {"year on New Year's night", ReportPeriod::ThisYear, "2025-12-31T21:30:00.000", {}, {},
         "2025-12-31T18:30:00.000Z", ""},
        {"quarter in May", ReportPeriod::ThisQuarter, "2026-05-20T06:00:00.000", {}, {}, "2026-03-31T18:30:00.000Z", ""},
        {"quarter on its first day", ReportPeriod::ThisQuarter, "2026-09-30T19:00:00.000", {}, {},
         "2026-09-30T18:30:00.000Z", ""},
        {"quarter in December", ReportPeriod::ThisQuarter, "2026-12-31T12:00:00.000", {}, {},
         "2026-09-30T18:30:00.000Z", ""},
        {"last 30 days are today and the 29 before", ReportPeriod::Last30Days, "2026-03-01T06:00:00.000", {}, {},
         "2026-01-30T18:30:00.000Z", ""},
        {"last month across the year end", ReportPeriod::LastMonth, "2026-01-15T06:00:00.000", {}, {},
         "2025-11-30T18:30:00.000Z", "2025-12-31T18:29:59.999Z"},
        {"last month of a leap February", ReportPeriod::LastMonth, "2024-03-01T00:00:00.000", {}, {},
         "2024-01-31T18:30:00.000Z", "2024-02-29T18:29:59.999Z"},
        {"last year", ReportPeriod::LastYear, "2026-06-01T06:00:00.000", {}, {}, "2024-12-31T18:30:00.000Z",
         "2025-12-31T18:29:59.999Z"},
        {"custom range of three days", ReportPeriod::Custom, "2026-06-01T06:00:00.000", QDate(2025, 3, 5),
         QDate(2025, 3, 7), "2025-03-04T18:30:00.000Z", "2025-03-07T18:29:59.999Z"},
        {"custom range of one day", ReportPeriod::Custom, "2026-06-01T06:00:00.000", QDate(2025, 12, 31),
         QDate(2025, 12, 31), "2025-12-30T18:30:00.000Z", "2025-12-31T18:29:59.999Z"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QDateTime now = utc(c.now);
        const std::optional<ReportRange> range = ReportPeriods::rangeFor(c.period, now, c.firstDay, c.lastDay);
        // Stops the test before an empty range is dereferenced below; the cases after it are then
        // not run.
        ASSERT_TRUE(range);
        EXPECT_EQ(isoOf(range->first), QString::fromLatin1(c.first));
        // An empty text has the terminating zero as its first character, so *c.last is false and
        // the range must end at exactly the given now. Periods already over end on the last
        // millisecond of their last India day.
        EXPECT_EQ(isoOf(range->last), *c.last ? QString::fromLatin1(c.last) : isoOf(now));
    }
}

TEST(ReportPeriods, ACustomRangeNeedsBothDaysInOrder)
{
    const QDateTime now = utc("2026-06-01T06:00:00.000");
    // With no days, with only the first, or with the last before the first there is no range at
    // all, rather than a guessed or swapped one.
    EXPECT_FALSE(ReportPeriods::rangeFor(ReportPeriod::Custom, now));
    EXPECT_FALSE(ReportPeriods::rangeFor(ReportPeriod::Custom, now, QDate(2025, 3, 5)));
    EXPECT_FALSE(ReportPeriods::rangeFor(ReportPeriod::Custom, now, QDate(2025, 3, 7), QDate(2025, 3, 5)));
}

TEST(ReportPeriods, ChipsInOrderAndBoundsAsTheBackendReadsThem)
{
    QStringList labels;
    for (ReportPeriod period : ReportPeriods::all())
        labels << ReportPeriods::label(period);
    // The comparison covers order as well as wording, so moving a period within all() fails here.
    EXPECT_EQ(labels, QStringList({"This Week", "This Month", "This Quarter", "This Year", "Last 30 Days", "Last Month",
                                   "Last Year", "Custom Range"}));
    const QDateTime last = utc("2025-12-31T18:29:59.999");
    EXPECT_EQ(ReportPeriods::startText(utc("2025-11-30T18:30:00.000")), "2025-11-30T18:30:00.000Z");
    // The end bound is stretched by 999 microseconds to the end of its millisecond, so a row
    // stamped 18:29:59.9995 still falls inside. The start bound keeps plain milliseconds.
    EXPECT_EQ(ReportPeriods::endText(last), "2025-12-31T18:29:59.999999Z");
}

} // namespace
