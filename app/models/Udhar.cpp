/*
 * Reads loans and their movements from JSON rows through the RowRead helpers, with fallbacks for
 * status, type and account. Totals and balance are taken from the row and not recomputed here.
 */
#include "Udhar.h"

#include "models/RowRead.h"

UdharEntry UdharEntry::fromMap(const QJsonObject &map)
{
    using namespace RowRead;
    UdharEntry entry;
    entry.id = RowRead::optionalInteger(map, QStringLiteral("id"));
    entry.personName = text(map, QStringLiteral("person_name"));
    entry.totalGiven = number(map, QStringLiteral("total_given"));
    entry.totalReceived = number(map, QStringLiteral("total_received"));
    entry.balance = number(map, QStringLiteral("balance"));
    entry.status = text(map, QStringLiteral("status"), UdharStatus::open);
    entry.entryType = text(map, QStringLiteral("entry_type"), UdharEntryType::given);
    return entry;
}

UdharTransaction UdharTransaction::fromMap(const QJsonObject &map)
{
    using namespace RowRead;
    const QJsonValue loan = map.value(QStringLiteral("udhar_entry_id"));
    // A missing key gives an undefined value, which is not a double, so it throws here too. The
    // loan id is checked but not stored.
    if (!loan.isDouble())
        throw TypeError(QStringLiteral("\"udhar_entry_id\" must be a number"));
    // The struct keeps no id, so the result is dropped; the call is there for its check.
    RowRead::optionalInteger(map, QStringLiteral("id"));
    UdharTransaction movement;
    movement.type = text(map, QStringLiteral("type"), UdharEntryType::given);
    movement.amount = number(map, QStringLiteral("amount"));
    movement.sourceAccount = text(map, QStringLiteral("source_account"), QStringLiteral("cash"));
    movement.note = text(map, QStringLiteral("note"));
    movement.createdAt = text(map, QStringLiteral("created_at"));
    return movement;
}
