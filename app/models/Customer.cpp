#include "Customer.h"

#include "models/RowReading.h"

Customer Customer::fromMap(const QJsonObject &row)
{
    Customer c;
    c.id = RowReading::wholeNumber(row, QStringLiteral("id"));
    c.name = RowReading::text(row, QStringLiteral("name"));
    c.phone = RowReading::text(row, QStringLiteral("phone"));
    c.email = RowReading::text(row, QStringLiteral("email"));
    c.address = RowReading::text(row, QStringLiteral("address"));
    c.state = RowReading::text(row, QStringLiteral("state"));
    c.gstNumber = RowReading::text(row, QStringLiteral("gst_number"));
    c.creditDueDays = RowReading::truncatedNumber(row, QStringLiteral("credit_due_days"));
    c.createdAt = RowReading::text(row, QStringLiteral("created_at"));
    c.isArchived = RowReading::isTrue(row, QStringLiteral("is_archived"));
    return c;
}

QJsonObject Customer::toMap() const
{
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("phone"), phone},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("address"), address},
                       {QStringLiteral("state"), state},
                       {QStringLiteral("gst_number"), gstNumber},
                       {QStringLiteral("credit_due_days"), creditDueDays ? QJsonValue(*creditDueDays) : QJsonValue()},
                       {QStringLiteral("is_archived"), isArchived}};
}

Customer Customer::copyWith(const Changes &changes) const
{
    Customer c = *this;
    c.name = changes.name.value_or(name);
    c.phone = changes.phone.value_or(phone);
    c.email = changes.email.value_or(email);
    c.address = changes.address.value_or(address);
    c.state = changes.state.value_or(state);
    c.gstNumber = changes.gstNumber.value_or(gstNumber);
    if (changes.creditDueDays)
        c.creditDueDays = *changes.creditDueDays;
    return c;
}
