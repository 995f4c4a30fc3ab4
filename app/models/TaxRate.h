#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// A tax template: a GST rate split into central, state and integrated parts, or a VAT rate.
// Rates are percentages.
struct TaxRate {
    std::optional<qint64> id;
    QString name;
    QString taxCategory = QStringLiteral("gst");
    double totalRate = 0;
    double cgstRate = 0;
    double sgstRate = 0;
    double igstRate = 0;
    double vatRate = 0;

    // TypeError when a value has the wrong kind (a text rate, a fractional id, a number as name).
    static TaxRate fromMap(const QJsonObject &map);
    // The seven columns without "id".
    QJsonObject toMap() const;

    bool operator==(const TaxRate &) const = default;
};
