#include "utils/DateText.h"

#include <gtest/gtest.h>

// Screens write every date day first with slashes; instants are India's day and clock, calendar
// dates are taken as written, and a text that is no date is shown as stored.
TEST(DateText, OneWayOfWritingDatesOnScreens)
{
    EXPECT_EQ(DateText::day(QDate(2026, 3, 5)), "05/03/2026");
    EXPECT_EQ(DateText::day(QDate()), "");

    const struct {
        const char *stored, *day, *dateTime;
    } instants[] = {
        {"2026-03-05T04:30:00Z", "05/03/2026", "05/03/2026  10:00"},
        // 20:00 UTC is already the next day in India.
        {"2026-03-04T20:00:00.123Z", "05/03/2026", "05/03/2026  01:30"},
        {"2026-03-05T23:15:00+05:30", "05/03/2026", "05/03/2026  23:15"},
        {"yesterday", "yesterday", "yesterday"},
        {"", "", ""},
    };
    for (const auto &c : instants) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(DateText::instantDay(c.stored), c.day);
        EXPECT_EQ(DateText::instantDateTime(c.stored), c.dateTime);
    }

    // A calendar date never moves with the zone, even when stored with a time.
    EXPECT_EQ(DateText::storedDay("2026-03-05"), "05/03/2026");
    EXPECT_EQ(DateText::storedDay(" 2026-03-05T23:59:00Z"), "05/03/2026");
    EXPECT_EQ(DateText::storedDay("05/03/2026"), "05/03/2026");
    EXPECT_EQ(DateText::storedDay("soon"), "soon");
}
