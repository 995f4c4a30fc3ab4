/*
 * Adds the credit days, the one column a customer has of its own, to the reading, writing and
 * copying that PartyRecord does for the shared ones.
 */
#include "Customer.h"

#include "models/RowRead.h"

Customer Customer::fromMap(const QJsonObject &row)
{
    Customer c;
    c.readShared(row);
    c.creditDueDays = RowRead::optionalTruncated<int>(row, QStringLiteral("credit_due_days"));
    return c;
}

QJsonObject Customer::toMap() const
{
    QJsonObject map = sharedMap();
    map.insert(QStringLiteral("credit_due_days"), creditDueDays ? QJsonValue(*creditDueDays) : QJsonValue());
    return map;
}

Customer Customer::copyWith(const Changes &changes) const
{
    Customer c = *this;
    c.applyShared(changes);
    // Tests the outer optional only: an empty inner one is still assigned, so 30 days can become
    // none.
    if (changes.creditDueDays)
        c.creditDueDays = *changes.creditDueDays;
    return c;
}
