#pragma once

#include "models/ProfitLossReport.h"
#include "models/ReportsSnapshot.h"

class QWidget;

// The parts of the reports page, each drawn from the figures it shows.
namespace ReportsSections {

// "Net Worth" and what it adds up.
QWidget *netWorth(QWidget *parent, const ReportsSnapshot &snapshot);
// "Profit & Loss": the result of the period, then its rows; the GST split with the tax switch on.
QWidget *profitLoss(QWidget *parent, const ProfitLossReport &report, bool taxEnabled);
// "Expense Breakdown": one card per category; none without categories.
QWidget *expenseBreakdown(QWidget *parent, const ProfitLossReport &report);
// "Period Stats": invoices, purchases, average invoice and expenses.
QWidget *periodStats(QWidget *parent, const ProfitLossReport &report);
// "Business Snapshot": the balances as they stand now; stock value "Hidden" from a member whose
// figures are hidden; the tax accounts with the tax switch on.
QWidget *businessSnapshot(QWidget *parent, const ReportsSnapshot &snapshot, bool taxEnabled, bool figuresHidden);
// "Revenue Allocation": how the revenue splits into cost, expenses and profit; none without
// revenue.
QWidget *revenueAllocation(QWidget *parent, const ProfitLossReport &report);
// "GST Summary": the period's tax figures.
QWidget *gstSummary(QWidget *parent, const ProfitLossReport &report);
// "Detailed Reports": tiles opening the sales, stock and outstanding reports on top.
QWidget *detailedReports(QWidget *parent);

} // namespace ReportsSections
