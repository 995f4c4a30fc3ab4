/*
 * Reads and writes the columns that customers and suppliers have in common, for the derived
 * records to call from their own mapping.
 */
#include "PartyRecord.h"

#include "models/RowRead.h"

void PartyRecord::readShared(const QJsonObject &row)
{
    // Fills the members in place, so a wrong id throws before any other member has changed.
    id = RowRead::optionalInteger(row, QStringLiteral("id"));
    name = RowRead::text(row, QStringLiteral("name"));
    phone = RowRead::text(row, QStringLiteral("phone"));
    email = RowRead::text(row, QStringLiteral("email"));
    address = RowRead::text(row, QStringLiteral("address"));
    state = RowRead::text(row, QStringLiteral("state"));
    gstNumber = RowRead::text(row, QStringLiteral("gst_number"));
    createdAt = RowRead::text(row, QStringLiteral("created_at"));
    isArchived = RowRead::isTrue(row, QStringLiteral("is_archived"));
}

// Returns a fresh object to which a derived record can add its own columns.
QJsonObject PartyRecord::sharedMap() const
{
    return QJsonObject{{QStringLiteral("name"), name},   {QStringLiteral("phone"), phone},
                       {QStringLiteral("email"), email}, {QStringLiteral("address"), address},
                       {QStringLiteral("state"), state}, {QStringLiteral("gst_number"), gstNumber},
                       {QStringLiteral("is_archived"), isArchived}};
}
