#pragma once

#include "models/RowRead.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <array>

// The copies an invoice or quotation line keeps of its item, tax template and price, as the
// line was written. `Line` has the members itemId, itemNameSnapshot … lineTotal.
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
constexpr std::array<std::pair<const char *, double Line::*>, 8> pricingNumberColumns{{
    {"tax_total_rate_snapshot", &Line::taxTotalRateSnapshot},
    {"cgst_rate_snapshot", &Line::cgstRateSnapshot},
    {"sgst_rate_snapshot", &Line::sgstRateSnapshot},
    {"igst_rate_snapshot", &Line::igstRateSnapshot},
    {"vat_rate_snapshot", &Line::vatRateSnapshot},
    {"sell_price_snapshot", &Line::sellPriceSnapshot},
    {"quantity", &Line::quantity},
    {"line_total", &Line::lineTotal},
}};

// The unit, tax, price, quantity and total; a missing text reads as its usual default.
template <typename Line>
void readPricing(Line &line, const QJsonObject &row)
{
    for (const TextColumn<Line> &column : pricingTextColumns<Line>)
        line.*column.member = RowRead::text(row, QLatin1String(column.key), column.fallbackText());
    for (const auto &[key, member] : pricingNumberColumns<Line>)
        line.*member = RowRead::number(row, QLatin1String(key));
}

// All the copies, from the item's id to the line's total; no id is written as null.
template <typename Line>
void write(const Line &line, QJsonObject &map)
{
    map.insert(QStringLiteral("item_id"), line.itemId ? QJsonValue(*line.itemId) : QJsonValue(QJsonValue::Null));
    for (const TextColumn<Line> &column : itemColumns<Line>)
        map.insert(QLatin1String(column.key), line.*column.member);
    for (const TextColumn<Line> &column : pricingTextColumns<Line>)
        map.insert(QLatin1String(column.key), line.*column.member);
    for (const auto &[key, member] : pricingNumberColumns<Line>)
        map.insert(QLatin1String(key), line.*member);
}

} // namespace LineSnapshot
