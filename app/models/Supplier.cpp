#include "Supplier.h"

#include "models/RowReading.h"

Supplier Supplier::fromMap(const QJsonObject &row)
{
    Supplier s;
    s.id = RowReading::wholeNumber(row, QStringLiteral("id"));
    s.name = RowReading::text(row, QStringLiteral("name"));
    s.phone = RowReading::text(row, QStringLiteral("phone"));
    s.email = RowReading::text(row, QStringLiteral("email"));
    s.address = RowReading::text(row, QStringLiteral("address"));
    s.state = RowReading::text(row, QStringLiteral("state"));
    s.gstNumber = RowReading::text(row, QStringLiteral("gst_number"));
    s.notes = RowReading::text(row, QStringLiteral("notes"));
    s.createdAt = RowReading::text(row, QStringLiteral("created_at"));
    s.isArchived = RowReading::isTrue(row, QStringLiteral("is_archived"));
    return s;
}

QJsonObject Supplier::toMap() const
{
    return QJsonObject{{QStringLiteral("name"), name},     {QStringLiteral("phone"), phone},
                       {QStringLiteral("email"), email},   {QStringLiteral("address"), address},
                       {QStringLiteral("state"), state},   {QStringLiteral("gst_number"), gstNumber},
                       {QStringLiteral("notes"), notes},   {QStringLiteral("is_archived"), isArchived}};
}

Supplier Supplier::copyWith(const Changes &changes) const
{
    Supplier s = *this;
    s.name = changes.name.value_or(name);
    s.phone = changes.phone.value_or(phone);
    s.email = changes.email.value_or(email);
    s.address = changes.address.value_or(address);
    s.state = changes.state.value_or(state);
    s.gstNumber = changes.gstNumber.value_or(gstNumber);
    s.notes = changes.notes.value_or(notes);
    return s;
}
