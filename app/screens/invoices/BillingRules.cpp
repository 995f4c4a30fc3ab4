/*
 * Holds the rules by which bills are filtered and described, as free functions without state. A
 * date filter turns into a time window and a type filter into a yes or no for each invoice or
 * purchase bill. The current time and today's date are passed in, so results depend on the
 * arguments and not on a clock read here.
 */
#include "BillingRules.h"

#include "utils/DateText.h"
#include "utils/IstTime.h"

namespace BillingRules {

QList<DateFilter> dateFilters()
{
    return {DateFilter::last24Hours, DateFilter::last7Days, DateFilter::last30Days, DateFilter::last90Days,
            DateFilter::custom};
}

QString dateFilterLabel(DateFilter filter)
{
    switch (filter) {
    case DateFilter::last24Hours: return QStringLiteral("Last 24 Hours");
    case DateFilter::last7Days: return QStringLiteral("Last 7 Days");
    case DateFilter::last30Days: return QStringLiteral("Last 30 Days");
    case DateFilter::last90Days: return QStringLiteral("Last 90 Days");
    case DateFilter::custom: return QStringLiteral("Custom Range");
    }
    // Reached only by a value outside the enum; the switch has no default, which lets the compiler
    // warn when a new filter lacks a label.
    return {};
}

QList<TypeFilter> typeFilters()
{
    return {TypeFilter::all, TypeFilter::gstOnly, TypeFilter::nonGstOnly};
}

QString typeFilterLabel(TypeFilter filter)
{
    switch (filter) {
    case TypeFilter::all: return QStringLiteral("All Bills");
    case TypeFilter::gstOnly: return QStringLiteral("GST Bills");
    case TypeFilter::nonGstOnly: return QStringLiteral("Non-GST Bills");
    }
    return {};
}

std::optional<Window> resolvedWindow(DateFilter filter, const QDateTime &nowUtc,
                                     const std::optional<std::pair<QDate, QDate>> &customRange)
{
    // Each fixed span is its days times 86400 seconds: 7 days give 604800 and 90 days give
    // 7776000. These are rolling spans counted from `nowUtc`, not calendar days.
    qint64 seconds = 0;
    switch (filter) {
    case DateFilter::last24Hours: seconds = 86400; break;
    case DateFilter::last7Days: seconds = 604800; break;
    case DateFilter::last30Days: seconds = 2592000; break;
    case DateFilter::last90Days: seconds = 7776000; break;
    case DateFilter::custom:
        // Custom without a chosen range has no window, and the caller has to handle the empty
        // answer. With one, `nowUtc` plays no part.
        if (!customRange)
            return std::nullopt;
        return TimeWindow::indiaDays(customRange->first, customRange->second);
    }
    return TimeWindow::lastSeconds(seconds, nowUtc);
}

namespace {
// Whether a document of the stored `type` stays under `filter`; `gst` and `nonGst` are the
// names its kind stores.
bool keepsType(TypeFilter filter, const QString &type, QLatin1String gst, QLatin1String nonGst)
{
    // A stored type that matches neither name shows under "All Bills" alone, as both narrower
    // filters compare for an exact match.
    switch (filter) {
    case TypeFilter::all: return true;
    case TypeFilter::gstOnly: return type == gst;
    case TypeFilter::nonGstOnly: return type == nonGst;
    }
    return true;
}
} // namespace

bool keeps(TypeFilter filter, const Invoice &invoice)
{
    // Invoices and purchase bills store different type names, so each overload passes its own pair
    // to the shared check.
    return keepsType(filter, invoice.invoiceType, QLatin1String("gst_invoice"), QLatin1String("non_gst_invoice"));
}

bool keeps(TypeFilter filter, const PurchaseBill &bill)
{
    return keepsType(filter, bill.purchaseBillType, QLatin1String("gst_purchase"), QLatin1String("non_gst_purchase"));
}

QString formatDateTime(const QString &instant)
{
    return DateText::instantDateTime(instant);
}

QString formatDueDate(const QString &date)
{
    return DateText::storedDay(date);
}

std::optional<QString> dueDateBadge(const Invoice &invoice, const QDate &todayInIndia)
{
    // A badge needs a due date, an amount still owed and a status of "unpaid" or "partial"; a bill
    // lacking one of these gets none.
    if (!invoice.dueDate || invoice.dueDate->trimmed().isEmpty() || invoice.dueAmount <= 0
        || (invoice.paymentStatus != QLatin1String("unpaid") && invoice.paymentStatus != QLatin1String("partial")))
        return std::nullopt;
    const QString &text = *invoice.dueDate;
    // The first ten characters hold the day whether or not a time follows: "2025-03-09T10:00:00Z"
    // gives 9 March 2025.
    QDate day = QDate::fromString(text.left(10), Qt::ISODate);
    if (!day.isValid()) {
        const QDateTime instant = QDateTime::fromString(text, Qt::ISODateWithMs);
        // Text that is no date in either form is shown as stored, so "next week" becomes "Due next
        // week".
        if (!instant.isValid())
            return QStringLiteral("Due ") + text;
        day = instant.date();
    }
    // With today at 10 March, a bill due on the 10th reads "Due Today", one due on the 9th
    // "Overdue", and one due on the 11th "Due " with the formatted day.
    if (day == todayInIndia)
        return QStringLiteral("Due Today");
    if (day < todayInIndia)
        return QStringLiteral("Overdue");
    return QStringLiteral("Due ") + formatDueDate(text);
}

QString metaLine(const QStringList &parts)
{
    // Blank parts are dropped before joining, so no separator is left dangling: "A1", " " and "
    // Cash " give "A1  •  Cash". With nothing kept the line is empty.
    QStringList kept;
    for (const QString &part : parts)
        if (!part.trimmed().isEmpty())
            kept << part.trimmed();
    return kept.join(QStringLiteral("  \u2022  "));
}

} // namespace BillingRules
