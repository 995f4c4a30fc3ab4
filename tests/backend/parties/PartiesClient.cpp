/*
 * Sends the backend tests' party requests over REST as one user within one business, and writes
 * their supporting rows straight into the database. Party inserts and RPC calls put the client's
 * business into the JSON body, and deletes put it into the filter; all of them go through rest(),
 * which signs the request with the user's token. The fixtures use the admin connection instead, so
 * tests can set up documents and bulk rows without a user's rights. User and business are fixed at
 * construction, so acting as someone else takes another client.
 */
#include "PartiesClient.h"

#include "TestBackend.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

PartiesClient::PartiesClient(QString userId, QString businessId)
    : m_user(std::move(userId)), m_business(std::move(businessId))
{
}

// The path is appended as given, so callers supply a query that is ready for a URL. Only an object
// or an array becomes a body; the default null value sends none, while an empty object still sends
// "{}".
TestReply PartiesClient::rest(const QByteArray &method, const QString &pathAndQuery, const QJsonValue &body) const
{
    TestHttp http(TestBackend::tokenFor(m_user));
    // "return=representation" makes writes answer with the affected rows. addOk() reads the new id
    // from them, and tests count them to see whether a PATCH changed anything.
    http.header("Content-Type", "application/json").header("Prefer", "return=representation");
    QByteArray bytes;
    if (body.isObject())
        bytes = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        bytes = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    return http.request(method, "/rest/v1/" + pathAndQuery, bytes);
}

TestReply PartiesClient::rpc(const QString &function, QJsonObject params) const
{
    // A null QString goes out as JSON null, which is how a test asks with no business selected.
    // The insert replaces a "p_business_id" already in the params.
    params.insert("p_business_id", m_business.isNull() ? QJsonValue() : QJsonValue(m_business));
    return rest("POST", "rpc/" + function, params);
}

TestReply PartiesClient::add(const QString &table, const QJsonObject &row) const
{
    QJsonObject full = row;
    // Set after the copy, so the client's business wins over a "business_id" in the row.
    full.insert("business_id", m_business);
    return rest("POST", table + "?select=*", full);
}

qint64 PartiesClient::addOk(const QString &table, const QJsonObject &row) const
{
    const TestReply reply = add(table, row);
    // The expectation does not stop the test. After a refusal the reply holds no array, so the id
    // returned is 0.
    EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
    return reply.json().array().first().toObject().value("id").toInteger();
}

TestReply PartiesClient::remove(const QString &table, qint64 id) const
{
    // Both filters must match, so an id from another business deletes nothing.
    return rest("DELETE", QStringLiteral("%1?id=eq.%2&business_id=eq.%3").arg(table).arg(id).arg(m_business));
}

namespace PartyFixtures {

void bulkParties(const QString &table, const QString &businessId, const QString &prefix, int count, int archived)
{
    // Keep count within 999 and archived within 99: lpad cuts longer numbers, so 1000 would become
    // "100" and repeat a name. A count of 0 makes an empty series and adds no rows.
    auto db = TestBackend::admin();
    // Names sort in the order they were made; phone, e-mail and GST number carry the number too.
    const QByteArray sql = "INSERT INTO public." + table.toUtf8() +
                           " (business_id, name, phone, email, gst_number, address, is_archived)"
                           " SELECT $1::uuid, $2 || ' ' || lpad(n::text, 3, '0'), '98' || lpad(n::text, 8, '0'),"
                           " 'p' || n || '@example.test', 'GST' || n, 'Street ' || n, false"
                           " FROM generate_series(1, $3::int) AS n"
                           " UNION ALL SELECT $1::uuid, $2 || ' archived ' || lpad(n::text, 2, '0'), '', '', '', '', true"
                           " FROM generate_series(1, $4::int) AS n";
    db->exec(sql, {businessId.toUtf8(), prefix.toUtf8(), QByteArray::number(count), QByteArray::number(archived)});
}

// The statement must end in "RETURNING id", as the id is read from the first column of the first
// row.
static qint64 insertId(const QByteArray &sql, const QList<PgParam> &params)
{
    auto db = TestBackend::admin();
    return db->exec(sql, params).text(0, 0).toLongLong();
}

qint64 invoice(const QString &businessId, qint64 customerId, double total, double paid, double due)
{
    // An id of 0 or less is stored as NULL, not as 0, so the invoice refers to no customer.
    return insertId("INSERT INTO public.invoices (business_id, customer_id, grand_total, paid_amount, due_amount)"
                    " VALUES ($1, $2, $3, $4, $5) RETURNING id",
                    {businessId.toUtf8(), customerId > 0 ? PgParam(QByteArray::number(customerId)) : std::nullopt,
                     QByteArray::number(total),
                     QByteArray::number(paid), QByteArray::number(due)});
}

qint64 quotation(const QString &businessId, qint64 customerId)
{
    return insertId("INSERT INTO public.quotations (business_id, customer_id) VALUES ($1, $2) RETURNING id",
                    {businessId.toUtf8(), QByteArray::number(customerId)});
}

qint64 purchaseBill(const QString &businessId, qint64 supplierId, double total, double paid, double due)
{
    return insertId("INSERT INTO public.purchase_bills (business_id, supplier_id, grand_total, paid_amount, due_amount)"
                    " VALUES ($1, $2, $3, $4, $5) RETURNING id",
                    {businessId.toUtf8(), QByteArray::number(supplierId), QByteArray::number(total),
                     QByteArray::number(paid), QByteArray::number(due)});
}

} // namespace PartyFixtures

QString errorMessage(const TestReply &reply)
{
    // A body that is no object, or has no "message", gives an empty string, so a comparison with
    // the expected words fails plainly.
    return reply.json().object().value("message").toString();
}
