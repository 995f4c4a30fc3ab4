/*
 * Checks how typed money becomes a double. The plain reader accepts commas, outer spaces, signs
 * and exponents, and rounds the typed digits to two decimals, halves away from zero. Money fields
 * round to the paisa too but keep a stricter grammar, so "1e2" and "-5" are read by the first and
 * refused by the second.
 */
#include "utils/TypedMoney.h"
#include "utils/TypedNumber.h"

#include <gtest/gtest.h>

TEST(TypedMoney, TypedAmountsAreHeldToThePaisa)
{
    // 9999999999999.99 is fifteen digits of paise and is the longest accepted here. An exponent
    // far too small gives 0, one far too large gives nothing.
    const struct {
        const char *typed;
        std::optional<double> amount;
    } cases[] = {
        {"1,500", 1500},           {"  250.5 ", 250.5},       {"1,25,000.75", 125000.75},
        {"33.33", 33.33},          {"33.335", 33.34},         {"33.3349", 33.33},
        {"1.005", 1.01},           // 1.005 is 1.00499999... in binary: rounded from the digits typed
        {"0.004", 0},              {"0.005", 0.01},           {"-0.005", -0.01},
        {"-5", -5},                {"+5", 5},                 {"-0", 0},
        {".5", 0.5},               {"5.", 5},                 {"007.10", 7.1},
        {"1e2", 100},              {"1.2345e2", 123.45},      {"12345e-4", 1.23},  {"1e-400", 0},
        {"9999999999999.99", 9999999999999.99},
        {"10000000000000", std::nullopt},                     // sixteen digits of paise
        {"1e400", std::nullopt},   {"", std::nullopt},        {"  ", std::nullopt},
        {".", std::nullopt},       {"-", std::nullopt},       {"abc", std::nullopt},
        {"12abc", std::nullopt},   {"1.2.3", std::nullopt},   {"nan", std::nullopt},
        {"inf", std::nullopt},     {"1 000", std::nullopt},   {"0x10", std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<double> amount = TypedMoney::read(c.typed);
        EXPECT_EQ(amount, c.amount) << c.typed;
        if (amount) // exactly the double a two-decimal text reads as
            EXPECT_EQ(*amount, QString::number(*amount, 'f', 2).toDouble()) << c.typed;
    }
    // Negative zero equals zero in a comparison, so the "-0" row above cannot tell them apart;
    // only the sign bit can.
    EXPECT_FALSE(std::signbit(*TypedMoney::read("-0.001"))) << "no negative zero goes out";
}

TEST(TypedMoney, MoneyFieldsReadAsNumbersAndRoundToThePaisa)
{
    using Kind = TypedNumber::Kind;
    EXPECT_EQ(TypedNumber::parse("1,250.505", Kind::Money), 1250.51);
    EXPECT_EQ(TypedNumber::parse("1,250.505", Kind::Decimal), 1250.505) << "quantities keep their decimals";
    EXPECT_EQ(TypedNumber::parseOr("", 0, Kind::Money), 0);
    EXPECT_EQ(TypedNumber::check("1e2", Kind::Money), TypedNumber::State::Invalid) << "the field's grammar stays";
    EXPECT_EQ(TypedNumber::parse("-5", Kind::Money), std::nullopt);
}
