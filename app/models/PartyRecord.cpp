#include "PartyRecord.h"

#include "models/RowReading.h"

void PartyRecord::readShared(const QJsonObject &row)
{
    id = RowReading::wholeNumber(row, QStringLiteral("id"));
    name = RowReading::text(row, QStringLiteral("name"));
    phone = RowReading::text(row, QStringLiteral("phone"));
    email = RowReading::text(row, QStringLiteral("email"));
    address = RowReading::text(row, QStringLiteral("address"));
    state = RowReading::text(row, QStringLiteral("state"));
    gstNumber = RowReading::text(row, QStringLiteral("gst_number"));
    createdAt = RowReading::text(row, QStringLiteral("created_at"));
    isArchived = RowReading::isTrue(row, QStringLiteral("is_archived"));
}

QJsonObject PartyRecord::sharedMap() const
{
    return QJsonObject{{QStringLiteral("name"), name},   {QStringLiteral("phone"), phone},
                       {QStringLiteral("email"), email}, {QStringLiteral("address"), address},
                       {QStringLiteral("state"), state}, {QStringLiteral("gst_number"), gstNumber},
                       {QStringLiteral("is_archived"), isArchived}};
}
