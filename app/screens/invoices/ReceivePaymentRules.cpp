/*
 * Decides which invoices a list keeps, in what order, and what its date texts say; the caller
 * passes today or now, so no clock is read here. parseInvoiceDueDate turns due dates into calendar
 * days for the filter, the due-date order and the badge, which therefore agree on them. Creation
 * times are compared as instants instead. sortInvoices filters first and then sorts by a three-way
 * comparison, with newest first settling ties in the overdue and amount orders.
 */
#include "ReceivePaymentRules.h"

#include "utils/DateText.h"
#include "utils/IstTime.h"
#include "utils/TimeAgo.h"

#include <algorithm>

namespace ReceivePaymentRules {

QList<SortOption> sortOptions()
{
    return {SortOption::NewestFirst, SortOption::OldestDue, SortOption::DueToday,
            SortOption::Overdue,     SortOption::HighestDue, SortOption::LowestDue};
}

QString sortLabel(SortOption option)
{
    // With no default case, a compiler that warns about unhandled enumerators can point out an
    // option without a label; the empty text after the switch answers values outside the enum.
    switch (option) {
    case SortOption::NewestFirst: return QStringLiteral("Newest First");
    case SortOption::OldestDue: return QStringLiteral("Oldest Due");
    case SortOption::DueToday: return QStringLiteral("Due Today");
    case SortOption::Overdue: return QStringLiteral("Overdue");
    case SortOption::HighestDue: return QStringLiteral("Highest Due");
    case SortOption::LowestDue: return QStringLiteral("Lowest Due");
    }
    return {};
}

std::optional<QDate> parseInvoiceDueDate(const std::optional<QString> &dueDate)
{
    if (!dueDate || dueDate->trimmed().isEmpty())
        return std::nullopt;
    const QString &text = *dueDate;
    const QDate day = QDate::fromString(text, Qt::ISODate);
    // The length check matters because Qt can also read the day from the front of a date-time,
    // which would return here with its zone ignored.
    if (day.isValid() && text.size() == 10)
        return day;
    QDateTime instant = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!instant.isValid())
        return std::nullopt;
    // "2025-03-05T00:30:00+05:30" is 19:00 UTC on the day before and gives 4 March. A text without
    // a zone is read as local time and keeps the date it was written with.
    if (instant.timeSpec() != Qt::LocalTime)
        instant = instant.toUTC();
    return instant.date();
}

namespace {
std::optional<QDateTime> readInstant(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const QDateTime instant = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!instant.isValid())
        return std::nullopt;
    return instant;
}

// Cuts a 64-bit difference down to -1, 0 or 1. A plain cast to int would go wrong after about 25
// days: 30 days are 2,592,000,000 ms, above the int limit of 2,147,483,647.
int sign(qint64 value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// Compares instead of subtracting, since 100.50 - 100.20 cut to an int would be 0 and make the two
// amounts equal.
int compareAmounts(double a, double b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}
} // namespace

int compareDate(const QString &x, const QString &y)
{
    const std::optional<QDateTime> a = readInstant(x), b = readInstant(y);
    if (!a && !b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    // msecsTo counts from y to x, so the result is positive when x is the later one.
    return sign(b->msecsTo(*a));
}

int compareDueDate(const Invoice &a, const Invoice &b)
{
    const std::optional<QDate> da = parseInvoiceDueDate(a.dueDate), db = parseInvoiceDueDate(b.dueDate);
    if (!da && !db)
        return compareDate(a.createdAt, b.createdAt);
    if (!da)
        return 1;
    if (!db)
        return -1;
    // Due 5 March against due 7 March gives -2 days, hence -1, and the earlier one comes first.
    return sign(db->daysTo(*da));
}

bool matchesFilter(const Invoice &invoice, SortOption option, const QDate &today)
{
    const std::optional<QDate> due = parseInvoiceDueDate(invoice.dueDate);
    // An invoice without a due date fails both day filters, and one due today is not overdue yet.
    // The other options only order the list and let everything through.
    switch (option) {
    case SortOption::DueToday: return due && *due == today;
    case SortOption::Overdue: return due && *due < today;
    default: return true;
    }
}

QList<Invoice> sortInvoices(const QList<Invoice> &invoices, SortOption option, const QDate &today)
{
    QList<Invoice> kept;
    for (const Invoice &invoice : invoices)
        if (matchesFilter(invoice, option, today))
            kept.append(invoice);
    // The arguments are swapped to turn oldest first into newest first, which also moves invoices
    // with an unreadable creation time from the front to the end.
    const auto newestFirst = [](const Invoice &a, const Invoice &b) { return compareDate(b.createdAt, a.createdAt); };
    const auto compare = [&](const Invoice &a, const Invoice &b) -> int {
        switch (option) {
        case SortOption::NewestFirst:
        case SortOption::DueToday: return newestFirst(a, b);
        case SortOption::OldestDue: return compareDueDate(a, b);
        case SortOption::Overdue: {
            const int byDue = compareDueDate(a, b);
            return byDue != 0 ? byDue : newestFirst(a, b);
        }
        case SortOption::HighestDue: {
            const int byAmount = compareAmounts(b.dueAmount, a.dueAmount);
            return byAmount != 0 ? byAmount : newestFirst(a, b);
        }
        case SortOption::LowestDue: {
            const int byAmount = compareAmounts(a.dueAmount, b.dueAmount);
            return byAmount != 0 ? byAmount : newestFirst(a, b);
        }
        }
        return 0;
    };
    // Stable, so invoices the comparison finds equal keep the order they came in, such as two with
    // the same due date under OldestDue.
    std::stable_sort(kept.begin(), kept.end(), [&](const Invoice &a, const Invoice &b) { return compare(a, b) < 0; });
    return kept;
}

std::optional<DueBadge> dueBadge(const Invoice &invoice, const QDate &today)
{
    const std::optional<QDate> due = parseInvoiceDueDate(invoice.dueDate);
    if (!due)
        return std::nullopt;
    DueBadge badge;
    if (*due == today) {
        badge.kind = DueBadge::Kind::Today;
        badge.text = QStringLiteral("Due Today \u2022 ") + formatCalendarDate(*due);
    } else if (*due < today) {
        badge.kind = DueBadge::Kind::Overdue;
        badge.text = QStringLiteral("Overdue \u2022 ") + formatCalendarDate(*due);
    } else {
        badge.kind = DueBadge::Kind::Later;
        badge.text = QStringLiteral("Due ") + formatCalendarDate(*due);
    }
    return badge;
}

QString formatCalendarDate(const QDate &date)
{
    return DateText::day(date);
}

QString formatDate(const QString &timestamp)
{
    // Settles the empty answer here, whatever DateText would make of a text that cannot be read.
    if (!IstTime::parseToIst(timestamp))
        return {};
    return DateText::instantDay(timestamp);
}

QString timeAgo(const QString &timestamp, const QDateTime &now)
{
    return TimeAgo::since(timestamp, now, TimeAgo::Largest::Years);
}

} // namespace ReceivePaymentRules
