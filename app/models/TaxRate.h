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

    // The tax a stored line froze when it was written (its "*_snapshot" columns), as a template
    // without id, so a reopened document keeps its rates whatever the templates say now.
    template <typename Line>
    static TaxRate frozenIn(const Line &line)
    {
        return {std::nullopt,          line.taxLabelSnapshot, line.taxCategorySnapshot, line.taxTotalRateSnapshot,
                line.cgstRateSnapshot, line.sgstRateSnapshot, line.igstRateSnapshot,    line.vatRateSnapshot};
    }
    // Writes what a line keeps of the rate it is taxed at: "No Tax" as label without a rate or at a
    // total of 0, and no category or rates without a rate.
    template <typename Line>
    static void freezeInto(const std::optional<TaxRate> &rate, Line &line)
    {
        line.taxLabelSnapshot = rate && rate->totalRate > 0 ? rate->name : QStringLiteral("No Tax");
        line.taxCategorySnapshot = rate ? rate->taxCategory : QString();
        line.taxTotalRateSnapshot = rate ? rate->totalRate : 0;
        line.cgstRateSnapshot = rate ? rate->cgstRate : 0;
        line.sgstRateSnapshot = rate ? rate->sgstRate : 0;
        line.igstRateSnapshot = rate ? rate->igstRate : 0;
        line.vatRateSnapshot = rate ? rate->vatRate : 0;
    }
    // The same rate with other GST parts, as one bill splits it.
    TaxRate withParts(double cgst, double sgst, double igst) const
    {
        TaxRate split = *this;
        split.cgstRate = cgst;
        split.sgstRate = sgst;
        split.igstRate = igst;
        return split;
    }
    // The GST parts a line is split by; a template that leaves one at 0 halves the total between
    // CGST and SGST, or takes the whole total as IGST.
    double cgstPart() const { return cgstRate > 0 ? cgstRate : totalRate / 2; }
    double sgstPart() const { return sgstRate > 0 ? sgstRate : totalRate / 2; }
    double igstPart() const { return igstRate > 0 ? igstRate : totalRate; }

    bool operator==(const TaxRate &) const = default;
};
