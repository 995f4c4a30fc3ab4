/*
 * Gives a test its own owner and business on the local backend. The constructor creates the user,
 * the business and a signed-in client, then makes the business active, in that order because later
 * steps need the earlier ids. The row helpers write through the admin connection instead of that
 * client. Realtime channels and the team context are reached through static calls, so they are
 * cleared on destruction and before signing in again.
 */
#include "PartyTestWorld.h"

#include "AwaitTask.h"
#include "TestBackend.h"
#include "services/core/RealtimeService.h"
#include "services/team/TeamService.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

PartyTestWorld::PartyTestWorld()
{
    email = TestBackend::uniqueEmail("parties");
    userId = TestBackend::createUser(email);
    businessId = addBusiness("Parties Test Business");
    m_client = std::make_unique<SignedInClient>(TestBackend::url(), QString::fromUtf8(TestBackend::publishableKey()),
                                                userId, email, QString::fromUtf8(TestBackend::tokenFor(userId, email)));
    activate(businessId);
}

// The body runs before m_client is destroyed, so channels and context are cleared while the client
// still exists.
PartyTestWorld::~PartyTestWorld()
{
    RealtimeService::unsubscribeAll();
    TeamService::clearPersistedState();
}

QString PartyTestWorld::addBusiness(const QString &name) const
{
    auto db = TestBackend::admin();
    QString id;
    const QByteArray claims =
        QJsonDocument(QJsonObject{{"sub", userId}, {"role", "authenticated"}}).toJson(QJsonDocument::Compact);
    db->transaction([&] {
        // The final true makes both settings last only until the transaction ends, so
        // create_business has to run in this same transaction to be called as this owner.
        db->exec("SELECT set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)", {claims});
        const PgResult created = db->exec("SELECT app_api.create_business($1::jsonb) ->> 'business_id'",
                                          {QJsonDocument(QJsonObject{{"name", name}}).toJson(QJsonDocument::Compact)});
        id = created.text(0, 0);
    });
    return id;
}

void PartyTestWorld::signInThrough(const QString &url)
{
    RealtimeService::unsubscribeAll();
    TeamService::clearPersistedState();
    // Destroys the old client first; a plain assignment would build the second while the first was
    // still alive.
    m_client.reset();
    m_client = std::make_unique<SignedInClient>(url, QString::fromUtf8(TestBackend::publishableKey()), userId, email,
                                                QString::fromUtf8(TestBackend::tokenFor(userId, email)));
    activate(businessId);
}

void PartyTestWorld::activate(const QString &business) const
{
    awaitTask(TeamService::loadContext(business));
    EXPECT_EQ(TeamService::activeBusinessId(), business);
}

// Live and archived rows are each numbered from 1, and a count of 0 adds none. Row 7 becomes
// "Party 007" with phone 9800000007. The padding makes text order match number order, but lpad
// also cuts longer text, so names stay distinct only up to 999 live and 99 archived rows.
void PartyTestWorld::bulk(const QString &table, int count, const QString &prefix, int archived,
                          const QString &business) const
{
    auto db = TestBackend::admin();
    db->exec("INSERT INTO public." + table.toUtf8() +
                 " (business_id, name, phone, is_archived)"
                 " SELECT $1::uuid, $2 || ' ' || lpad(n::text, 3, '0'), '98' || lpad(n::text, 8, '0'), false"
                 " FROM generate_series(1, $3::int) AS n"
                 " UNION ALL SELECT $1::uuid, $2 || ' archived ' || lpad(n::text, 2, '0'), '', true"
                 " FROM generate_series(1, $4::int) AS n",
             {(business.isEmpty() ? businessId : business).toUtf8(), prefix.toUtf8(), QByteArray::number(count),
              QByteArray::number(archived)});
}

// Populating from a NULL record leaves columns missing from the JSON null, and SELECT * writes
// those nulls instead of the column defaults. Hence id and both timestamps are supplied here, and
// they override the same keys in fields. Other columns that may not be null must come from the
// caller.
qint64 PartyTestWorld::insertParty(const QString &table, const QJsonObject &fields, const QString &business) const
{
    auto db = TestBackend::admin();
    QJsonObject row = fields;
    row.insert("business_id", business.isEmpty() ? businessId : business);
    return db->exec("INSERT INTO public." + table.toUtf8() +
                        " SELECT * FROM jsonb_populate_record(NULL::public." + table.toUtf8() +
                        ", $1::jsonb || jsonb_build_object('id', nextval(pg_get_serial_sequence('public." +
                        table.toUtf8() + "', 'id')), 'created_at', now(), 'updated_at', now())) RETURNING id",
                    {QJsonDocument(row).toJson(QJsonDocument::Compact)})
        .text(0, 0)
        .toLongLong();
}

qint64 PartyTestWorld::customer(const QJsonObject &fields, const QString &business) const
{
    return insertParty("customers", fields, business);
}

qint64 PartyTestWorld::supplier(const QJsonObject &fields, const QString &business) const
{
    return insertParty("suppliers", fields, business);
}

void PartyTestWorld::invoice(qint64 customerId, double total, double paid, double due) const
{
    TestBackend::admin()->exec("INSERT INTO public.invoices (business_id, customer_id, grand_total, paid_amount, due_amount)"
                               " VALUES ($1, $2, $3, $4, $5)",
                               {businessId.toUtf8(), QByteArray::number(customerId), QByteArray::number(total),
                                QByteArray::number(paid), QByteArray::number(due)});
}

void PartyTestWorld::quotation(qint64 customerId) const
{
    TestBackend::admin()->exec("INSERT INTO public.quotations (business_id, customer_id) VALUES ($1, $2)",
                               {businessId.toUtf8(), QByteArray::number(customerId)});
}

void PartyTestWorld::purchaseBill(qint64 supplierId, double total, double paid, double due) const
{
    TestBackend::admin()->exec(
        "INSERT INTO public.purchase_bills (business_id, supplier_id, grand_total, paid_amount, due_amount)"
        " VALUES ($1, $2, $3, $4, $5)",
        {businessId.toUtf8(), QByteArray::number(supplierId), QByteArray::number(total), QByteArray::number(paid),
         QByteArray::number(due)});
}

qint64 PartyTestWorld::document(const QString &table, const QJsonObject &fields, const QString &business) const
{
    QJsonObject row = fields;
    // Replaces a business_id already in fields, so the argument or the world's own business
    // decides.
    row.insert("business_id", business.isEmpty() ? businessId : business);
    // Only the named columns: the rest keep their defaults.
    const QByteArray columns = row.keys().join(", ").toUtf8();
    return TestBackend::admin()
        ->exec("INSERT INTO public." + table.toUtf8() + " (" + columns + ") SELECT " + columns +
                   " FROM jsonb_populate_record(NULL::public." + table.toUtf8() + ", $1::jsonb) RETURNING id",
               {QJsonDocument(row).toJson(QJsonDocument::Compact)})
        .text(0, 0)
        .toLongLong();
}

// Reads only the first column of the first row; text that is not a whole number comes back as 0.
qint64 PartyTestWorld::count(const QByteArray &sql, const QList<std::optional<QByteArray>> &params)
{
    return TestBackend::admin()->exec(sql, params).text(0, 0).toLongLong();
}
