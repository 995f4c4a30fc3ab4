#include "utils/CurrencyFormat.h"

#include <gtest/gtest.h>
#include <cmath>

TEST(CurrencyFormat, TableOfAmounts)
{
    const struct {
        double amount;
        const char *text;
    } cases[] = {
        {0, "Rs. 0.00"},
        {-0.0, "Rs. 0.00"},               // negative zero has no sign
        {-0.001, "-Rs. 0.00"},            // the sign is taken before rounding
        {0.125, "Rs. 0.13"},              // an exact tie goes to the larger magnitude
        {-0.125, "-Rs. 0.13"},
        {1.005, "Rs. 1.00"},              // stored just below the half: rounds down
        {2.675, "Rs. 2.67"},
        {0.995, "Rs. 0.99"},
        {9.995, "Rs. 9.99"},
        {99.999, "Rs. 100.00"},           // the carry reaches a new digit
        {999, "Rs. 999.00"},
        {1000, "Rs. 1,000.00"},
        {1234.5, "Rs. 1,234.50"},
        {-1234.567, "-Rs. 1,234.57"},
        {100000, "Rs. 1,00,000.00"},
        {1234567, "Rs. 12,34,567.00"},
        {123456789, "Rs. 12,34,56,789.00"},
        {99999.995, "Rs. 99,999.99"},      // stored as 99999.994999...
        {99999.996, "Rs. 1,00,000.00"},
        {1e15, "Rs. 1,00,00,00,00,00,00,000.00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CurrencyFormat::format(c.amount).toStdString(), c.text) << "amount " << c.amount;
}

TEST(CurrencyFormat, NonFiniteAmountsDoNotCrash)
{
    EXPECT_FALSE(CurrencyFormat::format(std::nan("")).isEmpty());
    EXPECT_FALSE(CurrencyFormat::format(INFINITY).isEmpty());
}
