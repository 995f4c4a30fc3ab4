#pragma once

#include "models/Invoice.h"
#include "models/PurchaseBill.h"
#include "utils/TimeWindow.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// The billing list's windows, type filter and card texts, apart from the screen so that they are
// tried against a fixed clock.
namespace BillingRules {

enum class DateFilter { last24Hours, last7Days, last30Days, last90Days, custom };
enum class TypeFilter { all, gstOnly, nonGstOnly };
QList<DateFilter> dateFilters();
QString dateFilterLabel(DateFilter filter);
QList<TypeFilter> typeFilters();
QString typeFilterLabel(TypeFilter filter);

using Window = TimeWindow;
// Rolling windows end at `nowUtc`; a custom range takes its whole India days
// (TimeWindow::indiaDays). None for a custom filter without a range.
std::optional<Window> resolvedWindow(DateFilter filter, const QDateTime &nowUtc,
                                     const std::optional<std::pair<QDate, QDate>> &customRange);

bool keeps(TypeFilter filter, const Invoice &invoice);
bool keeps(TypeFilter filter, const PurchaseBill &bill);

// "05/01/2025  14:07" in India time; unreadable text as stored.
QString formatDateTime(const QString &instant);
// "31/01/2025" as written; unreadable text as stored.
QString formatDueDate(const QString &date);
// "Due Today", "Overdue", "Due 31/01/2025"; none for an invoice with nothing pending.
std::optional<QString> dueDateBadge(const Invoice &invoice, const QDate &todayInIndia);
// Texts that are not blank, joined with "  •  ".
QString metaLine(const QStringList &parts);

} // namespace BillingRules
