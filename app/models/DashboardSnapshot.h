#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// One of the newest sales invoices the dashboard lists.
struct DashboardRecentBill {
    qint64 id = 0;
    QString invoiceNumber;
    QString customerName;
    QString createdAt;      // UTC ISO-8601, as stored
    double grandTotal = 0;
    QString paymentStatus;  // "paid", "partial", "unpaid" or whatever was stored

    // Missing keys read as 0 or ""; TypeError when "id" or "grand_total" holds anything but a
    // number.
    static DashboardRecentBill fromMap(const QJsonObject &map);
    bool operator==(const DashboardRecentBill &) const = default;
};

// Every figure of the owner's dashboard, read in one load.
struct DashboardSnapshot {
    int totalItems = 0;
    int lowStockItems = 0;
    int dueToday = 0;
    int overdue = 0;
    double todaySales = 0;
    double todayProfit = 0;   // 0 while figures are hidden
    int totalCustomers = 0;
    int totalSuppliers = 0;
    double receivable = 0;
    double liability = 0;
    double netWorth = 0;
    QList<DashboardRecentBill> recentBills;

    // A dashboard summary: the counts, "today_sales", "today_profit" (not read while
    // `hideSensitiveData`), "recent_bills", and where the backend adds them "due_today",
    // "overdue", "receivable", "liability" and "net_worth". A missing key reads as 0 (an empty
    // list); a count or amount that is no number, a "recent_bills" that is no list, or a bill
    // that fails its own reading fails with TypeError.
    static DashboardSnapshot fromMap(const QJsonObject &map, bool hideSensitiveData);
    bool operator==(const DashboardSnapshot &) const = default;
};
