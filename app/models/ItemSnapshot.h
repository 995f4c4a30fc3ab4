#pragma once

#include <QString>
#include <optional>

// What a document's line keeps of its item, copied when the line was written, so a later edit of
// the item never changes the line.
struct ItemSnapshot {
    std::optional<qint64> itemId;
    QString itemNameSnapshot;
    QString skuSnapshot;
    QString hsnCodeSnapshot;
    QString unitOfMeasureSnapshot = QStringLiteral("Piece");

    bool operator==(const ItemSnapshot &) const = default;
};

// What a stored line keeps of its item's tax template and pricing mode. Rates are percentages.
struct TaxSnapshot {
    QString taxLabelSnapshot = QStringLiteral("No Tax");
    QString taxCategorySnapshot;            // "gst", "vat" or "" untaxed
    double taxTotalRateSnapshot = 0;
    double cgstRateSnapshot = 0;
    double sgstRateSnapshot = 0;
    double igstRateSnapshot = 0;
    double vatRateSnapshot = 0;
    QString pricingModeSnapshot = QStringLiteral("inclusive");

    bool operator==(const TaxSnapshot &) const = default;
};
