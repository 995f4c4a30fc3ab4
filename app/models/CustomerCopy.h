#pragma once

#include "models/RowRead.h"

#include <QJsonObject>
#include <QString>
#include <array>
#include <optional>
#include <utility>

// The customer as an invoice, an order or a quotation keeps it: its id (none for a walk-in) and
// copies of its details taken when the document was written, so later edits of the customer
// never change the document.
struct DocumentCustomer {
    std::optional<qint64> customerId;
    QString customerName;
    QString customerPhone;
    QString customerAddress;
    QString customerState;
    QString customerTaxId;

    bool operator==(const DocumentCustomer &) const = default;
};

// The copied details' columns, read and written alike by every document.
namespace CustomerCopy {

inline constexpr std::array<std::pair<const char *, QString DocumentCustomer::*>, 5> columns{{
    {"customer_name", &DocumentCustomer::customerName},
    {"customer_phone", &DocumentCustomer::customerPhone},
    {"customer_address", &DocumentCustomer::customerAddress},
    {"customer_state", &DocumentCustomer::customerState},
    {"customer_tax_id", &DocumentCustomer::customerTaxId},
}};

inline void read(DocumentCustomer &doc, const QJsonObject &row)
{
    for (const auto &[key, member] : columns)
        doc.*member = RowRead::text(row, QLatin1String(key));
}

inline void write(const DocumentCustomer &doc, QJsonObject &map)
{
    for (const auto &[key, member] : columns)
        map.insert(QLatin1String(key), doc.*member);
}

} // namespace CustomerCopy
