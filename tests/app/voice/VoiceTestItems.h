#pragma once

#include "models/Item.h"

// A catalogue item as the voice views show it: name, SKU and unit.
inline Item itemOf(const QString &name, const QString &sku, const QString &unit)
{
    Item item;
    item.name = name;
    item.sku = sku;
    item.unitOfMeasure = unit;
    return item;
}
