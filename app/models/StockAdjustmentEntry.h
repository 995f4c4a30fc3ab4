#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// One manual stock movement, a row of "stock_adjustments".
struct StockAdjustmentEntry {
    qint64 id = 0;
    qint64 itemId = 0;
    QString adjustmentType;
    double quantity = 0;
    std::optional<double> unitCost;
    QString reason;    // stored form, e.g. lost_stock
    QString note;
    QString createdAt;

    static StockAdjustmentEntry fromMap(const QJsonObject &map);
    // Exactly "increase"; every other type is a decrease.
    bool isIncrease() const { return adjustmentType == QLatin1String("increase"); }

    // "Lost Stock" -> lost_stock.
    static QString reasonValue(const QString &label);
    // lost_stock -> "Lost Stock"; an empty reason reads "Manual Adjustment".
    static QString reasonLabel(const QString &stored);

    bool operator==(const StockAdjustmentEntry &) const = default;
};
