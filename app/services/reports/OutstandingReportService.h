#pragma once

#include "models/OutstandingReport.h"

#include <QCoroTask>
#include <QString>

// What the business is owed and owes: its open ("unpaid" or "partial") sales invoices and
// purchase bills, the newest of each listed, and their totals over every open document.
// Without an active business the reads go out without a business filter and the row rules
// decide.
class OutstandingReportService {
public:
    static inline const int listLimit = 50;
    static inline const QString summaryFunction = QStringLiteral("get_outstanding_summary");

    // The totals come from the business's summary function, else from every open row's due
    // amount; when both fail the report has no totals. A failed list passes on.
    static QCoro::Task<OutstandingReport> load();
};
