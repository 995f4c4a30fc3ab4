#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "models/PurchaseBill.h"
#include "models/PurchaseBillLine.h"

// A payment made to the supplier of a bill, a row of "purchase_bill_payments".
struct PurchaseBillPayment {
    QString createdAt;
    double amount = 0;
    QString paymentMode = QStringLiteral("cash");   // "cash" or "bank"
    QString note;

    static PurchaseBillPayment fromMap(const QJsonObject &map);

    bool operator==(const PurchaseBillPayment &) const = default;
};

// A bill with its lines in id order.
struct PurchaseBillBundle {
    PurchaseBill bill;
    QList<PurchaseBillLine> lines;

    bool operator==(const PurchaseBillBundle &) const = default;
};
