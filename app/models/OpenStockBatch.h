#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// A stock batch that still holds stock (a row of "stock_batches" with remaining quantity > 0).
struct OpenStockBatch {
    qint64 id = 0;
    qint64 itemId = 0;
    std::optional<qint64> purchaseBillId;   // none: a manual or adjustment batch
    QString purchaseBillNumber;
    double purchasePrice = 0;
    double originalQuantity = 0;
    double remainingQuantity = 0;
    QString createdAt;

    static OpenStockBatch fromMap(const QJsonObject &map);
    // The bill's "bill_number", flat or in an embedded "purchase_bills" object; "" without one.
    static QString _purchaseBillNumberFromMap(const QJsonObject &map);

    bool operator==(const OpenStockBatch &) const = default;
};
