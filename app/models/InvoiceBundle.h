#pragma once

#include "models/Invoice.h"
#include "models/InvoiceLine.h"
#include "models/InvoicePayment.h"

#include <QJsonValue>
#include <QList>
#include <optional>

// An invoice with its lines, in the order the backend keeps them.
struct InvoiceBundle {
    Invoice invoice;
    QList<InvoiceLine> lines;

    bool operator==(const InvoiceBundle &) const = default;
};

// An invoice with its lines and the payments received against it (newest first).
struct InvoicePaymentBundle {
    Invoice invoice;
    QList<InvoiceLine> lines;
    QList<InvoicePayment> payments;

    // From a function's answer {"invoice", "lines", "payments"}: none when the answer is null or
    // its "invoice" is no map; "lines" or "payments" that are no list give none of them. A row
    // the readers refuse fails the whole read.
    static std::optional<InvoicePaymentBundle> fromAnswer(const QJsonValue &answer);

    bool operator==(const InvoicePaymentBundle &) const = default;
};
