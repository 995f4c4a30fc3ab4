#pragma once

#include "models/ProfitLossReport.h"
#include "models/ReportsSnapshot.h"

#include <QCoroTask>
#include <QDateTime>

// The figures of the Reports section: the balance snapshot as it stands now and the profit and
// loss of a period. Each call reads the backend afresh; cost, profit, stock value and net worth
// read as 0 for a member whose figures are hidden.
//
// Where they come from, the first that answers: for the active business its summary function
// (one call over all its rows); when that fails, the sums of its own rows in the application.
// Without an active business the summary function of the caller's own business answers (and the
// snapshot then fails: stock is valued only inside a business). A failure of the last source
// passes on as it came; there is no partial result.
class ReportsService {
public:
    static inline const QString snapshotFunction = QStringLiteral("get_reports_snapshot");
    static inline const QString profitLossFunction = QStringLiteral("get_profit_loss_report");

    static QCoro::Task<ReportsSnapshot> getSnapshot();
    // The rows created from `start` to `end` (instants), both included.
    static QCoro::Task<ProfitLossReport> getProfitLossReport(QDateTime start, QDateTime end);
};
