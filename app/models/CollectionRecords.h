#pragma once

#include "models/Invoice.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// An unpaid invoice assigned to a member for collection: the invoice's own columns and the
// assignment's, read from one row.
struct AssignedInvoiceCollection {
    Invoice invoice;
    QString assigned_note;
    QString assigned_at;                       // UTC ISO-8601
    std::optional<QString> assigned_member_id;  // the member's user id
    QString assigned_member_name;

    static AssignedInvoiceCollection fromMap(const QJsonObject &row);
    bool operator==(const AssignedInvoiceCollection &) const = default;
};

// One member's money collected and not yet handed over.
struct CollectionHandoverSummary {
    QString member_id;
    QString member_name;
    double total_amount = 0;
    double cash_amount = 0;
    double bank_amount = 0;
    qint64 payment_count = 0;
    QString latest_collected_at;

    static CollectionHandoverSummary fromMap(const QJsonObject &row);
    bool operator==(const CollectionHandoverSummary &) const = default;
};

// One invoice within one member's pending collection.
struct CollectionHandoverDetail {
    qint64 invoice_id = 0;
    QString invoice_number;
    QString invoice_date;                      // the invoice's creation instant
    QString customer_name;
    QString customer_phone;
    double expected_amount = 0;                // collected plus remaining
    double collected_amount = 0;
    double remaining_amount = 0;
    double cash_amount = 0;
    double bank_amount = 0;
    qint64 receipt_count = 0;
    QString latest_collected_at;
    // The pending receipts behind the figures; the hand-over names exactly these.
    QList<qint64> receipt_ids;

    static CollectionHandoverDetail fromMap(const QJsonObject &row);
    bool operator==(const CollectionHandoverDetail &) const = default;
};

// The figures over every unpaid invoice of a view (not only the rows a list shows).
struct UnpaidInvoiceStats {
    double total_due = 0;
    qint64 unpaid_count = 0;
    qint64 partial_count = 0;

    static UnpaidInvoiceStats fromMap(const QJsonObject &row);
    bool operator==(const UnpaidInvoiceStats &) const = default;
};
