#pragma once

#include "models/PurchaseBill.h"
#include "models/PurchaseBillLine.h"
#include "models/PurchaseBillPayment.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The only way the application reads and writes purchase bills. Reads are of the active
// business only (none without one); each write is one database function, which stores the
// bill with its supplier's details, numbers it, brings its stock in and posts it, or refuses
// and changes nothing.
class PurchaseBillService {
public:
    // Newest first, at most `limit`: the bill number containing `billNumberQuery` (trimmed,
    // any case) when given, created within [startDate, endDate] when given, and before
    // `endBefore` (exclusive: a day's end is the next midnight) when given.
    static QCoro::Task<QList<PurchaseBill>> searchPurchaseBills(int limit, QString billNumberQuery = {},
                                                                std::optional<QDateTime> startDate = std::nullopt,
                                                                std::optional<QDateTime> endDate = std::nullopt,
                                                                std::optional<QDateTime> endBefore = std::nullopt);
    static QCoro::Task<std::optional<PurchaseBill>> getPurchaseBillById(qint64 billId);
    // In id order.
    static QCoro::Task<QList<PurchaseBillLine>> getPurchaseBillLines(qint64 billId);
    // None when the bill does not exist (its lines are then not read).
    static QCoro::Task<std::optional<PurchaseBillBundle>> getPurchaseBillBundle(qint64 billId);
    // Newest first.
    static QCoro::Task<QList<PurchaseBillPayment>> getPurchaseBillPayments(qint64 billId);

    // What create_purchase_bill is sent for the bill and its lines.
    static QJsonObject createParams(const PurchaseBill &bill, const QList<PurchaseBillLine> &lines);
    // The backend's answer: "bill_id", "bill_number", "payment_status", "paid_amount", "due_amount".
    // `attemptId` (SaveAttempt) names the attempt: sent again with it, the answer is the bill the
    // first send stored.
    static QCoro::Task<QJsonObject> createPurchaseBill(PurchaseBill bill, QList<PurchaseBillLine> lines,
                                                       QString attemptId = {});
    static QCoro::Task<QJsonObject> updatePurchaseBill(qint64 billId, PurchaseBill bill, QList<PurchaseBillLine> lines);
    // `mode` is "cash" or "bank"; the answer holds the bill's new status, paid and due amounts.
    static QCoro::Task<QJsonObject> payPurchaseBill(qint64 billId, double amount, QString mode, QString note);
    static QCoro::Task<void> deletePurchaseBill(qint64 billId);
};
