#pragma once

#include "models/Invoice.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// The receive-payment list's order, filters and texts, apart from the screen so that they are
// tried against fixed dates. "today" is always India's calendar date.
namespace ReceivePaymentRules {

enum class SortOption { NewestFirst, OldestDue, DueToday, Overdue, HighestDue, LowestDue };
// In menu order, with their labels.
QList<SortOption> sortOptions();
QString sortLabel(SortOption option);

// The calendar date of a due date: as written, or the UTC date of a text with a zone; none for
// blanks or a text that is not an ISO-8601 date or date-time.
std::optional<QDate> parseInvoiceDueDate(const std::optional<QString> &dueDate);
// Instants compared, an unreadable text counting as missing and missing sorting first:
// negative, zero or positive.
int compareDate(const QString &x, const QString &y);
// Earlier due date first, invoices without one last (among themselves oldest first).
int compareDueDate(const Invoice &a, const Invoice &b);
bool matchesFilter(const Invoice &invoice, SortOption option, const QDate &today);
// The invoices that pass the option's filter, in its order.
QList<Invoice> sortInvoices(const QList<Invoice> &invoices, SortOption option, const QDate &today);

// The due banner of a card; none without a due date.
struct DueBadge {
    enum class Kind { Today, Overdue, Later };
    Kind kind = Kind::Later;
    QString text;
};
std::optional<DueBadge> dueBadge(const Invoice &invoice, const QDate &today);

// "5 Mar 2025".
QString formatCalendarDate(const QDate &date);
// The India calendar date of an instant's text; "" when it cannot be read.
QString formatDate(const QString &timestamp);
// "12m ago", "3h ago", "4d ago", "2mo ago", "1y ago"; "" for an unreadable text.
QString timeAgo(const QString &timestamp, const QDateTime &now);

} // namespace ReceivePaymentRules
