/*
 * Unpacks a function's answer into an invoice with its lines and payments, handing each row to its
 * own type's fromMap.
 */
#include "InvoiceBundle.h"

#include "utils/AppException.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {
// Keeps the rows in the order sent. One bad row throws and so discards the whole list.
template <typename Record>
QList<Record> recordsOf(const QJsonValue &list)
{
    QList<Record> records;
    if (!list.isArray())
        return records;
    for (const QJsonValue &row : list.toArray()) {
        if (!row.isObject())
            throw TypeError(QStringLiteral("Every row of an invoice bundle must be a map"));
        records.append(Record::fromMap(row.toObject()));
    }
    return records;
}
} // namespace

std::optional<InvoicePaymentBundle> InvoicePaymentBundle::fromAnswer(const QJsonValue &answer)
{
    // Can run before the check below because toObject() on a non-object gives an empty object,
    // leaving invoice undefined.
    const QJsonValue invoice = answer.toObject().value(QStringLiteral("invoice"));
    if (!answer.isObject() || !invoice.isObject())
        return std::nullopt;
    const QJsonObject map = answer.toObject();
    return InvoicePaymentBundle{Invoice::fromMap(invoice.toObject()),
                                recordsOf<InvoiceLine>(map.value(QStringLiteral("lines"))),
                                recordsOf<InvoicePayment>(map.value(QStringLiteral("payments")))};
}
