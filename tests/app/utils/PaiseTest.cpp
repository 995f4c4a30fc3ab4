/*
 * Checks that a rupee amount becomes the whole number of paise its displayed text shows, and that
 * amounts are compared by those counts. Amounts that are not finite or are too large have no
 * count.
 */
#include "utils/CurrencyFormat.h"
#include "utils/Paise.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(Paise, AmountsCountAsTheMoneyTextShowsThem)
{
    const struct {
        double amount;
        std::optional<qint64> paise;
    } cases[] = {
        {3 * 10.10, 3030},  {30.30, 3030},     {0, 0},         {-0.0, 0},
        {0.125, 13},        {-0.125, -13},     {1.005, 100},   // 1.005 is 1.00499999... in binary
        {99.999, 10000},    {1234567.891, 123456789},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::nan(""), std::nullopt},
        {1e20, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Paise::of(c.amount), c.paise) << c.amount;
        if (c.paise && *c.paise >= 0) {   // the same figure as the text on screen
            // 1234567.891 shows as "Rs. 12,34,567.89"; without prefix, commas and point it reads
            // 123456789, the paise.
            const QString shown = CurrencyFormat::format(c.amount).remove("Rs. ").remove(',').remove('.');
            EXPECT_EQ(shown.toLongLong(), *c.paise) << c.amount;
        }
    }
}

TEST(Paise, ADisplayedDueIsNeverMoreThanItself)
{
    // The product lands just below 30.30, yet both count as 3030 paise.
    const double due = 3 * 10.10;
    EXPECT_NE(30.30, due);                       // why a check in doubles refused the displayed due
    EXPECT_FALSE(Paise::exceeds(30.30, due));
    EXPECT_TRUE(Paise::exceeds(30.31, due));
    EXPECT_FALSE(Paise::exceeds(std::nan(""), due));
    EXPECT_FALSE(Paise::exceeds(1, std::numeric_limits<double>::infinity()));
}
