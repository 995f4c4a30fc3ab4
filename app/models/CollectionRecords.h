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
    QString assignedNote;
    QString assignedAt;                       // UTC ISO-8601
    std::optional<QString> assignedMemberId;  // the member's user id
    QString assignedMemberName;

    static AssignedInvoiceCollection fromMap(const QJsonObject &row);
    bool operator==(const AssignedInvoiceCollection &) const = default;
};

// One member's money collected and not yet handed over.
struct CollectionHandoverSummary {
    QString memberId;
    QString memberName;
    double totalAmount = 0;
    double cashAmount = 0;
    double bankAmount = 0;
    qint64 paymentCount = 0;
    QString latestCollectedAt;

    static CollectionHandoverSummary fromMap(const QJsonObject &row);
    bool operator==(const CollectionHandoverSummary &) const = default;
};

// One invoice within one member's pending collection.
struct CollectionHandoverDetail {
    qint64 invoiceId = 0;
    QString invoiceNumber;
    QString invoiceDate;                      // the invoice's creation instant
    QString customerName;
    QString customerPhone;
    double expectedAmount = 0;                // collected plus remaining
    double collectedAmount = 0;
    double remainingAmount = 0;
    double cashAmount = 0;
    double bankAmount = 0;
    qint64 receiptCount = 0;
    QString latestCollectedAt;
    // The pending receipts behind the figures; the hand-over names exactly these.
    QList<qint64> receiptIds;

    static CollectionHandoverDetail fromMap(const QJsonObject &row);
    bool operator==(const CollectionHandoverDetail &) const = default;
};

// The figures over every unpaid invoice of a view (not only the rows a list shows).
struct UnpaidInvoiceStats {
    double totalDue = 0;
    qint64 unpaidCount = 0;
    qint64 partialCount = 0;

    static UnpaidInvoiceStats fromMap(const QJsonObject &row);
    bool operator==(const UnpaidInvoiceStats &) const = default;
};
