#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// An item as the storefront shows it: a row of "catalogue_items", read back for the preview.
struct RemoteCatalogueItem {
    QString id;
    QString businessId;
    std::optional<qint64> localItemId;
    QString itemName;
    QString sku;
    QString category;
    QString hsnCode;
    double sellPrice = 0;     // what the shopper pays for one unit, tax included
    double taxRate = 0;       // the total rate that price holds; 0 when none
    QString taxNote;          // the tax in words ("incl. 5% GST"); empty when none
    double stockValue = 0;
    QString unitOfMeasure = QStringLiteral("Piece");
    bool inStock = false;     // only the boolean true
    bool isPublished = false; // only the boolean true
    std::optional<QString> imageUrl;

    // TypeError when a number or the image address has the wrong kind.
    static RemoteCatalogueItem fromMap(const QJsonObject &row);

    bool operator==(const RemoteCatalogueItem &) const = default;
};
