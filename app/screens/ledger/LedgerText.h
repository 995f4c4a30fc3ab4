#pragma once

#include "models/AccountLedger.h"
#include "utils/TimeWindow.h"
#include "widgets/DateRangePicker.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <optional>

// What the ledger screens write: entry labels and badges, signed amounts, times, periods and
// the amounts people type. Pure functions, so the tables behind them are tested directly.
namespace LedgerText {

// The entry source as the label tables know it: the ledger's posting names ("sales_invoice",
// "invoice_payment", "purchase_bill", "purchase_bill_payment") read as "sale", "payment" and
// "purchase"; anything else unchanged.
QString source(const QString &entrySource);
// "Manual Entry", "Sale Entry", "Expense — Rent", "Opening Input Tax Credit", ...
QString entryTypeLabel(const AccountLedgerEntry &entry);
// "Manual", "Sale", "Opening ITC", ...
QString badge(const AccountLedgerEntry &entry);
// The name of the badge's colour in AppColors ("saleEntry", "manualEntry", ...), and the colour.
QString badgeTone(const QString &entrySource);
QColor badgeColor(const QString &entrySource);
QString icon(const QString &entrySource);
// "+ Rs. 500.00" for "in", "- Rs. 500.00" for anything else.
QString signedAmount(const AccountLedgerEntry &entry);
// India time as "05/03/2025  14:07"; a text that does not read as an instant, unchanged.
QString dateTime(const QString &createdAt);

// An amount as a person types one (TypedNumber), rounded to the paisa; none when it does not read as one.
std::optional<double> typedAmount(const QString &text);
// A whole number without decimals ("1500"), anything else with exactly two ("1500.50").
QString editableAmount(double amount);

// The periods of the entry list.
enum class Period { Last24Hours, Last3Days, Last7Days, Last21Days, Last30Days, Last90Days, Custom };
const QList<Period> &periods();
QString periodLabel(Period period);
// The window of `period` as UTC instants ending at `nowUtc`; for Custom, the whole India days of
// `custom` (TimeWindow::indiaDays; none without a range).
std::optional<TimeWindow> window(Period period, const std::optional<DateRange> &custom, const QDateTime &nowUtc);
// The days a custom range may take: from the same day a year before India's today (a day that
// year lacks rolls over: 29 February gives 1 March) to India's today.
DateRange pickableDays(const QDateTime &nowUtc);

} // namespace LedgerText
