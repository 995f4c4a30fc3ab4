// The rules that turn typed numbering fields into stored values, and the previews.
#include "screens/business/NumberingSeries.h"

#include <gtest/gtest.h>
#include <limits>

using namespace NumberingSeries;

// An unreadable start, or one below 1, becomes 1. A current number that is unreadable, zero or
// negative becomes 0; a positive one below the start is lifted to just before it. With a start of
// 501, "1" is stored as 500, "9999" stays, and "0" or "-1" gives 0.
TEST(NumberingSeries, StartAndCurrentNumbersAreNormalised)
{
    struct Case {
        const char *start;
        const char *current;
        qint64 storedStart;
        qint64 storedCurrent;
    } cases[] = {
        {"", "", 1, 0},           {"abc", "0", 1, 0},         {"0", "", 1, 0},
        {"-4", "3", 1, 3},        {" 12 ", "0", 12, 0},       {"+7", "", 7, 0},
        {"501", "", 501, 0},      {"501", "-1", 501, 0},      {"501", "1", 501, 500},
        {"501", "499", 501, 500}, {"501", "500", 501, 500},   {"501", "9999", 501, 9999},
        {"2", "1", 2, 1},         {"1", "0", 1, 0},           {"12.5", "3.0", 1, 0},
        // Beyond the column's range counts as unreadable rather than wrapping around.
        {"99999999999999999999", "99999999999999999999", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.start) + " / " + c.current);
        // The start is normalised first, because the current number is measured against the stored
        // start and not against the typed text.
        const qint64 start = startNumber(QString::fromLatin1(c.start));
        EXPECT_EQ(start, c.storedStart);
        EXPECT_EQ(currentNumber(QString::fromLatin1(c.current), start), c.storedCurrent);
    }
}

TEST(NumberingSeries, PrefixesAndFinancialYears)
{
    const QDate may2026(2026, 5, 10);
    // A blank prefix gives way to the fallback passed as the second argument.
    EXPECT_EQ(prefix(QStringLiteral("   "), QStringLiteral("TAX")), QStringLiteral("TAX"));
    EXPECT_EQ(prefix(QStringLiteral(" INV / A "), QStringLiteral("TAX")), QStringLiteral("INV / A")) << "inner spaces stay";
    EXPECT_EQ(financialYear(QStringLiteral(" 2026-2027 "), may2026), QStringLiteral("2026-2027")) << "stored as typed";
    EXPECT_EQ(financialYear(QString(), may2026), QStringLiteral("26-27"));

    // The year turns on 1 April: 10 March 2027 still belongs to "26-27", while 1 April 2027 opens
    // "27-28". Both halves keep two digits, so 2099 gives "99-00" and 2009 gives "09-10".
    struct Year {
        QDate day;
        const char *text;
    } years[] = {
        {QDate(2027, 3, 10), "26-27"}, {QDate(2027, 4, 1), "27-28"}, {QDate(2027, 1, 1), "26-27"},
        {QDate(2099, 6, 1), "99-00"},  {QDate(2100, 2, 1), "99-00"}, {QDate(2009, 4, 1), "09-10"},
    };
    for (const Year &y : years)
        EXPECT_EQ(defaultFinancialYear(y.day), QString::fromLatin1(y.text)) << y.day.toString(Qt::ISODate).toStdString();
}

TEST(NumberingSeries, PreviewsShowTheNextNumber)
{
    const QDate may2026(2026, 5, 10);
    // With everything blank, the prefix comes from the fallback, the year from the date, and the
    // number is 0 + 1, padded to four digits.
    EXPECT_EQ(invoicePreview({}, QStringLiteral("TAX"), {}, QStringLiteral("1"), QStringLiteral("0"), may2026),
              QStringLiteral("TAX/26-27/0001"));
    EXPECT_EQ(invoicePreview(QStringLiteral("SALE"), QStringLiteral("BOS"), QStringLiteral("26-27"), QStringLiteral("501"),
                             QStringLiteral("500"), may2026),
              QStringLiteral("SALE/26-27/0501"));
    // A prefix is used as typed, so its trailing slash stays and the separator adds a second one.
    // The blank start counts as 1, and 41 + 1 gives "0042".
    EXPECT_EQ(invoicePreview(QStringLiteral("INV/25-26/"), QStringLiteral("INV"), QStringLiteral("x"), QString(),
                             QStringLiteral("41"), may2026),
              QStringLiteral("INV/25-26//x/0042"));
    EXPECT_EQ(quotationPreview(QStringLiteral("QT"), QStringLiteral("501"), QStringLiteral("0")), QStringLiteral("QT-0501"));
    // 7 lies below the start of 501, so it is lifted to 500 and the next number is 501, the same
    // as for an unused series.
    EXPECT_EQ(quotationPreview(QStringLiteral("QT"), QStringLiteral("501"), QStringLiteral("7")), QStringLiteral("QT-0501"));
    // Four digits are a minimum and not a limit, and a blank quotation prefix becomes "QT".
    EXPECT_EQ(quotationPreview(QString(), QStringLiteral("1"), QStringLiteral("12345")), QStringLiteral("QT-12346"));
    const qint64 max = std::numeric_limits<qint64>::max();
    // Adding one to the largest value would overflow a signed integer, so the largest value itself
    // is shown.
    EXPECT_EQ(nextNumberText(1, max), QString::number(max)) << "the last number never wraps to a negative one";
}

// One detail is blanked at a time, twice as an empty or one-space text and once as several spaces,
// so a check that merely tested for empty text would fail.
TEST(NumberingSeries, TaxDetailsNeedNameAddressStateAndGst)
{
    EXPECT_TRUE(hasMinimumTaxDetails("Asha", "MG Road", "Kerala", "32ABCDE1234F1Z5"));
    EXPECT_FALSE(hasMinimumTaxDetails("Asha", "MG Road", "Kerala", "   "));
    EXPECT_FALSE(hasMinimumTaxDetails(" ", "MG Road", "Kerala", "32ABCDE1234F1Z5"));
    EXPECT_FALSE(hasMinimumTaxDetails("Asha", "", "Kerala", "32ABCDE1234F1Z5"));
    EXPECT_FALSE(hasMinimumTaxDetails("Asha", "MG Road", " ", "32ABCDE1234F1Z5"));
}
