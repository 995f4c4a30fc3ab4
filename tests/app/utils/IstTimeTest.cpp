/*
 * Checks conversions between instants and India's clock, which runs 5 h 30 min ahead of UTC. Wall
 * times are compared as UTC values whose date and time fields read as India's clock, so one helper
 * builds both the instants and the expected walls. Day starts, by contrast, are true instants, at
 * 18:30 UTC on the day before. Most tests use fixed inputs, while the one for the current time
 * brackets its calls between two readings of the clock.
 */
#include "utils/IstTime.h"

#include <gtest/gtest.h>

namespace {
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}
} // namespace

TEST(IstTime, StartOfIstDayIsEighteenThirtyUtcTheDayBefore)
{
    const struct {
        int y, m, d;
        QDateTime instant;
    } cases[] = {
        {2024, 1, 1, utc(2023, 12, 31, 18, 30)},
        {2024, 3, 1, utc(2024, 2, 29, 18, 30)}, // leap day
        {2024, 3, 31, utc(2024, 3, 30, 18, 30)}, // no daylight saving in India, whatever Europe does
        {2025, 11, 2, utc(2025, 11, 1, 18, 30)},
    };
    for (const auto &c : cases) {
        const QDateTime start = IstTime::startOfIstDay(c.y, c.m, c.d);
        EXPECT_EQ(start, c.instant) << c.y << "-" << c.m << "-" << c.d;
        // QDateTime's equality compares instants, not zone labels, so the UTC label needs a check
        // of its own.
        EXPECT_EQ(start.timeSpec(), Qt::UTC);
    }
}

TEST(IstTime, InstantsToIndiaWallTimeAndTheirDayStart)
{
    // The last row is 20:00 at one hour east, so 19:00 UTC: adding 5:30 gives 00:30 on 6 January,
    // a day that began in India at 18:30 UTC on the 5th.
    const struct {
        QDateTime instant;
        QDateTime wall;
        QDateTime dayStart;
    } cases[] = {
        // 20:00 UTC on 5 January is already 6 January, 01:30 in India.
        {utc(2024, 1, 5, 20, 0), utc(2024, 1, 6, 1, 30), utc(2024, 1, 5, 18, 30)},
        {utc(2024, 1, 5, 18, 29, 59), utc(2024, 1, 5, 23, 59, 59), utc(2024, 1, 4, 18, 30)},
        {utc(2024, 1, 5, 18, 30), utc(2024, 1, 6, 0, 0), utc(2024, 1, 5, 18, 30)},
        {QDateTime(QDate(2024, 1, 5), QTime(20, 0), Qt::OffsetFromUTC, 3600), utc(2024, 1, 6, 0, 30),
         utc(2024, 1, 5, 18, 30)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IstTime::toIst(c.instant), c.wall) << c.instant.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(IstTime::toIst(c.instant).date(), c.wall.date());
        EXPECT_EQ(IstTime::startOfIstDayContaining(c.instant), c.dayStart);
    }
}

TEST(IstTime, ParseToIst)
{
    const struct {
        const char *text;
        std::optional<QDateTime> wall;
    } cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"not a date", std::nullopt},
        {"2024-13-45T10:00:00Z", std::nullopt},
        {"2024-03-01T10:00:00Z", utc(2024, 3, 1, 15, 30)},
        {"2024-03-01T10:00:00.123Z", utc(2024, 3, 1, 15, 30, 0, 123)},
        {"2024-03-01T10:00:00+05:30", utc(2024, 3, 1, 10, 0)},
        {"2024-03-01T10:00:00.123456+00:00", utc(2024, 3, 1, 15, 30, 0, 123)}, // the database's form
        {"2024-03-01 10:00:00+00", utc(2024, 3, 1, 15, 30)},
    };
    for (const auto &c : cases) {
        const auto parsed = IstTime::parseToIst(QString::fromUtf8(c.text));
        // Leaves the test on a mismatch, so below a parsed value guarantees that the expected one
        // can be dereferenced too.
        ASSERT_EQ(parsed.has_value(), c.wall.has_value()) << c.text;
        if (parsed)
            EXPECT_EQ(*parsed, *c.wall) << c.text << " gave " << parsed->toString(Qt::ISODateWithMs).toStdString();
    }
}

TEST(IstTime, TextWithoutZoneIsLocalTime)
{
    const auto parsed = IstTime::parseToIst(QStringLiteral("2024-03-01T10:00:00"));
    ASSERT_TRUE(parsed);
    // The expected value goes through the machine's own zone, so the test holds wherever it runs.
    const QDateTime local(QDate(2024, 3, 1), QTime(10, 0), Qt::LocalTime);
    EXPECT_EQ(*parsed, IstTime::toIst(local));
    const auto dateOnly = IstTime::parseToIst(QStringLiteral("2024-03-01"));
    ASSERT_TRUE(dateOnly);
    EXPECT_EQ(*dateOnly, IstTime::toIst(QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::LocalTime)));
}

TEST(IstTime, NowAndTodayAgreeWithTheClock)
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QDateTime wall = IstTime::now();
    const QDateTime start = IstTime::startOfToday();
    const QDateTime after = QDateTime::currentDateTimeUtc();
    // The wall value is the present instant moved by the offset, so both bounds are moved by the
    // same amount.
    EXPECT_GE(wall, before.addSecs(IstTime::offsetSeconds));
    EXPECT_LE(wall, after.addSecs(IstTime::offsetSeconds));
    EXPECT_LE(start, before);
    EXPECT_GT(start.addDays(1), before);
    EXPECT_EQ(start.time(), QTime(18, 30));
}

TEST(IstTime, UtcIsoTextEndsInZWithMilliseconds)
{
    EXPECT_EQ(IstTime::toUtcIso(utc(2024, 1, 5, 20, 0, 7, 45)), QStringLiteral("2024-01-05T20:00:07.045Z"));
    // 19800 seconds are 5 h 30 min, so 01:30 on the 6th is 20:00 UTC on the 5th; zero milliseconds
    // are still written out.
    EXPECT_EQ(IstTime::toUtcIso(QDateTime(QDate(2024, 1, 6), QTime(1, 30), Qt::OffsetFromUTC, 19800)),
              QStringLiteral("2024-01-05T20:00:00.000Z"));
    const QString now = IstTime::nowUtcIso();
    EXPECT_TRUE(now.endsWith(QLatin1Char('Z')));
    EXPECT_TRUE(QDateTime::fromString(now, Qt::ISODateWithMs).isValid()) << now.toStdString();
}
