#pragma once

#include "widgets/DateRangePicker.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <optional>

// The periods the sales report offers, in chip order.
enum class SalesRangeType { today, last7Days, last30Days, custom };

// The India days a sales report covers: `first` to `last` (both included), as the instants from
// the India midnight that begins `first` up to, and excluding, the one after `last`.
struct SalesPeriod {
    QDate first;
    QDate last;
    QDateTime start;
    QDateTime endBefore;
    int days() const { return int(first.daysTo(last)) + 1; }
};

// One bar of the daily chart.
struct DailySalesPoint {
    QString label;
    double amount = 0;
    bool operator==(const DailySalesPoint &) const = default;
};

// What the report shows for a period.
struct SalesReport {
    bool taxEnabled = false;
    double totalSales = 0;
    double gstSales = 0;
    double nonGstSales = 0;
    double taxCollected = 0;
    double profit = 0;
    int invoiceCount = 0;
    double averageSales = 0;
    double averageTax = 0;
    double averageProfit = 0;
    QList<DailySalesPoint> points;
};

// The sales report's figures: the sales of a period summed per India day from the business's invoices.
class SalesReportData {
public:
    // The period of `type` on the India day that begins at `todayStart`; a custom choice without
    // a range is the last 30 days.
    static SalesPeriod period(SalesRangeType type, const std::optional<DateRange> &custom, const QDateTime &todayStart);

    // Every invoice of the period, read page by page; the profit only for those who may see it.
    static QCoro::Task<SalesReport> load(SalesRangeType type, std::optional<DateRange> custom);

    // The figures and one bar per day of `rows` ("created_at", "subtotal", "grand_total",
    // "tax_amount", "total_profit", "invoice_type"); a row whose time can't be read counts in the
    // totals only. With `hide` the profit is not summed.
    static SalesReport summarize(const QJsonArray &rows, const SalesPeriod &period, SalesRangeType type, bool hide);

    // "Today", "Last 7 Days", "Last 30 Days", the custom range's dates, or "Custom Range".
    static QString rangeLabel(SalesRangeType type, const std::optional<DateRange> &custom);
    // 05/01/2026
    static QString dateLabel(QDate date);
    // 2026-01-05
    static QString dayKey(QDate date);
    // The text under a day's bar: "5 Jan" for today, the weekday's letter for the last 7 days,
    // else "5/1".
    static QString shortLabel(SalesRangeType type, QDate date);
    // Whole days from `range`'s start to its end must stay under a year.
    static bool isWithinAYear(const DateRange &range);
};
