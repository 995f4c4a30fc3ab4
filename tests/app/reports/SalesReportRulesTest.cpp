// The sales report's rules without a backend: the India days a period covers, which day's bar a
// sale lands on, the figures it adds to, and how the chart sizes and labels its bars.
#include "screens/reports/SalesBarChart.h"
#include "screens/reports/SalesReportData.h"
#include "utils/IstTime.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// 15 March 2025 in India (a Saturday) begins at 14 March 18:30 UTC.
const QDateTime todayStart(QDate(2025, 3, 14), QTime(18, 30), Qt::UTC);

// Periods are half open: the end is the India midnight after the last day, so a sale in the last
// millisecond still counts and one at midnight belongs to the next period. First and last are both
// included, so 9 to 15 March makes 7 days.
TEST(SalesReportPeriod, ChoicesCoverWholeIndiaDaysEndingWithToday)
{
    struct Case {
        const char *name;
        SalesRangeType type;
        std::optional<DateRange> custom;
        QDate first, last;
        QString start, endBefore; // UTC
        int days;
    };
    const QList<Case> cases{
        {"today", SalesRangeType::today, {}, {2025, 3, 15}, {2025, 3, 15}, "2025-03-14T18:30:00.000Z",
         "2025-03-15T18:30:00.000Z", 1},
        {"last 7", SalesRangeType::last7Days, {}, {2025, 3, 9}, {2025, 3, 15}, "2025-03-08T18:30:00.000Z",
         "2025-03-15T18:30:00.000Z", 7},
        {"last 30", SalesRangeType::last30Days, {}, {2025, 2, 14}, {2025, 3, 15}, "2025-02-13T18:30:00.000Z",
         "2025-03-15T18:30:00.000Z", 30},
        {"custom without a range", SalesRangeType::custom, {}, {2025, 2, 14}, {2025, 3, 15}, "2025-02-13T18:30:00.000Z",
         "2025-03-15T18:30:00.000Z", 30},
        // March: the query ends at the India midnight that begins 1 April.
        {"custom March", SalesRangeType::custom, DateRange{{2025, 3, 1}, {2025, 3, 31}}, {2025, 3, 1}, {2025, 3, 31},
         "2025-02-28T18:30:00.000Z", "2025-03-31T18:30:00.000Z", 31},
        // A range kept while another chip is chosen does not count.
        {"today with a stale range", SalesRangeType::today, DateRange{{2025, 3, 1}, {2025, 3, 31}}, {2025, 3, 15},
         {2025, 3, 15}, "2025-03-14T18:30:00.000Z", "2025-03-15T18:30:00.000Z", 1},
        {"custom across a year end", SalesRangeType::custom, DateRange{{2024, 12, 31}, {2025, 1, 1}}, {2024, 12, 31},
         {2025, 1, 1}, "2024-12-30T18:30:00.000Z", "2025-01-01T18:30:00.000Z", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The start of today is passed in, so the results do not depend on the clock of the
        // machine that runs the test.
        const SalesPeriod period = SalesReportData::period(c.type, c.custom, todayStart);
        EXPECT_EQ(period.first, c.first);
        EXPECT_EQ(period.last, c.last);
        EXPECT_EQ(IstTime::toUtcIso(period.start), c.start);
        EXPECT_EQ(IstTime::toUtcIso(period.endBefore), c.endBefore);
        EXPECT_EQ(period.days(), c.days);
    }
}

// The limit is on the distance between the two dates, not on the number of days covered, which is
// one more. The first pair starts after 29 February 2024 and is still 365 days apart; a day
// earlier makes 366 and is refused.
TEST(SalesReportPeriod, CustomRangesStayUnderAYear)
{
    EXPECT_TRUE(SalesReportData::isWithinAYear({{2024, 3, 15}, {2025, 3, 15}}));  // 365 days apart
    EXPECT_FALSE(SalesReportData::isWithinAYear({{2024, 3, 14}, {2025, 3, 15}})); // 366
    EXPECT_TRUE(SalesReportData::isWithinAYear({{2025, 3, 15}, {2025, 3, 15}}));
    // 365 days apart is 366 bars.
    EXPECT_EQ(SalesReportData::period(SalesRangeType::custom, DateRange{{2024, 3, 15}, {2025, 3, 15}}, todayStart).days(), 366);
}

TEST(SalesReportPeriod, LabelsOfRangesDatesAndBars)
{
    EXPECT_EQ(SalesReportData::rangeLabel(SalesRangeType::today, {}), "Today");
    EXPECT_EQ(SalesReportData::rangeLabel(SalesRangeType::last7Days, {}), "Last 7 Days");
    EXPECT_EQ(SalesReportData::rangeLabel(SalesRangeType::last30Days, {}), "Last 30 Days");
    EXPECT_EQ(SalesReportData::rangeLabel(SalesRangeType::custom, {}), "Custom Range");
    // Dates in the range label are padded to two digits, day first, while the bar labels below
    // leave the zeros out.
    EXPECT_EQ(SalesReportData::rangeLabel(SalesRangeType::custom, DateRange{{2026, 1, 5}, {2026, 2, 10}}),
              "05/01/2026 - 10/02/2026");
    EXPECT_EQ(SalesReportData::dayKey({2026, 1, 5}), "2026-01-05");

    struct Case {
        SalesRangeType type;
        QDate day;
        QString label;
    };
    // 5 January 2026 is a Monday. Weekday letters repeat, T for both Tuesday and Thursday and S
    // for both weekend days, so a label cannot serve as the key of a day.
    for (const Case &c : {Case{SalesRangeType::today, {2026, 1, 5}, "5 Jan"}, Case{SalesRangeType::today, {2026, 12, 25}, "25 Dec"},
                          Case{SalesRangeType::last7Days, {2026, 1, 5}, "M"}, Case{SalesRangeType::last7Days, {2026, 1, 6}, "T"},
                          Case{SalesRangeType::last7Days, {2026, 1, 10}, "S"}, Case{SalesRangeType::last7Days, {2026, 1, 11}, "S"},
                          Case{SalesRangeType::last7Days, {2026, 1, 8}, "T"}, Case{SalesRangeType::last30Days, {2026, 1, 5}, "5/1"},
                          Case{SalesRangeType::custom, {2025, 11, 30}, "30/11"}}) {
        EXPECT_EQ(SalesReportData::shortLabel(c.type, c.day), c.label) << c.day.toString(Qt::ISODate).toStdString();
    }
}

QJsonObject invoice(const QString &createdAt, double subtotal, double tax, double grandTotal, double profit,
                    const QString &type = "gst_invoice")
{
    QJsonObject row{{"created_at", createdAt}, {"subtotal", subtotal}, {"tax_amount", tax},
                    {"grand_total", grandTotal}, {"total_profit", profit}};
    // An empty type leaves the key out of the row entirely, which is how the case of a sale
    // without a type is made.
    if (!type.isEmpty())
        row.insert("invoice_type", type);
    return row;
}

// A GST sale counts with its subtotal and a non-GST sale with its grand total, so 11 March is 200
// + 500 = 700. The total is 1000 + 200 + 500 + 40 + 7 = 1747, of which the bars show 1740, because
// the row without a readable time has no day.
TEST(SalesReportFigures, SalesLandOnTheirIndiaDayAndAddToTheirKind)
{
    const SalesPeriod period =
        SalesReportData::period(SalesRangeType::custom, DateRange{{2025, 3, 10}, {2025, 3, 12}}, todayStart);
    // The times come in several forms, with a Z, a short offset after a space and an India offset,
    // and must all be turned into India days before they are matched to a bar.
    const QJsonArray rows{
        invoice("2025-03-10T18:29:59.999Z", 1000, 180, 1180, 100), // 23:59:59.999 on 10 March in India
        invoice("2025-03-10T18:30:00Z", 200, 36, 236, 20),          // 00:00 on 11 March
        invoice("2025-03-11 10:00:00+00", 0, 0, 500, 50, "non_gst_invoice"),
        invoice("2025-03-12T12:00:00+05:30", 40, 2, 42, -70, ""), // no type: a GST invoice
        invoice("not a time", 7, 1, 8, 3),                        // counts, on no bar
    };
    const SalesReport report = SalesReportData::summarize(rows, period, SalesRangeType::custom, false);
    EXPECT_EQ(report.points, (QList<DailySalesPoint>{{"10/3", 1000}, {"11/3", 700}, {"12/3", 40}}));
    EXPECT_DOUBLE_EQ(report.totalSales, 1747);
    EXPECT_DOUBLE_EQ(report.gstSales, 1247);
    EXPECT_DOUBLE_EQ(report.nonGstSales, 500);
    EXPECT_DOUBLE_EQ(report.taxCollected, 219);
    EXPECT_DOUBLE_EQ(report.profit, 103);
    EXPECT_EQ(report.invoiceCount, 5);
    // Averages are per day of the period, not per invoice: three days here, though there are five
    // invoices.
    EXPECT_DOUBLE_EQ(report.averageSales, 1747.0 / 3);
    EXPECT_DOUBLE_EQ(report.averageTax, 73);
    EXPECT_DOUBLE_EQ(report.averageProfit, 103.0 / 3);

    // Hidden figures: no profit, whatever the rows carry; the sales stay.
    const SalesReport hidden = SalesReportData::summarize(rows, period, SalesRangeType::custom, true);
    // Exactly 0, so neither the profit nor its average can give away the hidden figure.
    EXPECT_EQ(hidden.profit, 0);
    EXPECT_EQ(hidden.averageProfit, 0);
    EXPECT_DOUBLE_EQ(hidden.totalSales, 1747);

    // A period without sales: a bar at 0 for each day.
    const SalesReport empty = SalesReportData::summarize({}, period, SalesRangeType::custom, false);
    EXPECT_EQ(empty.points, (QList<DailySalesPoint>{{"10/3", 0}, {"11/3", 0}, {"12/3", 0}}));
}

// A bar is 130 high at the scale's amount and in proportion below it: 250 of 500 gives 65. Any
// sale gets at least 18, since 10 of 500 would be a barely visible 2.6, and a day at zero or below
// gets 10, so it still looks different from a small sale.
TEST(SalesBarChartRules, HeightsFollowTheLargestDayWithFloors)
{
    struct Case {
        double amount, scale, height;
    };
    for (const Case &c : {Case{500, 500, 130}, Case{250, 500, 65}, Case{10, 500, 18}, Case{0.01, 500, 18},
                          Case{0, 500, 10}, Case{-40, 500, 10}, Case{0, 1, 10}}) {
        EXPECT_DOUBLE_EQ(SalesBarChart::barHeight(c.amount, c.scale), c.height) << c.amount << " of " << c.scale;
    }
    // The scale does not drop below 1, even with no days or with negative ones, so dividing an
    // amount by it cannot divide by zero.
    EXPECT_EQ(SalesBarChart::scale({{"a", 0}, {"b", 0}}), 1);
    EXPECT_EQ(SalesBarChart::scale({{"a", -5}, {"b", 0}}), 1);
    EXPECT_EQ(SalesBarChart::scale({{"a", 20}, {"b", 700}, {"c", 5}}), 700);
    EXPECT_EQ(SalesBarChart::scale({}), 1);

    // n bars of 34 with gaps of 10, at least 320.
    for (const auto &[count, width] : QList<std::pair<int, int>>{{0, 320}, {1, 320}, {7, 320}, {8, 342}, {30, 1310}, {366, 16094}})
        EXPECT_EQ(SalesBarChart::chartWidth(count), width) << count;
}

// Up to 7 bars all have labels, up to 14 every second, up to 31 every third and beyond that every
// fifth. The last bar is added from 15 bars on, which is why 8 bars stop at index 6 but 32 bars
// end with 30 and 31.
TEST(SalesBarChartRules, LabelDensityByNumberOfBars)
{
    struct Case {
        int count;
        QList<int> labelled;
    };
    const QList<Case> cases{
        {1, {0}},
        {7, {0, 1, 2, 3, 4, 5, 6}},
        {8, {0, 2, 4, 6}},
        {14, {0, 2, 4, 6, 8, 10, 12}},
        {15, {0, 3, 6, 9, 12, 14}},
        {30, {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 29}},
        {31, {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30}},
        {32, {0, 5, 10, 15, 20, 25, 30, 31}},
    };
    for (const Case &c : cases) {
        QList<int> labelled;
        for (int i = 0; i < c.count; ++i)
            if (SalesBarChart::showsLabel(i, c.count))
                labelled << i;
        EXPECT_EQ(labelled, c.labelled) << c.count << " bars";
    }
    // A year of 366 bars: every fifth and the last.
    EXPECT_TRUE(SalesBarChart::showsLabel(365, 366));
    EXPECT_TRUE(SalesBarChart::showsLabel(360, 366));
    // Index 364 is neither a multiple of five nor the last bar, so being next to the end is not
    // enough.
    EXPECT_FALSE(SalesBarChart::showsLabel(364, 366));
}

// The unit is chosen from the amount before rounding. So 999.6 stays below the k step and shows as
// 1000, 99999 shows as 100.0k and 9999999 as 100.0L. Amounts below 1000 have no decimals; the
// others have one, as 12345678 / 10000000 = 1.23 becomes 1.2Cr.
TEST(SalesBarChartRules, CompactAmounts)
{
    const QList<std::pair<double, QString>> cases{
        {0.4, "0"},         {999.4, "999"},     {999.6, "1000"},     {1000, "1.0k"},    {2500, "2.5k"},
        {99999, "100.0k"},  {100000, "1.0L"},   {150000, "1.5L"},    {9999999, "100.0L"}, {10000000, "1.0Cr"},
        {12345678, "1.2Cr"}};
    for (const auto &[amount, text] : cases)
        EXPECT_EQ(SalesBarChart::compactAmount(amount), text) << amount;
}

} // namespace
