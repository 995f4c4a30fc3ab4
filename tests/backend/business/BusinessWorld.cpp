/*
 * Creates users, businesses and memberships in the test database and runs SQL under a chosen
 * user's identity. The runAs function opens an admin connection, switches role and claims for one
 * transaction and turns a database error into a SqlOutcome; createBusiness, invite and join go
 * through it and take their ids and codes from the JSON it brings back. The make function chains
 * these in a fixed order: users, then the businesses they own, then the members, because a later
 * step needs the ids and addresses of an earlier one.
 */
#include "BusinessWorld.h"

#include "TestBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

// An empty or malformed cell, or JSON that is not an object, gives an empty object, so lookups on
// a failed outcome yield an empty string, 0 or false.
QJsonObject SqlOutcome::json() const
{
    return QJsonDocument::fromJson(first).object();
}

// A PgError does not reach the caller: it becomes ok = false with its SQLSTATE and message, so a
// test can assert on a refusal. Other exceptions pass through.
SqlOutcome runAs(const QString &userId, const QByteArray &sql, const QList<PgParam> &params)
{
    auto db = TestBackend::admin();
    SqlOutcome outcome;
    const QByteArray claims = QJsonDocument(QJsonObject{{"sub", userId}, {"role", "authenticated"}})
                                  .toJson(QJsonDocument::Compact);
    try {
        db->transaction([&] {
            // The third argument, true, makes both settings local to this transaction. They must
            // precede the statement so that it runs with the user's privileges. An empty userId
            // sends claims with role anon and no sub, though the database role is still
            // authenticated.
            db->exec("SELECT set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)",
                     {userId.isEmpty() ? QByteArray("{\"role\":\"anon\"}") : claims});
            const PgResult result = db->exec(sql, params);
            outcome.rows = result.rows();
            outcome.affected = result.affectedRows();
            if (result.rows() > 0 && result.columns() > 0)
                outcome.first = result.value(0, 0);
        });
        // Set only after transaction() has returned, so an error raised once the statement itself
        // has run still leaves ok false.
        outcome.ok = true;
    } catch (const PgError &error) {
        outcome.sqlState = error.sqlState;
        outcome.message = error.message;
    }
    return outcome;
}

// Pass `email` when the user will be invited later: claiming an invitation from an account with
// another address is refused.
QString BusinessWorld::newUser(QString *email)
{
    const QString address = TestBackend::uniqueEmail("business");
    if (email)
        *email = address;
    return TestBackend::createUser(address);
}

QString BusinessWorld::createBusiness(const QString &ownerId, const QString &name)
{
    const SqlOutcome created = runAs(ownerId, "SELECT app_api.create_business($1::jsonb)::text",
                                     {QJsonDocument(QJsonObject{{"name", name}}).toJson()});
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void.
    // After a failure the id comes back empty.
    EXPECT_TRUE(created.ok) << created.message.toStdString();
    return created.json().value("business_id").toString();
}

QString BusinessWorld::invite(const QString &ownerId, const QString &businessId, const QString &email,
                              const QStringList &permissions, qint64 *memberId)
{
    const QJsonObject body{{"name", "Member " + email.left(12)}, {"email", email},
                           {"permissions", QJsonArray::fromStringList(permissions)}, {"hide_sensitive_data", false}};
    const SqlOutcome added = runAs(ownerId, "SELECT app_api.add_member($1::uuid, $2::jsonb)::text",
                                   {businessId.toUtf8(), QJsonDocument(body).toJson()});
    EXPECT_TRUE(added.ok) << added.message.toStdString();
    // When add_member fails, this writes 0 and the returned code is empty.
    if (memberId)
        *memberId = added.json().value("id").toInteger();
    return added.json().value("invite_code").toString();
}

void BusinessWorld::join(const QString &ownerId, const QString &businessId, const QString &userId,
                         const QString &email, const QStringList &permissions)
{
    const QString code = invite(ownerId, businessId, email, permissions);
    const SqlOutcome claimed = runAs(userId, "SELECT claim_business_invite_code($1)::text", {code.toUtf8()});
    ASSERT_TRUE(claimed.ok) << claimed.message.toStdString();
    // A refused claim is an ordinary answer with success = false, not an SQL error, so checking
    // `ok` alone would let it pass. A failed ASSERT leaves join only; the caller carries on.
    ASSERT_TRUE(claimed.json().value("success").toBool()) << claimed.first.toStdString();
}

qint64 BusinessWorld::count(const QByteArray &sql, const QList<PgParam> &params)
{
    auto db = TestBackend::admin();
    return db->exec(sql, params).text(0, 0).toLongLong();
}

BusinessWorld BusinessWorld::make()
{
    BusinessWorld world;
    QString emailFull, emailItems, emailCommerce, emailCashier;
    world.ownerA = newUser();
    world.ownerB = newUser();
    world.fullControl = newUser(&emailFull);
    world.itemAdder = newUser(&emailItems);
    world.commerce = newUser(&emailCommerce);
    world.cashier = newUser(&emailCashier);
    world.stranger = newUser();
    world.businessA = createBusiness(world.ownerA, "Asha Traders");
    world.businessB = createBusiness(world.ownerB, "Bharat Stores");
    // Joining invites by address and then claims as that user, which is why these four e-mails
    // were kept. The members join A only, so B has nobody but its owner.
    join(world.ownerA, world.businessA, world.fullControl, emailFull, {"full_control"});
    join(world.ownerA, world.businessA, world.itemAdder, emailItems, {"add_item"});
    join(world.ownerA, world.businessA, world.commerce, emailCommerce, {"mini_commerce"});
    join(world.ownerA, world.businessA, world.cashier, emailCashier, {"receive_payment", "view_all_unpaid_invoices"});
    return world;
}
