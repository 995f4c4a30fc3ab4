#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One open sales invoice or purchase bill of the outstanding report.
struct OutstandingDocument {
    QString number;    // "invoice_number" / "bill_number"
    QString party;     // "customer_name" / "supplier_name_snapshot"
    double dueAmount = 0;
    QString createdAt; // as stored (UTC ISO-8601)

    // Missing texts read as "", a missing due amount as 0; a due amount that is not a number
    // fails with TypeError.
    static OutstandingDocument fromInvoiceMap(const QJsonObject &map);
    static OutstandingDocument fromBillMap(const QJsonObject &map);
    bool operator==(const OutstandingDocument &) const = default;
};

// What every open document adds up to.
struct OutstandingTotals {
    double receivable = 0;
    double payable = 0;
    bool operator==(const OutstandingTotals &) const = default;
};

// The newest open invoices and purchase bills, and the totals over all of them. The totals are
// none when they could not be read: the listed rows are only the newest, so summing them would
// understate what is owed.
struct OutstandingReport {
    QList<OutstandingDocument> invoices;
    QList<OutstandingDocument> bills;
    std::optional<OutstandingTotals> totals;
};
