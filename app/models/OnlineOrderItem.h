#pragma once

#include "models/InvoiceSources.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// A line of a pulled online order: a row of "online_order_items", with the storefront's copies
// of the item's name, SKU, unit, price and the tax that price includes.
struct OnlineOrderItem {
    std::optional<qint64> id;
    qint64 onlineOrderId = 0;
    std::optional<QString> remoteOrderItemId; // its "catalogue_order_items" row
    std::optional<qint64> itemId;
    QString itemNameSnapshot;
    QString skuSnapshot;
    QString unitOfMeasureSnapshot = QStringLiteral("Piece");
    double sellPriceSnapshot = 0;           // what the shopper paid for one unit, tax included
    double taxRateSnapshot = 0;             // the total rate that price holds; 0 when none
    QString taxNoteSnapshot;                // the tax as the storefront named it ("incl. 5% GST")
    double quantity = 0;
    double lineTotal = 0;

    // TypeError without "online_order_id", or when a key has the wrong kind.
    static OnlineOrderItem fromMap(const QJsonObject &row);

    // The line as the invoice editor takes it.
    InvoiceSource::OnlineOrderItem invoiceSource() const;

    bool operator==(const OnlineOrderItem &) const = default;
};
