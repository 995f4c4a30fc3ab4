#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

// The balance snapshot summed in the application from the active business's own rows, with the
// keys the snapshot function answers. Used where that function cannot answer; each table is read
// whole (page by page), its three reads at once. Without an active business it fails with "No
// active business selected". The profit and loss has no such copy: "get_profit_loss_report"
// alone computes it.
class ReportsTableSums {
public:
    // "cash", "bank" and the tax accounts from "account_balances"; "receivable", "liability" and
    // the two unpaid counts from the open ("unpaid" or "partial") invoices and purchase bills,
    // however old.
    static QCoro::Task<QJsonObject> snapshotMap();
};
