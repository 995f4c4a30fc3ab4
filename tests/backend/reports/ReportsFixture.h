#pragma once

#include "../purchases/PurchasesClient.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// One shop's books for the report functions, made fresh for each test. Business A holds:
// - March 2025 (India time): a tax invoice at the period's first instant, a bill of supply at
//   its last, one invoice a millisecond before and one a millisecond after; three purchase bills
//   inside (with claimed and blocked tax, one of bills of supply) and one before; four expenses
//   inside, one after.
// - Today (India day): invoices at its midnight and at its last millisecond, one a millisecond
//   before it and one at the next midnight.
// - Items with stock 6, 5, 0, 5.01 and 1; two customers (one archived) and one supplier.
// Business B has an invoice, a bill, an expense, a customer and a supplier in the same times,
// which no report of A may count. `hidden` is a "full_control" member of A whose figures are
// hidden.
class ReportsFixture : public PurchasesFixture {
protected:
    void SetUp() override;

    // A report function called as `userId` with `params`, and A as "p_business_id" unless
    // `naming` is false.
    TestReply call(const QString &userId, const QString &function, const QJsonObject &params = {},
                   bool naming = true) const;
    // A call that must succeed; its answer.
    QJsonObject answer(const QString &userId, const QString &function, const QJsonObject &params = {},
                       bool naming = true) const;
    // The profit and loss of March 2025 in India time, as `userId` sees it.
    QJsonObject march(const QString &userId) const;

    // Moves a row to the given instant (with full rights, its triggers left out).
    static void stamp(const char *table, qint64 id, const QDateTime &at);
    static QDateTime india(const QString &localDateTime);

    QString hidden;
    QDateTime todayStart;               // the current India day's midnight
    qint64 taxInvoice = 0, supplyBill = 0, beforePeriod = 0, afterPeriod = 0;
    qint64 atMidnight = 0, lastOfToday = 0, beforeToday = 0, nextMidnight = 0;
};
