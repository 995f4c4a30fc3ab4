#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

// The reports' figures summed in the application from the active business's own rows: the
// snapshot map and the profit-and-loss map with the keys the summary functions answer. Used where
// those functions cannot answer; each table is read whole (page by page), its three reads at
// once. Without an active business both fail with "No active business selected".
class ReportsTableSums {
public:
    // "cash", "bank" and the tax accounts from "account_balances"; "receivable", "liability" and
    // the two unpaid counts from the open ("unpaid" or "partial") invoices and purchase bills,
    // however old.
    static QCoro::Task<QJsonObject> snapshotMap();
    // The invoices, purchase bills and expenses created from `start` to `end`, both included.
    static QCoro::Task<QJsonObject> profitLossMap(QDateTime start, QDateTime end);
};
