#pragma once

#include <QJsonObject>
#include <QString>

// One payment received against an invoice.
struct InvoicePayment {
    QString createdAt;                     // UTC ISO-8601
    double amount = 0;
    QString paymentMode = QStringLiteral("cash");   // the account it went into: "cash" or "bank"
    QString note;
    QString collectedByName;

    // TypeError when "id" is not an integer, "invoice_id" is missing or no number, or the
    // amount is no number.
    static InvoicePayment fromMap(const QJsonObject &row);

    bool operator==(const InvoicePayment &) const = default;
};
