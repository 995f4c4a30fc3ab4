#include "Supplier.h"

#include "models/RowReading.h"

Supplier Supplier::fromMap(const QJsonObject &row)
{
    Supplier s;
    s.readShared(row);
    s.notes = RowReading::text(row, QStringLiteral("notes"));
    return s;
}

QJsonObject Supplier::toMap() const
{
    QJsonObject map = sharedMap();
    map.insert(QStringLiteral("notes"), notes);
    return map;
}

Supplier Supplier::copyWith(const Changes &changes) const
{
    Supplier s = *this;
    s.applyShared(changes);
    s.notes = changes.notes.value_or(notes);
    return s;
}
