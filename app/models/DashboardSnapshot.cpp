/*
 * Reads the dashboard's answer into one snapshot: counts through count(), amounts through
 * number(), then the recent bills one by one. A refused figure or bill throws out of fromMap, so a
 * partly filled snapshot is never returned.
 */
#include "DashboardSnapshot.h"

#include "models/RowRead.h"

#include <QJsonArray>

using namespace RowRead;

namespace {

// Narrows the 64-bit reading to int, the type of the snapshot's counts; an absent key gives 0.
int count(const QJsonObject &map, const QString &key)
{
    return int(truncated(map, key, 0));
}

} // namespace

DashboardRecentBill DashboardRecentBill::fromMap(const QJsonObject &map)
{
    DashboardRecentBill bill;
    bill.id = truncated(map, QStringLiteral("id"), 0);
    bill.invoiceNumber = text(map, QStringLiteral("invoice_number"));
    bill.customerName = text(map, QStringLiteral("customer_name"));
    bill.createdAt = text(map, QStringLiteral("created_at"));
    bill.grandTotal = number(map, QStringLiteral("grand_total"));
    bill.paymentStatus = text(map, QStringLiteral("payment_status"));
    return bill;
}

DashboardSnapshot DashboardSnapshot::fromMap(const QJsonObject &map, bool hideSensitiveData)
{
    DashboardSnapshot snapshot;
    snapshot.totalItems = count(map, QStringLiteral("total_items"));
    snapshot.lowStockItems = count(map, QStringLiteral("low_stock_items"));
    snapshot.dueToday = count(map, QStringLiteral("due_today"));
    snapshot.overdue = count(map, QStringLiteral("overdue"));
    snapshot.todaySales = number(map, QStringLiteral("today_sales"));
    // While hidden, the key is not looked at: todayProfit keeps its 0, and a profit of the wrong
    // kind cannot fail the load. No other figure depends on the flag.
    if (!hideSensitiveData)
        snapshot.todayProfit = number(map, QStringLiteral("today_profit"));
    snapshot.totalCustomers = count(map, QStringLiteral("total_customers"));
    snapshot.totalSuppliers = count(map, QStringLiteral("total_suppliers"));
    snapshot.receivable = number(map, QStringLiteral("receivable"));
    snapshot.liability = number(map, QStringLiteral("liability"));
    snapshot.netWorth = number(map, QStringLiteral("net_worth"));

    const QJsonValue bills = map.value(QStringLiteral("recent_bills"));
    // An absent or null list passes, and toArray() then yields an empty array. Without this check
    // a string or an object would pass the same way and look like a business with no bills.
    if (!bills.isNull() && !bills.isUndefined() && !bills.isArray())
        refuse(QStringLiteral("recent_bills"), "a list");
    for (const QJsonValue &bill : bills.toArray()) {
        // toObject() turns a non-object into an empty map, which would read as a bill of zeros and
        // blanks, so such an entry is refused first.
        if (!bill.isObject())
            refuse(QStringLiteral("recent_bills"), "a list of objects");
        snapshot.recentBills.append(DashboardRecentBill::fromMap(bill.toObject()));
    }
    return snapshot;
}
