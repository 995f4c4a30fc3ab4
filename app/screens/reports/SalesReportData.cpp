/*
 * Turns a choice of period into the figures and daily bars of the sales report. load() works out
 * the India days with period(), reads their invoices page by page and hands the rows to
 * summarize(), which takes the totals from the PDF service and sums the bars itself. Whether the
 * member may see profit is settled at the start of load() and decides both what is requested and
 * what is filled in. The remaining functions make the texts and check a custom range.
 */
#include "SalesReportData.h"

#include "documents/SalesReportPdfService.h"
#include "services/business/TaxPrefService.h"
#include "services/core/BusinessGateway.h"
#include "services/core/PagedRead.h"
#include "services/team/TeamService.h"
#include "utils/DateText.h"
#include "utils/IstTime.h"

#include <QHash>
#include <QJsonObject>
#include <QLocale>

namespace {
constexpr qint64 kDay = 86400;
}

SalesPeriod SalesReportData::period(SalesRangeType type, const std::optional<DateRange> &custom,
                                       const QDateTime &todayStart)
{
    SalesPeriod period;
    if (type == SalesRangeType::custom && custom) {
        period.first = custom->start;
        period.last = custom->end;
        period.start = IstTime::startOfIstDay(custom->start.year(), custom->start.month(), custom->start.day());
        // The end is the midnight after the last day, so 5 to 7 January runs up to, and excluding,
        // the start of the 8th. Adding a fixed 86400 seconds is right because India has no
        // daylight saving time.
        period.endBefore = IstTime::startOfIstDay(custom->end.year(), custom->end.month(), custom->end.day()).addSecs(kDay);
        return period;
    }
    // Today itself counts as one of the days, so seven days reach back 6 and thirty reach back 29.
    // A custom type without a range ends up at 29 as well.
    const int daysBefore = type == SalesRangeType::today ? 0 : type == SalesRangeType::last7Days ? 6 : 29;
    period.start = todayStart.addSecs(-daysBefore * kDay);
    period.endBefore = todayStart.addSecs(kDay);
    period.last = IstTime::toIst(todayStart).date();
    period.first = period.last.addDays(-daysBefore);
    return period;
}

QCoro::Task<SalesReport> SalesReportData::load(SalesRangeType type, std::optional<DateRange> custom)
{
    const std::optional<TeamContext> context = TeamService::currentContext();
    // Without a team context nothing is hidden.
    const bool hide = context && context->hideSensitiveData;
    const bool taxEnabled = co_await TaxPrefService::isTaxEnabled();
    const SalesPeriod days = period(type, custom, IstTime::startOfToday());

    // The figures view carries the profit for those who may see it; a member who may not is
    // not sent it at all.
    QString columns = QStringLiteral("created_at, subtotal, grand_total, tax_amount, invoice_type");
    if (!hide)
        columns += QStringLiteral(", total_profit");
    QueryBuilder query = BusinessGateway::from(QStringLiteral("invoices_with_figures")).select(columns);
    // Start included, end excluded, so an invoice made exactly at midnight belongs to one day
    // only. The second order by id settles invoices with the same time; without it, rows could
    // change places between two pages and be read twice or missed.
    query.gte(QStringLiteral("created_at"), IstTime::toUtcIso(days.start))
        .lt(QStringLiteral("created_at"), IstTime::toUtcIso(days.endBefore))
        .order(QStringLiteral("created_at"), true)
        .order(QStringLiteral("id"), true);
    const QJsonArray rows = co_await PagedRead::all(query);

    SalesReport report = summarize(rows, days, type, hide);
    report.taxEnabled = taxEnabled;
    co_return report;
}

SalesReport SalesReportData::summarize(const QJsonArray &rows, const SalesPeriod &period, SalesRangeType type,
                                          bool hide)
{
    // The totals are the PDF's, so the screen and its export never disagree.
    const SalesReportPdfService::Figures figures = SalesReportPdfService::_figures(rows, period.first, period.last);
    SalesReport report;
    report.totalSales = figures.totalSales;
    report.gstSales = figures.gstSales;
    report.nonGstSales = figures.nonGstSales;
    report.taxCollected = figures.taxCollected;
    // The 0 stands for "not available", not for a profit of nothing: the screen has to write
    // "Hidden" in its place.
    report.profit = hide ? 0 : figures.totalProfit;
    report.invoiceCount = figures.invoiceCount;
    report.averageSales = figures.averageSales;
    report.averageTax = figures.averageTax;
    report.averageProfit = hide ? 0 : figures.averageProfit;

    QHash<QString, double> buckets;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        // The time is moved to India before its date is taken, so an invoice of 20:00 UTC on 4
        // January counts for the 5th.
        const std::optional<QDateTime> at = IstTime::parseToIst(row.value(QStringLiteral("created_at")).toString());
        if (at)
            buckets[dayKey(at->date())] += SalesReportPdfService::_salesAmountForRow(row);
    }
    // Walks the calendar instead of the buckets, which puts the bars in date order and gives a day
    // without invoices a bar of 0. The amounts must be keyed by dayKey() on both sides to meet.
    for (QDate day = period.first; day <= period.last; day = day.addDays(1))
        report.points.append({shortLabel(type, day), buckets.value(dayKey(day))});
    return report;
}

QString SalesReportData::rangeLabel(SalesRangeType type, const std::optional<DateRange> &custom)
{
    switch (type) {
    case SalesRangeType::today: return QStringLiteral("Today");
    case SalesRangeType::last7Days: return QStringLiteral("Last 7 Days");
    case SalesRangeType::last30Days: return QStringLiteral("Last 30 Days");
    case SalesRangeType::custom: break;
    }
    if (!custom)
        return QStringLiteral("Custom Range");
    return dateLabel(custom->start) + QStringLiteral(" - ") + dateLabel(custom->end);
}

QString SalesReportData::dateLabel(QDate date)
{
    return DateText::day(date);
}

QString SalesReportData::dayKey(QDate date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString SalesReportData::shortLabel(SalesRangeType type, QDate date)
{
    switch (type) {
    case SalesRangeType::today:
        return QString::number(date.day()) + QLatin1Char(' ') + QLocale(QLocale::English).monthName(date.month(), QLocale::ShortFormat);
    case SalesRangeType::last7Days:
        // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so Thursday is 4 and takes the
        // letter at index 3.
        return QStringLiteral("MTWTFSS").mid(date.dayOfWeek() - 1, 1);
    default:
        return QStringLiteral("%1/%2").arg(date.day()).arg(date.month());
    }
}

bool SalesReportData::isWithinAYear(const DateRange &range)
{
    // daysTo() leaves out the first day: 1 January 2025 to 1 January 2026 is 365 and passes, one
    // day more is 366 and doesn't.
    return range.start.daysTo(range.end) < 366;
}
