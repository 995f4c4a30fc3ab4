#include "utils/TimeWindow.h"

#include <gtest/gtest.h>

namespace {
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}
} // namespace

TEST(TimeWindow, IndiaDaysEndBeforeTheNextIndiaMidnight)
{
    // 5 to 6 March 2025 in India: 4 March 18:30 UTC up to, not including, 6 March 18:30 UTC.
    const TimeWindow days = TimeWindow::indiaDays(QDate(2025, 3, 5), QDate(2025, 3, 6));
    const struct {
        const char *instant;
        bool inside;
    } cases[] = {
        {"2025-03-04T18:29:59.999Z", false}, // 23:59:59.999 on 4 March in India
        {"2025-03-04T18:30:00.000Z", true},  // India midnight that begins the first day
        {"2025-03-05T23:00:00.000Z", true},  // 6 March 04:30 in India, 5 March in UTC
        {"2025-03-06T18:29:59.000Z", true},  // the last second of the last day
        {"2025-03-06T18:29:59.999Z", true},  // and its last millisecond
        {"2025-03-06T18:30:00.000Z", false}, // India midnight after the last day
        {"2025-03-06T23:59:59.000Z", false}, // still 6 March in UTC, 7 March in India
    };
    for (const auto &c : cases)
        EXPECT_EQ(days.contains(utc(c.instant)), c.inside) << c.instant;
    EXPECT_EQ(days, (TimeWindow{utc("2025-03-04T18:30:00Z"), std::nullopt, utc("2025-03-06T18:30:00Z")}));

    // One day, across a year end and a leap day.
    EXPECT_EQ(TimeWindow::indiaDays(QDate(2024, 12, 31), QDate(2024, 12, 31)).endBefore, utc("2024-12-31T18:30:00Z"));
    EXPECT_EQ(TimeWindow::indiaDays(QDate(2024, 2, 29), QDate(2024, 2, 29)).start, utc("2024-02-28T18:30:00Z"));
    EXPECT_EQ(TimeWindow::indiaDays(QDate(2024, 2, 29), QDate(2024, 2, 29)).endBefore, utc("2024-02-29T18:30:00Z"));
}

TEST(TimeWindow, RollingWindowsEndAtNowIncluded)
{
    const QDateTime now = utc("2025-03-05T10:00:00Z");
    const TimeWindow day = TimeWindow::lastSeconds(86400, now);
    EXPECT_TRUE(day.contains(now));
    EXPECT_TRUE(day.contains(utc("2025-03-04T10:00:00Z")));
    EXPECT_FALSE(day.contains(utc("2025-03-04T09:59:59.999Z")));
    EXPECT_FALSE(day.contains(now.addMSecs(1)));
}
