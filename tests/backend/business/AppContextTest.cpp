// The sign-in context, leaving a business and the starting balances.
#include "BusinessWorld.h"
#include "TestBackend.h"
#include "TestHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Through the REST interface, as the application calls it: without parameters, or with
// "p_business_id".
QJsonObject context(const QString &userId, const QString &businessId = {})
{
    TestHttp http(TestBackend::tokenFor(userId));
    http.header("Content-Type", "application/json");
    // The test is for null and not for empty: leaving the argument out gives a null string and
    // sends no parameter, while an empty string literal would be sent as an id.
    const QJsonObject params = businessId.isNull() ? QJsonObject{} : QJsonObject{{"p_business_id", businessId}};
    const TestReply reply = http.post("/rest/v1/rpc/get_app_context", QJsonDocument(params).toJson());
    // An ASSERT can't be used in a function that returns a value. After a failure the caller goes
    // on with whatever object the body holds, possibly an empty one.
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.json().object();
}

// The order of the reply is kept, since callers compare whole lists. A context without the array
// gives an empty list.
QStringList businessIds(const QJsonObject &context)
{
    QStringList ids;
    for (const QJsonValue &access : context.value("available_businesses").toArray())
        ids << access.toObject().value("business_id").toString();
    return ids;
}

class AppContext : public ::testing::Test {
protected:
    void SetUp() override { ZENTU_REQUIRE_BACKEND(); }
};

// Someone who has no business yet still gets an answer the application can open with: they are the
// owner, acting for themselves, with no business active.
TEST_F(AppContext, AUserWithoutBusinessGetsTheirOwnOwnerContext)
{
    const QString user = BusinessWorld::newUser();
    const QJsonObject c = context(user);
    EXPECT_EQ(c.value("role").toString(), "owner");
    EXPECT_EQ(c.value("effective_user_id").toString(), user);
    // toString() gives an empty string for a JSON null as well, so this accepts either form of
    // "none".
    EXPECT_EQ(c.value("active_business_id").toString(), "");
    EXPECT_EQ(c.value("active_business_name").toString(), "");
    EXPECT_TRUE(c.value("membership_id").isNull());
    EXPECT_TRUE(c.value("available_businesses").toArray().isEmpty());
}

TEST_F(AppContext, TheWantedBusinessOpensOnlyWhenTheUserBelongsToIt)
{
    const BusinessWorld w = BusinessWorld::make();
    // The full-control member of A also owns a business of their own.
    const QString own = BusinessWorld::createBusiness(w.fullControl, "Own Shop");

    struct Case { const char *what; QString wanted; QString active; const char *role; };
    // The user belongs to two businesses, A as a member and their own as the owner. A wish for A
    // opens A; without a wish, or with one they have no part in, their own opens, and no error is
    // raised.
    const Case cases[] = {
        {"no wish: the owned business first", QString(), own, "owner"},
        {"a business they are a member of", w.businessA, w.businessA, "member"},
        {"a business of someone else is ignored", w.businessB, own, "owner"},
        {"an unknown id is ignored", "7c9e6679-7425-40de-944b-e07fc1f90ae7", own, "owner"},
    };
    for (const Case &c : cases) {
        const QJsonObject ctx = context(w.fullControl, c.wanted);
        EXPECT_EQ(ctx.value("active_business_id").toString(), c.active) << c.what;
        EXPECT_EQ(ctx.value("role").toString(), c.role) << c.what;
        // The list is the same in every case, with A first, so it doesn't depend on which business
        // is active.
        EXPECT_EQ(businessIds(ctx), (QStringList{w.businessA, own})) << c.what;
        // The whole context is searched as text, so the id of business B may not turn up in any
        // field, not even in the row that asked for it.
        EXPECT_FALSE(QJsonDocument(ctx).toJson().contains(w.businessB.toUtf8())) << c.what;
    }

    const QJsonObject member = context(w.fullControl, w.businessA);
    // A member works under the owner's user id. This fits the rows of a business, which carry the
    // owner as their user.
    EXPECT_EQ(member.value("effective_user_id").toString(), w.ownerA);
    EXPECT_EQ(member.value("active_business_name").toString(), "Asha Traders");
    EXPECT_EQ(member.value("permissions").toArray(), QJsonArray{"full_control"});
    EXPECT_EQ(member.value("hide_sensitive_data"), false);
    EXPECT_TRUE(member.value("membership_id").isDouble());
    // The first entry is business A, by the order checked in the loop above.
    const QJsonObject access = member.value("available_businesses").toArray().first().toObject();
    EXPECT_EQ(access.value("owner_user_id").toString(), w.ownerA);
    EXPECT_EQ(access.value("role").toString(), "member");
}

