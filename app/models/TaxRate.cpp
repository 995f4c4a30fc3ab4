/*
 * Converts tax templates between JSON rows and structs. Every reader used here refuses a wrong
 * kind, so a rate sent as the text "18" throws instead of counting as 0.
 */
#include "TaxRate.h"

#include "models/RowRead.h"
#include "utils/AppException.h"

TaxRate TaxRate::fromMap(const QJsonObject &map)
{
    TaxRate rate;
    rate.id = RowRead::optionalInteger(map, QStringLiteral("id"));
    rate.name = RowRead::strictText(map, QStringLiteral("name"));
    // Only a missing or null category becomes "gst"; an empty text stays empty.
    rate.taxCategory = RowRead::strictText(map, QStringLiteral("tax_category"), QStringLiteral("gst"));
    // The rates are taken as they come, without checking that the parts add up to the total.
    rate.totalRate = RowRead::number(map, QStringLiteral("total_rate"));
    rate.cgstRate = RowRead::number(map, QStringLiteral("cgst_rate"));
    rate.sgstRate = RowRead::number(map, QStringLiteral("sgst_rate"));
    rate.igstRate = RowRead::number(map, QStringLiteral("igst_rate"));
    rate.vatRate = RowRead::number(map, QStringLiteral("vat_rate"));
    return rate;
}

QJsonObject TaxRate::toMap() const
{
    return QJsonObject{{"name", name},          {"tax_category", taxCategory}, {"total_rate", totalRate},
                       {"cgst_rate", cgstRate}, {"sgst_rate", sgstRate},       {"igst_rate", igstRate},
                       {"vat_rate", vatRate}};
}
