#pragma once

#include "models/ItemSnapshot.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// One catalogue item, a row of "items". Stock itself lives in batches on the backend; `stock`
// is the figure the backend keeps in step with them.
struct Item {
    std::optional<qint64> id;
    QString name;
    QString sku;
    QString barcodeValue;
    QString category;
    QString hsnCode;
    double purchasePrice = 0;
    double sellPrice = 0;
    double stock = 0;
    std::optional<qint64> taxRateId;
    QString unitOfMeasure = QStringLiteral("Piece");
    std::optional<QString> imageUrl;
    double lowStockAlert = 0;
    QString notes;
    QString pricingMode = QStringLiteral("inclusive");
    bool isArchived = false;

    // The fields copyWith may change; a member left empty keeps the old value.
    struct Changes {
        std::optional<QString> name, sku, barcodeValue, category, hsnCode;
        std::optional<double> purchasePrice, sellPrice;
        std::optional<std::optional<qint64>> taxRateId;   // outer none: not given
        std::optional<QString> unitOfMeasure, imageUrl;
        std::optional<double> lowStockAlert;
        std::optional<QString> notes, pricingMode;
    };

    // TypeError when a number, id or image address has the wrong kind of value.
    static Item fromMap(const QJsonObject &map);
    // The fourteen keys the item functions take as "p_item"; never "id" or "is_archived".
    QJsonObject toMap() const;
    // A copy with the given stock and changes; an image address cannot be cleared this way.
    Item copyWith(double newStock, const Changes &changes = {}) const;

    // The copies of its item a stored line keeps (id, name, SKU, HSN code, unit): written into the
    // line when it is saved, and read back as a stand-in for an item gone from the catalogue.
    void copyInto(ItemSnapshot &line) const;
    static Item copiedIn(const ItemSnapshot &line);
    // Whether a price under `pricingMode` leaves its tax out ("exclusive", trimmed, in any case);
    // every other mode is inclusive.
    static bool isExclusivePricing(const QString &pricingMode);

    bool operator==(const Item &) const = default;
};