TEST_F(AppContext, ARevokedMemberNoLongerSeesTheBusiness)
{
    const BusinessWorld w = BusinessWorld::make();
    const qint64 membership = BusinessWorld::count(
        "SELECT id FROM business_memberships WHERE business_id = $1 AND user_id = $2",
        {w.businessA.toUtf8(), w.itemAdder.toUtf8()});
    // The owner calls the database function directly here, without going through the HTTP service.
    ASSERT_TRUE(runAs(w.ownerA, "SELECT app_api.remove_member($1, $2, false)",
                      {w.businessA.toUtf8(), QByteArray::number(membership)}).ok);
    // Business A is asked for by name, and this user has no other one to fall back on, so the
    // active business must come back empty.
    const QJsonObject ctx = context(w.itemAdder, w.businessA);
    EXPECT_EQ(ctx.value("active_business_id").toString(), "");
    EXPECT_EQ(runAs(w.itemAdder, "SELECT id FROM business_profiles").rows, 0);
}

TEST_F(AppContext, LeavingABusiness)
{
    const BusinessWorld w = BusinessWorld::make();
    const QByteArray a = w.businessA.toUtf8();

    // The owner and an outsider get different refusals. Both go first, while the business still
    // has its full team.
    SqlOutcome owner = runAs(w.ownerA, "SELECT leave_active_business($1)", {a});
    EXPECT_EQ(owner.message, "The owner cannot leave their own business");
    EXPECT_EQ(runAs(w.stranger, "SELECT leave_active_business($1)", {a}).message, "You are not a member of this business");

    const SqlOutcome left = runAs(w.itemAdder, "SELECT leave_active_business($1)::text", {a});
    ASSERT_TRUE(left.ok) << left.message.toStdString();
    EXPECT_EQ(left.json().value("success"), true);
    // Read through the context, the way the application finds out that the business is gone for
    // this user.
    EXPECT_EQ(businessIds(context(w.itemAdder)), QStringList{});
    // The owner still sees the record, revoked.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM business_memberships WHERE business_id = $1 AND user_id = $2 "
                                   "AND status = 'revoked'", {a, w.itemAdder.toUtf8()}), 1);

    // leave_team names no business: it leaves the only one, and refuses to guess between several.
    EXPECT_TRUE(runAs(w.cashier, "SELECT leave_team()").ok);
    EXPECT_EQ(businessIds(context(w.cashier)), QStringList{});
    // The same call succeeded just before, so the second one finds no membership left and has to
    // say so.
    EXPECT_EQ(runAs(w.cashier, "SELECT leave_team()").message, "You are not a member of any business");
    QString email;
    // One person joins both businesses, which makes a call without a business id ambiguous.
    const QString twoTeams = BusinessWorld::newUser(&email);
    BusinessWorld::join(w.ownerA, w.businessA, twoTeams, email, {"add_item"});
    BusinessWorld::join(w.ownerB, w.businessB, twoTeams, email, {"add_item"});
    EXPECT_EQ(runAs(twoTeams, "SELECT leave_team()").message,
              "You are a member of several businesses: choose the business to leave");
    // The refusal must not have left either business.
    EXPECT_EQ(businessIds(context(twoTeams)).size(), 2);
}

TEST_F(AppContext, StartingBalancesAreFilledInOnce)
{
    const BusinessWorld w = BusinessWorld::make();
    const QByteArray a = w.businessA.toUtf8();
    // Two of the twelve rows are removed, so ten remain and the function has a gap to fill.
    TestBackend::admin()->exec("DELETE FROM account_balances WHERE business_id = $1 AND account_type IN ('bank', 'output_vat_payable')", {a});
    // A changed amount shows whether an existing row is kept or written anew: a reset would lose
    // the 250.
    TestBackend::admin()->exec("UPDATE account_balances SET balance = 250 WHERE business_id = $1 AND account_type = 'cash'", {a});

    // The first round fills the gap, the second finds nothing missing and must add nothing.
    for (int round = 0; round < 2; ++round)
        ASSERT_TRUE(runAs(w.ownerA, "SELECT init_user_account_balances()").ok);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM account_balances WHERE business_id = $1", {a}), 12);
    // Together with the count above, this rules out duplicates: twelve rows of only eleven types
    // would mean one type twice and another missing.
    EXPECT_EQ(BusinessWorld::count("SELECT count(DISTINCT account_type) FROM account_balances WHERE business_id = $1", {a}), 12);
    EXPECT_EQ(BusinessWorld::count("SELECT balance FROM account_balances WHERE business_id = $1 AND account_type = 'cash'", {a}), 250);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM account_balances WHERE business_id = $1 AND user_id = $2",
                                   {a, w.ownerA.toUtf8()}), 12);
}

} // namespace
