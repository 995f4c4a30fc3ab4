#pragma once

#include "models/RowRead.h"

#include <QJsonObject>
#include <QString>
#include <array>
#include <utility>

// The customer's name, phone, address, state and tax id as an order or a quotation keeps them,
// copied when it was written. `Doc` has the members customerName … customerTaxId.
namespace CustomerCopy {

template <typename Doc>
constexpr std::array<std::pair<const char *, QString Doc::*>, 5> columns{{
    {"customer_name", &Doc::customerName},
    {"customer_phone", &Doc::customerPhone},
    {"customer_address", &Doc::customerAddress},
    {"customer_state", &Doc::customerState},
    {"customer_tax_id", &Doc::customerTaxId},
}};

template <typename Doc>
void read(Doc &doc, const QJsonObject &row)
{
    for (const auto &[key, member] : columns<Doc>)
        doc.*member = RowRead::text(row, QLatin1String(key));
}

template <typename Doc>
void write(const Doc &doc, QJsonObject &map)
{
    for (const auto &[key, member] : columns<Doc>)
        map.insert(QLatin1String(key), doc.*member);
}

} // namespace CustomerCopy
