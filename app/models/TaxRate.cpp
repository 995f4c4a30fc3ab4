#include "TaxRate.h"

#include "models/RowRead.h"
#include "utils/AppException.h"

namespace {
QString textOf(const QJsonObject &map, const char *key, const QString &fallback)
{
    const QJsonValue value = map.value(QLatin1String(key));
    if (value.isNull() || value.isUndefined())
        return fallback;
    if (!value.isString())
        throw TypeError(QStringLiteral("A tax rate's \"%1\" must be a text").arg(QLatin1String(key)));
    return value.toString();
}
double rateOf(const QJsonObject &map, const char *key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    if (value.isNull() || value.isUndefined())
        return 0;
    if (!value.isDouble())
        throw TypeError(QStringLiteral("A tax rate's \"%1\" must be a number").arg(QLatin1String(key)));
    return value.toDouble();
}
} // namespace

TaxRate TaxRate::fromMap(const QJsonObject &map)
{
    TaxRate rate;
    rate.id = RowRead::optionalInteger(map, QStringLiteral("id"));
    rate.name = textOf(map, "name", QString());
    rate.taxCategory = textOf(map, "tax_category", QStringLiteral("gst"));
    rate.totalRate = rateOf(map, "total_rate");
    rate.cgstRate = rateOf(map, "cgst_rate");
    rate.sgstRate = rateOf(map, "sgst_rate");
    rate.igstRate = rateOf(map, "igst_rate");
    rate.vatRate = rateOf(map, "vat_rate");
    return rate;
}

QJsonObject TaxRate::toMap() const
{
    return QJsonObject{{"name", name},          {"tax_category", taxCategory}, {"total_rate", totalRate},
                       {"cgst_rate", cgstRate}, {"sgst_rate", sgstRate},       {"igst_rate", igstRate},
                       {"vat_rate", vatRate}};
}
