// The row readers every record shares: what each takes, what it gives for missing and null,
// and what it refuses.
#include "models/RowRead.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Text that does not parse gives an empty object, not an error, so a slip in a literal shows up as
// every key missing.
QJsonObject row(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(RowRead, TextsFromAnyScalarOrOnlyFromTexts)
{
    const QJsonObject r = row(R"({"s":"Asha","i":7,"f":2.5,"b":true,"n":null,"l":[1,"a"],"e":""})");
    EXPECT_EQ(RowRead::text(r, "s"), "Asha");
    EXPECT_EQ(RowRead::text(r, "i"), "7");
    EXPECT_EQ(RowRead::text(r, "f"), "2.5");
    EXPECT_EQ(RowRead::text(r, "b"), "true");
    // A list is given as its compact JSON text, not refused.
    EXPECT_EQ(RowRead::text(r, "l"), R"([1,"a"])");
    EXPECT_EQ(RowRead::text(r, "n", "Piece"), "Piece");
    EXPECT_EQ(RowRead::text(r, "missing", "Piece"), "Piece");
    EXPECT_EQ(RowRead::text(r, "e", "Piece"), "") << "an empty text is a value";
    EXPECT_EQ(RowRead::optionalText(r, "n"), std::nullopt);
    // QString treats null and empty as equal, so this tells "present but empty" from nullopt, not
    // a null string from an empty one.
    EXPECT_EQ(RowRead::optionalText(r, "e"), QString());

    EXPECT_EQ(RowRead::strictText(r, "s"), "Asha");
    EXPECT_EQ(RowRead::strictText(r, "n", "gst"), "gst");
    EXPECT_THROW(RowRead::strictText(r, "i"), TypeError);
    EXPECT_THROW(RowRead::strictText(r, "b"), TypeError);

    // The elements are turned into texts one by one, so the number 1 becomes "1"; a value that is
    // no list gives an empty list instead of throwing.
    EXPECT_EQ(RowRead::textList(r.value("l")), (QStringList{"1", "a"}));
    EXPECT_TRUE(RowRead::textList(r.value("s")).isEmpty());
}

TEST(RowRead, NumbersStrictAndLenient)
{
    const QJsonObject r = row(R"({"i":12,"f":-12.9,"t":"12.5","bad":"abc","b":true,"n":null,"big":1e30})");
    EXPECT_EQ(RowRead::number(r, "f"), -12.9);
    EXPECT_EQ(RowRead::number(r, "n"), 0) << "null reads as the fallback";
    EXPECT_EQ(RowRead::number(r, "missing", 5), 5);
    EXPECT_THROW(RowRead::number(r, "t"), TypeError) << "a text holding a number is no number";
    EXPECT_THROW(RowRead::number(r, "b"), TypeError);

    // The lenient reader does not throw for these: it parses "12.5" out of a text, yet gives 0 for
    // true, not 1.
    const struct {
        const char *key;
        double expected;
    } lenient[] = {{"i", 12}, {"f", -12.9}, {"t", 12.5}, {"bad", 0}, {"b", 0}, {"n", 0}, {"missing", 0}};
    for (const auto &c : lenient)
        EXPECT_EQ(RowRead::numberOrZero(r.value(c.key)), c.expected) << c.key;
    EXPECT_EQ(RowRead::numberOrZero(QJsonValue("1e999")), 0) << "a text past the doubles";

    // The fraction is cut towards zero: -12.9 gives -12, where rounding down would give -13.
    EXPECT_EQ(RowRead::truncated(r, "f", 0), -12);
    EXPECT_EQ(RowRead::truncated(r, "n", 3), 3);
    EXPECT_THROW(RowRead::truncated(r, "t", 0), TypeError);
    // 1e30 is far beyond the 64-bit limit of about 9.22e18, and converting such a double to an
    // integer is undefined in C++, so it has to be refused before the cast.
    EXPECT_THROW(RowRead::truncated(r, "big", 0), TypeError) << "no whole number holds it";
    EXPECT_EQ(RowRead::optionalTruncated<int>(r, "f"), -12);
    EXPECT_EQ(RowRead::optionalTruncated<int>(r, "n"), std::nullopt);
    // 3e9 would fit 64 bits but not an int, whose largest value is 2147483647, so the range
    // checked is that of the requested type.
    EXPECT_THROW(RowRead::optionalTruncated<int>(QJsonObject{{"d", 3e9}}, "d"), TypeError);
    // The range applies to the number after its fraction is cut: 2147483647.5 becomes the largest
    // int and is accepted.
    EXPECT_EQ(RowRead::optionalTruncated<int>(QJsonObject{{"d", 2147483647.5}}, "d"), 2147483647);
}

TEST(RowRead, WholeNumbersAndIntegersAsWritten)
{
    // "big" is 2^53 + 1, which no double can hold; a reader going through double would give
    // 9007199254740992.
    QJsonObject r = row(R"({"i":12,"e":1e3,"f":12.5,"t":"12","n":null,"big":9007199254740993})");
    r.insert("w", 12.0); // a double that holds a whole number
    EXPECT_EQ(RowRead::optionalInteger(r, "i"), 12);
    EXPECT_EQ(RowRead::optionalInteger(r, "w"), 12);
    EXPECT_EQ(RowRead::optionalInteger(r, "e"), 1000);
    EXPECT_EQ(RowRead::optionalInteger(r, "big"), 9007199254740993LL) << "read exactly";
    EXPECT_EQ(RowRead::optionalInteger(r, "n"), std::nullopt);
    EXPECT_THROW(RowRead::optionalInteger(r, "f"), TypeError);
    EXPECT_THROW(RowRead::optionalInteger(r, "t"), TypeError);

    EXPECT_EQ(RowRead::strictInteger(r, "i"), 12);
    EXPECT_EQ(RowRead::strictInteger(r, "missing"), std::nullopt);
    EXPECT_EQ(RowRead::strictInteger(r, "w"), 12) << "Qt keeps a whole double that fits as an integer";
    EXPECT_THROW(RowRead::strictInteger(QJsonObject{{"huge", 1e30}}, "huge"), TypeError);
    EXPECT_THROW(RowRead::optionalInteger(QJsonObject{{"huge", 1e30}}, "huge"), TypeError);
    EXPECT_THROW(RowRead::strictInteger(r, "f"), TypeError);
    EXPECT_THROW(RowRead::strictInteger(r, "t"), TypeError);
}

TEST(RowRead, Flags)
{
    // The two readers differ on numbers: isTrue accepts only a real true, while flag also takes 1
    // as true.
    const QJsonObject r = row(R"({"t":true,"f":false,"one":1,"two":2,"text":"true","n":null})");
    EXPECT_TRUE(RowRead::isTrue(r, "t"));
    for (const char *key : {"f", "one", "text", "n", "missing"})
        EXPECT_FALSE(RowRead::isTrue(r, key)) << key;
    EXPECT_TRUE(RowRead::flag(r.value("one"), false));
    // The fallback is true here, so the false comes from the value itself: 2 is read as a flag
    // that is off, not as unreadable.
    EXPECT_FALSE(RowRead::flag(r.value("two"), true));
    EXPECT_TRUE(RowRead::flag(r.value("text"), true)) << "a text gives the fallback";
    EXPECT_FALSE(RowRead::flag(r.value("f"), true));
}
