/*
 * Adds the notes column to the columns PartyRecord shares: reading, writing and copying each run
 * the shared step first, then treat notes themselves.
 */
#include "Supplier.h"

#include "models/RowRead.h"

Supplier Supplier::fromMap(const QJsonObject &row)
{
    Supplier s;
    s.readShared(row);
    s.notes = RowRead::text(row, QStringLiteral("notes"));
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
