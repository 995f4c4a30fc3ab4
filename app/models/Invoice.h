#pragma once

#include "models/CustomerCopy.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// The fields Invoice::copyWith may change; a member left empty keeps the old value.
struct InvoiceChanges {
    std::optional<qint64> id = {};
    std::optional<QString> invoiceNumber = {};
    std::optional<QString> paymentStatus = {};
    std::optional<double> paidAmount = {};
    std::optional<double> dueAmount = {};
};

// One sales invoice, a row of "invoices" or the invoice map of a function's answer. Number,
// times, status, paid and due amounts, cost and profit are the backend's: the app reads them,
// never sends them.
struct Invoice : DocumentCustomer {
    std::optional<qint64> id;               // none until saved
    QString invoiceNumber;
    QString createdAt;                      // UTC ISO-8601
    std::optional<QString> dueDate;        // "yyyy-MM-dd"; none without a due date
    QString paymentMode = QStringLiteral("cash");
    QString invoiceType = QStringLiteral("gst_invoice");
    QString paymentStatus = QStringLiteral("paid");
    double paidAmount = 0;
    double dueAmount = 0;
    double subtotal = 0;
    double taxAmount = 0;
    double grandTotal = 0;
    double totalCost = 0;
    double totalProfit = 0;
    QString createdByName;
    std::optional<QString> createdByUserId;

    using Changes = InvoiceChanges;

    // TypeError when an id is not an integer or an amount not a number.
    static Invoice fromMap(const QJsonObject &row);
    Invoice copyWith(const Changes &changes = {}) const;

    // "p_invoice" of create_invoice and update_invoice: the twelve header keys, none as null,
    // and the two initial keys only when given (create only).
    QJsonObject toRequestMap(std::optional<double> initialPaidAmount = std::nullopt,
                             std::optional<QString> initialPaymentMode = std::nullopt) const;

    bool operator==(const Invoice &) const = default;
};
