#pragma once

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
struct Invoice {
    std::optional<qint64> id;               // none until saved
    QString invoiceNumber;
    QString created_at;                      // UTC ISO-8601
    QString customer_name;
    QString customer_phone;
    QString customer_address;
    QString customer_state;
    QString customer_tax_id;
    std::optional<QString> due_date;        // "yyyy-MM-dd"; none without a due date
    QString payment_mode = QStringLiteral("cash");
    QString invoice_type = QStringLiteral("gst_invoice");
    QString paymentStatus = QStringLiteral("paid");
    double paidAmount = 0;
    double dueAmount = 0;
    double subtotal = 0;
    double tax_amount = 0;
    double grand_total = 0;
    double total_cost = 0;
    double total_profit = 0;
    std::optional<qint64> customer_id;      // none for a walk-in customer
    QString created_by_name;
    std::optional<QString> created_by_user_id;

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
