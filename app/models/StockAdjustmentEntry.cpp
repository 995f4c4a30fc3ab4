/*
 * Reads stock adjustment rows and translates reasons between the stored form and the label shown.
 * Texts are read leniently, while a quantity or cost of the wrong kind throws.
 */
#include "StockAdjustmentEntry.h"

#include "models/RowRead.h"
#include "utils/AppException.h"

#include <QStringList>

StockAdjustmentEntry StockAdjustmentEntry::fromMap(const QJsonObject &map)
{
    StockAdjustmentEntry entry;
    entry.id = RowRead::truncated(map, QStringLiteral("id"), 0);
    entry.itemId = RowRead::truncated(map, QStringLiteral("item_id"), 0);
    const QJsonValue quantity = map.value("quantity");
    if (quantity.isDouble())
        entry.quantity = quantity.toDouble();
    else if (!quantity.isNull() && !quantity.isUndefined())
        throw TypeError(QStringLiteral("An adjustment's \"quantity\" must be a number"));
    // An absent cost leaves unitCost empty, which stays distinct from a cost of 0; RowRead::number
    // would turn both into 0.
    const QJsonValue cost = map.value("unit_cost");
    if (cost.isDouble())
        entry.unitCost = cost.toDouble();
    else if (!cost.isNull() && !cost.isUndefined())
        throw TypeError(QStringLiteral("An adjustment's \"unit_cost\" must be a number"));
    entry.adjustmentType = RowRead::text(map.value("adjustment_type"));
    entry.reason = RowRead::text(map.value("reason"));
    entry.note = RowRead::text(map.value("note"));
    entry.createdAt = RowRead::text(map.value("created_at"));
    return entry;
}

QString StockAdjustmentEntry::reasonValue(const QString &label)
{
    return label.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
}

// Not a full inverse of reasonValue: an empty reason gets a label that would be stored as
// manual_adjustment.
QString StockAdjustmentEntry::reasonLabel(const QString &stored)
{
    const QString trimmed = stored.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Manual Adjustment");
    QStringList parts = trimmed.split(QLatin1Char('_'));
    // Only first letters change. "lost__stock" splits into a middle part that is empty, which has
    // no first character to raise; the join then leaves two spaces.
    for (QString &part : parts)
        if (!part.isEmpty())
            part[0] = part[0].toUpper();
    return parts.join(QLatin1Char(' '));
}
