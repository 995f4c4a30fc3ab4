/*
 * Checks the text of quantities, rounded to at most three decimals without trailing zeros, and of
 * tax rates, where a double product decides how many decimals, up to three, are written.
 */
#include "utils/NumberText.h"

#include <gtest/gtest.h>

TEST(NumberText, Quantities)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {2, "2"},       {-3, "-3"},       {0, "0"},         {-0.0, "0"},
        {2.5, "2.5"},   {1.23456, "1.235"}, {2.0004, "2"},  {0.1, "0.1"},
        {0.0005, "0.001"}, // the half rounds away from zero
        {-1.25, "-1.25"}, {1234567.125, "1234567.125"}, {3.1000001, "3.1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NumberText::quantity(c.value).toStdString(), c.text) << "value " << c.value;
}

TEST(NumberText, TaxRatesUseTheFewestDecimalsTheDoubleProductAllows)
{
    // In doubles 100 x 0.25 is exactly 25, so two decimals do; 100 x 1.15 falls just below 115, so
    // a third is written.
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {18, "18"},     {0, "0"},         {2.5, "2.5"},     {0.25, "0.25"},
        {0.125, "0.125"}, {12.34, "12.34"},
        {1.15, "1.150"},  // 100 x 1.15 is not whole in double precision
        {2.55, "2.550"},
        {0.1 + 0.2, "0.300"}, // 10 x 0.30000000000000004 is not whole either
        {33.3333, "33.333"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NumberText::taxRate(c.value).toStdString(), c.text) << "value " << c.value;
}
