#pragma once

#include "models/RowRead.h"
#include "models/RowWrite.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <array>

// The copies a line keeps of its item, tax template and price, as the line was written (see
// ItemSnapshot and TaxSnapshot), read from and written to its row. A sale's line (invoice,
// quotation) also has sellPriceSnapshot, quantity and lineTotal.
namespace LineSnapshot {

template <typename Line>
struct TextColumn {
    const char *key;
    QString Line::*member;
    const char *fallback;   // none: an empty text

    QString fallbackText() const { return fallback ? QString::fromLatin1(fallback) : QString(); }
};

// The item's name, SKU and HSN code: each line reads them as strictly as its own rows need.
template <typename Line>
constexpr std::array<TextColumn<Line>, 3> itemColumns{{
    {"item_name_snapshot", &Line::itemNameSnapshot, nullptr},
    {"sku_snapshot", &Line::skuSnapshot, nullptr},
    {"hsn_code_snapshot", &Line::hsnCodeSnapshot, nullptr},
}};

template <typename Line>
constexpr std::array<TextColumn<Line>, 4> pricingTextColumns{{
    {"unit_of_measure_snapshot", &Line::unitOfMeasureSnapshot, "Piece"},
    {"tax_label_snapshot", &Line::taxLabelSnapshot, "No Tax"},
    {"tax_category_snapshot", &Line::taxCategorySnapshot, nullptr},
    {"pricing_mode_snapshot", &Line::pricingModeSnapshot, "inclusive"},
}};

template <typename Line>
constexpr std::array<std::pair<const char *, double Line::*>, 5> taxRateColumns{{
    {"tax_total_rate_snapshot", &Line::taxTotalRateSnapshot},
    {"cgst_rate_snapshot", &Line::cgstRateSnapshot},
    {"sgst_rate_snapshot", &Line::sgstRateSnapshot},
    {"igst_rate_snapshot", &Line::igstRateSnapshot},
    {"vat_rate_snapshot", &Line::vatRateSnapshot},
}};

// What a sale's line adds: its price as entered, quantity and total.
template <typename Line>
constexpr std::array<std::pair<const char *, double Line::*>, 3> saleColumns{{
    {"sell_price_snapshot", &Line::sellPriceSnapshot},
    {"quantity", &Line::quantity},
    {"line_total", &Line::lineTotal},
}};

// The unit and the tax template's copies; a missing text reads as its usual default.
template <typename Line>
void readTax(Line &line, const QJsonObject &row)
{
    for (const TextColumn<Line> &column : pricingTextColumns<Line>)
        line.*column.member = RowRead::text(row, QLatin1String(column.key), column.fallbackText());
    for (const auto &[key, member] : taxRateColumns<Line>)
        line.*member = RowRead::number(row, QLatin1String(key));
}

// The unit, tax, price, quantity and total of a sale's line.
template <typename Line>
void readPricing(Line &line, const QJsonObject &row)
{
    readTax(line, row);
    for (const auto &[key, member] : saleColumns<Line>)
        line.*member = RowRead::number(row, QLatin1String(key));
}

// The copies of the item and its tax template; no id is written as null.
template <typename Line>
void writeItemAndTax(const Line &line, QJsonObject &map)
{
    map.insert(QStringLiteral("item_id"), RowWrite::orNull(line.itemId));
    for (const TextColumn<Line> &column : itemColumns<Line>)
        map.insert(QLatin1String(column.key), line.*column.member);
    for (const TextColumn<Line> &column : pricingTextColumns<Line>)
        map.insert(QLatin1String(column.key), line.*column.member);
    for (const auto &[key, member] : taxRateColumns<Line>)
        map.insert(QLatin1String(key), line.*member);
}

// All the copies of a sale's line, from the item's id to the line's total.
template <typename Line>
void write(const Line &line, QJsonObject &map)
{
    writeItemAndTax(line, map);
    for (const auto &[key, member] : saleColumns<Line>)
        map.insert(QLatin1String(key), line.*member);
}

} // namespace LineSnapshot
