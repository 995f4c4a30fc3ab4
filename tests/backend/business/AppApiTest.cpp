// The system's own REST service over HTTP: businesses, members and account deletion.
#include "BusinessWorld.h"
#include "TestBackend.h"
#include "TestHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Compact output puts the whole object on one line, and QJsonObject keeps its keys sorted, so
// equal objects give equal bytes. That lets a test send exactly the same body twice.
QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The application sends only its bearer token and a JSON content type, no publishable key.
TestReply call(const QString &userId, const QByteArray &method, const QString &path, const QByteArray &body = {})
{
    // An empty user id passes an empty token instead of asking the backend for one. The "no token"
    // row of the refusals relies on this to get its 401.
    TestHttp http(userId.isEmpty() ? QByteArray() : TestBackend::tokenFor(userId));
    http.header("apikey", {}).header("Content-Type", "application/json");
    // Callers leave out the version prefix: "/app/businesses" is requested as
    // "/api/v1/app/businesses". A query such as "?permanent=true" travels as part of the path.
    return http.request(method, "/api/v1" + path, body);
}

// A body that is no JSON object, or has no "message", gives an empty string here, so a comparison
// with the expected text fails without stopping the test.
QString message(const TestReply &reply)
{
    return reply.json().object().value("message").toString();
}

// The tests share no members here; each makes its own users and businesses and keeps them in local
// variables.
class AppApi : public ::testing::Test {
protected:
    // Google Test runs SetUp before each test body, so the backend requirement is met before the
    // first user or business is made.
    void SetUp() override { ZENTU_REQUIRE_BACKEND(); }
};

TEST_F(AppApi, CreatingABusinessMakesItComplete)
{
    const QString user = BusinessWorld::newUser();
    // The name is padded with two spaces on each side, while the query below looks for 'Ellora
    // Foods' without them, so the count of 1 also proves the trimming.
    const TestReply reply = call(user, "POST", "/app/businesses", json({{"name", "  Ellora Foods  "}}));
    ASSERT_TRUE(reply.status == 200 || reply.status == 201) << reply.status << reply.body.toStdString();
    const QString id = reply.json().object().value("business_id").toString();
    // The id is the first parameter of every query that follows, so the test stops here if it is
    // missing.
    ASSERT_FALSE(id.isEmpty());
    const QByteArray b = id.toUtf8();
    // The same user id is compared with both the owner and the creator column, so a row carrying
    // only one of them counts as 0.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM businesses WHERE id = $1 AND owner_id = $2 "
                                   "AND created_by_user_id = $2 AND name = 'Ellora Foods'", {b, user.toUtf8()}), 1);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM business_memberships WHERE business_id = $1 AND user_id = $2 "
                                   "AND role = 'owner' AND status = 'active'", {b, user.toUtf8()}), 1);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM business_profiles WHERE business_id = $1", {b}), 1);
    // Twelve rows is one for each account type; the starting balances test in AppContextTest.cpp
    // counts the types separately.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM account_balances WHERE business_id = $1", {b}), 12);
}

// Each row of the table is one request with the status and the exact message it must get. A last
// query then shows that the refused invitations left no record behind.
TEST_F(AppApi, RefusalsAnswerAMessage)
{
    const BusinessWorld w = BusinessWorld::make();
    const QString members = "/app/businesses/" + w.businessA + "/members";
    // This invitation is complete and well formed, so a 403 for it can only come from who is
    // asking and not from a bad field.
    const QJsonObject invite{{"name", "Farah"}, {"email", "farah@example.test"}, {"permissions", QJsonArray{"add_item"}},
                             {"hide_sensitive_data", true}};

    struct Case { const char *what; QString user; QByteArray method; QString path; QByteArray body; int status; const char *message; };
    // The 403 rows use member id 1 without looking it up: the caller's right has to be decided
    // before the member is searched for, or they could answer 404. The rows expecting 404 are sent
    // by the real owner, who passes that first check. The owner's own membership exists, yet it is
    // answered as "Member not found", so owners cannot remove themselves this way. count() returns
    // the number a query selects, which is why it can also fetch an id.
    const Case cases[] = {
        {"no token", QString(), "POST", "/app/businesses", json({{"name", "X"}}), 401, "Sign in required"},
        {"blank name", w.stranger, "POST", "/app/businesses", json({{"name", "   "}}), 400, "Business name is required"},
        {"not JSON", w.stranger, "POST", "/app/businesses", "name=X", 400, "The request body must be a JSON object"},
        {"member adds", w.fullControl, "POST", members, json(invite), 403, "Only the business owner can add members"},
        {"other owner adds", w.ownerB, "POST", members, json(invite), 403, "Only the business owner can add members"},
        {"member updates", w.fullControl, "PUT", members + "/1", json({{"permissions", QJsonArray{}}}), 403,
         "Only the business owner can update members"},
        {"member removes", w.commerce, "DELETE", members + "/1", {}, 403, "Only the business owner can remove members"},
        {"member deletes", w.commerce, "DELETE", members + "/1?permanent=true", {}, 403,
         "Only the business owner can delete members"},
        {"unknown member", w.ownerA, "PUT", members + "/999999999", json({{"permissions", QJsonArray{}}}), 404,
         "Member not found"},
        {"the owner's own row", w.ownerA, "DELETE",
         members + "/" + QString::number(BusinessWorld::count(
             "SELECT id FROM business_memberships WHERE role = 'owner' AND business_id = $1", {w.businessA.toUtf8()})),
         {}, 404, "Member not found"},
        {"bad e-mail", w.ownerA, "POST", members, json({{"name", "Farah"}, {"email", "farah@example.t"}}), 400,
         "A valid email address is required"},
        {"permissions not a list", w.ownerA, "POST", members,
         json({{"name", "Farah"}, {"email", "farah@example.test"}, {"permissions", "full_control"}}), 400,
         "\"permissions\" must be a list of permission keys"},
        {"unknown path", w.ownerA, "GET", "/app/whatever", {}, 404, "Not found"},
    };
    for (const Case &c : cases) {
        const TestReply reply = call(c.user, c.method, c.path, c.body);
        // These checks don't end the loop, so one run reports all failing rows; the row's name in
        // the output tells which request it was.
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.toStdString();
        EXPECT_EQ(message(reply), c.message) << c.what;
    }
    // The query is not limited to one business, so it also covers invitations put under a wrong
    // one. It needs this fixed address never to be invited successfully by a test.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM business_memberships WHERE invite_email = 'farah@example.test'"), 0);
}

// A business or an invitation sent again under its attempt (its answer lost on the way back) is
// answered as the first send was, and made once. An attempt is its sender's own.
TEST_F(AppApi, ACreationSentAgainUnderItsAttemptIsMadeOnce)
{
    const BusinessWorld w = BusinessWorld::make();
    // The same id is used for everything below: a business of the stranger, a business and an
    // invitation of owner B, and an invitation of owner A. Each is made, so an attempt is matched
    // together with its sender, and owner B's two show that a business and an invitation don't
    // collide either.
    const QString attempt = "6f1d3c2a-0b4e-4c8a-9d7f-1a2b3c4d5e6f";

    // The body is built once and sent unchanged, as a client does when it repeats a request whose
    // answer it never got.
    const QByteArray shop = json({{"name", "Ellora Foods"}, {"request_id", attempt}});
    const TestReply first = call(w.stranger, "POST", "/app/businesses", shop);
    ASSERT_TRUE(first.status == 200 || first.status == 201) << first.body.toStdString();
    const TestReply again = call(w.stranger, "POST", "/app/businesses", shop);
    ASSERT_TRUE(again.status == 200 || again.status == 201) << again.body.toStdString();
    const QString businessId = first.json().object().value("business_id").toString();
    EXPECT_EQ(again.json().object().value("business_id").toString().toStdString(), businessId.toStdString());
    // The stranger owns nothing in a new world, so 1 means that the first send made a business and
    // the second did not.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM businesses WHERE owner_id = $1", {w.stranger.toUtf8()}), 1);
    // Another user's attempt of the same id is a business of its own.
    const TestReply other = call(w.ownerB, "POST", "/app/businesses", shop);
    ASSERT_TRUE(other.status == 200 || other.status == 201) << other.body.toStdString();
    EXPECT_NE(other.json().object().value("business_id").toString(), businessId);

    const QString members = "/app/businesses/" + w.businessA + "/members";
    // A fresh address keeps the count below to this run's invitation and avoids a 409 from an
    // earlier one.
    const QString address = TestBackend::uniqueEmail("invited");
    QJsonObject invite{{"name", "Farah"}, {"email", address}, {"permissions", QJsonArray{"add_item"}},
                       {"hide_sensitive_data", true}, {"request_id", attempt}};
    const TestReply invited = call(w.ownerA, "POST", members, json(invite));
    ASSERT_TRUE(invited.status == 200 || invited.status == 201) << invited.body.toStdString();
    const TestReply invitedAgain = call(w.ownerA, "POST", members, json(invite));
    ASSERT_TRUE(invitedAgain.status == 200 || invitedAgain.status == 201) << invitedAgain.body.toStdString();
    // Comparing the whole objects covers every field, including the member id and the invite code.
    // A repeat that made a new code would leave the first one sent out useless.
    EXPECT_EQ(invitedAgain.json().object(), invited.json().object()) << "the same invitation and code";
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM business_memberships WHERE business_id = $1"
                                   " AND invite_email = $2", {w.businessA.toUtf8(), address.toUtf8()}),
              1);
    // A new attempt for the same address is a second invitation, refused as before.
    invite.insert("request_id", "0c9b8a7d-6e5f-4a3b-8c2d-1e0f9a8b7c6d");
    // Only the request id differs from the two sends before, which both succeeded. The id decides
    // whether a send is a repeat; the address decides whether a new one is a conflict.
    const TestReply second = call(w.ownerA, "POST", members, json(invite));
    EXPECT_EQ(second.status, 409);
    EXPECT_EQ(message(second), "This email address has already been invited to this business");

    // In this table a status of 201 stands for any successful creation, and an empty message means
    // that no message is compared.
    const struct {
        const char *what;
        QString user;
        QString path;
        QJsonObject body;
        int status;
        const char *message;
    } cases[] = {
        {"a business under a malformed id", w.stranger, "/app/businesses", {{"name", "X"}, {"request_id", "12"}}, 400,
         "\"request_id\" must be a UUID"},
        {"an invitation under a malformed id", w.ownerA, members,
         {{"name", "Gita"}, {"email", TestBackend::uniqueEmail("gita")}, {"request_id", 12}}, 400, "\"request_id\" must be a UUID"},
        {"another owner's invitation attempt", w.ownerB, "/app/businesses/" + w.businessB + "/members",
         {{"name", "Gita"}, {"email", TestBackend::uniqueEmail("gita")}, {"request_id", attempt}}, 201, ""},
    };
    for (const auto &c : cases) {
        // The trace adds the row's name to every failure inside this round of the loop, so the
        // checks below needn't repeat it.
        SCOPED_TRACE(c.what);
        const TestReply reply = call(c.user, "POST", c.path, json(c.body));
        // A reply of 200 is counted as 201, so the success row accepts both. Other statuses pass
        // through unchanged: a 400 is still compared as 400.
        EXPECT_EQ(reply.status == 200 ? 201 : reply.status, c.status) << reply.body.toStdString();
        if (*c.message)
            EXPECT_EQ(message(reply), c.message);
    }
}

// One membership goes through its whole life: invited, active once the code is claimed, changed,
// revoked, and finally deleted. Each step works on the record the step before left, so the order
// matters.
TEST_F(AppApi, TheOwnerInvitesChangesRevokesAndDeletesAMember)
{
    const BusinessWorld w = BusinessWorld::make();
    const QString members = "/app/businesses/" + w.businessA + "/members";
    QString email;
    // newUser() also hands back the address of the account, so that the invitation below goes to
    // the person who later claims its code.
    const QString invitee = BusinessWorld::newUser(&email);

    // The address is sent in capitals with a space on each side and is expected back exactly as
    // the account has it, so the service must trim it and lower its case before storing.
    const TestReply added = call(w.ownerA, "POST", members,
                                 json({{"name", "Gita"}, {"email", " " + email.toUpper() + " "},
                                       {"permissions", QJsonArray{"receive_payment", "view_assigned_collections"}},
                                       {"hide_sensitive_data", false}}));
    ASSERT_TRUE(added.status == 200 || added.status == 201) << added.body.toStdString();
    const QJsonObject member = added.json().object();
    // Qt reports every JSON number as a double. A string would make toInteger() answer 0, and the
    // paths built from the id below would then name no member.
    ASSERT_TRUE(member.value("id").isDouble());
    const QString id = QString::number(member.value("id").toInteger());
    EXPECT_EQ(member.value("status").toString(), "invited");
    EXPECT_EQ(member.value("invite_email").toString(), email);
    // Compared as a JSON value and not through toBool(), which would also give false for a missing
    // field.
    EXPECT_EQ(member.value("hide_sensitive_data"), false);
    // A missing field is "undefined" to Qt and not null, so this requires the field to be present
    // and empty: nobody has claimed the invitation yet.
    EXPECT_TRUE(member.value("user_id").isNull());
    const QString code = member.value("invite_code").toString();
    ASSERT_FALSE(code.isEmpty());

    // The same address cannot be invited twice while its record exists.
    const TestReply again = call(w.ownerA, "POST", members, json({{"name", "Gita"}, {"email", email}}));
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(message(again), "This email address has already been invited to this business");

    // Claiming is done as the invited user, not the owner. It makes the membership active, which
    // the query after the update depends on.
    ASSERT_EQ(runAs(invitee, "SELECT claim_business_invite_code($1)::text", {code.toUtf8()}).json().value("success"), true);

    const TestReply updated = call(w.ownerA, "PUT", members + "/" + id,
                                   json({{"permissions", QJsonArray{"create_invoice"}}, {"hide_sensitive_data", true}}));
    ASSERT_EQ(updated.status, 200) << updated.body.toStdString();
    EXPECT_TRUE(updated.json().isObject());
    // The array must equal '{create_invoice}' exactly, so the new list replaces the two keys given
    // at the invitation instead of being added to them. The status check shows that an update
    // leaves the membership active.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM business_memberships WHERE id = $1 AND permissions = '{create_invoice}' "
                                   "AND hide_sensitive_data AND status = 'active'", {id.toUtf8()}), 1);

    // Without "permanent" the record stays and only its status changes. The invite code is cleared
    // along with it, so the old code can't be used to come back.
    const TestReply revoked = call(w.ownerA, "DELETE", members + "/" + id);
    ASSERT_EQ(revoked.status, 200) << revoked.body.toStdString();
    EXPECT_TRUE(revoked.json().isObject());
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM business_memberships WHERE id = $1 AND status = 'revoked' "
                                   "AND invite_code IS NULL", {id.toUtf8()}), 1);
    // Read as the former member: their access ends with the revocation, while the record itself
    // still exists.
    EXPECT_EQ(runAs(invitee, "SELECT id FROM business_profiles").rows, 0);

    const TestReply deleted = call(w.ownerA, "DELETE", members + "/" + id + "?permanent=true");
    ASSERT_EQ(deleted.status, 200) << deleted.body.toStdString();
    EXPECT_TRUE(deleted.json().isObject());
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM business_memberships WHERE id = $1", {id.toUtf8()}), 0);
    // Deleted, the address may be invited again.
    EXPECT_EQ(call(w.ownerA, "POST", members, json({{"name", "Gita"}, {"email", email}})).status, 201);
}

TEST_F(AppApi, AMemberOfAnotherBusinessIsOutOfReach)
{
    const BusinessWorld w = BusinessWorld::make();
    // count() is used to fetch the membership's id here, not to count rows.
    const qint64 memberOfA = BusinessWorld::count(
        "SELECT id FROM business_memberships WHERE business_id = $1 AND user_id = $2",
        {w.businessA.toUtf8(), w.itemAdder.toUtf8()});
    // The owner of B names a member of A under B's path.
    const TestReply reply = call(w.ownerB, "DELETE",
                                 "/app/businesses/" + w.businessB + "/members/" + QString::number(memberOfA));
    // Owner B does own the business in the path, so the answer is not a 403. The member has to be
    // looked up within that business, where this id doesn't exist.
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM business_memberships WHERE id = $1 AND status = 'active'",
                                   {QByteArray::number(memberOfA)}), 1);
}

TEST_F(AppApi, DeletingAnAccountLeavesNothingOfTheUserAndTouchesNoOneElse)
{
    const BusinessWorld w = BusinessWorld::make();
    // Owner A is also a member of B and owns a second business.
    const QString emailA = QString::fromUtf8(TestBackend::admin()->exec("SELECT email FROM auth.users WHERE id = $1",
                                                          {w.ownerA.toUtf8()}).value(0, 0));
    // This gives owner A a membership in a business that must survive, so the deletion has to
    // remove a single row there and not only whole businesses.
    BusinessWorld::join(w.ownerB, w.businessB, w.ownerA, emailA, {"add_item"});
    const QString second = BusinessWorld::createBusiness(w.ownerA, "Second Shop");
    // Without a tax template there would be no row for the tax_rates check below to find, and it
    // would pass whatever the deletion did.
    runAs(w.ownerA, "INSERT INTO tax_rates (business_id, name) VALUES ($1, 'GST 5%')", {second.toUtf8()});

    // Two counts are packed into one number: 1 membership and 12 balances give 1012. Owner A's own
    // row in business B is left out, because the deletion is meant to remove it and the number
    // must stay the same.
    const auto snapshot = [&] {
        return BusinessWorld::count("SELECT count(*) FROM business_memberships WHERE business_id = $1 AND user_id <> $2",
                                    {w.businessB.toUtf8(), w.ownerA.toUtf8()}) * 1000
             + BusinessWorld::count("SELECT count(*) FROM account_balances WHERE business_id = $1", {w.businessB.toUtf8()});
    };
    const qint64 before = snapshot();

    const TestReply reply = call(w.ownerA, "POST", "/app/account/delete", "{}");
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_TRUE(reply.json().isObject());

    const QByteArray u = w.ownerA.toUtf8();
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM auth.users WHERE id = $1", {u}), 0);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM businesses WHERE owner_id = $1 OR id IN ($2::uuid, $3::uuid)",
                                   {u, w.businessA.toUtf8(), second.toUtf8()}), 0);
    // A membership can point at the account in three ways: as its member, as the one who invited,
    // or through one of its businesses. The row in business B is caught by the first, those of the
    // former members of A by the last.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM business_memberships WHERE user_id = $1 OR invited_by = $1 "
                                   "OR business_id IN ($2::uuid, $3::uuid)", {u, w.businessA.toUtf8(), second.toUtf8()}), 0);
    for (const char *table : {"business_profiles", "tax_rates", "account_balances"})
        EXPECT_EQ(BusinessWorld::count(QByteArray("SELECT count(*) FROM ") + table + " WHERE user_id = $1", {u}), 0) << table;

    // Everyone else is untouched: business B and its people, and A's former members' accounts.
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM businesses WHERE id = $1", {w.businessB.toUtf8()}), 1);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM auth.users WHERE id IN ($1::uuid, $2::uuid, $3::uuid)",
                                   {w.ownerB.toUtf8(), w.fullControl.toUtf8(), w.stranger.toUtf8()}), 3);

    // The token of the deleted account can no longer do anything.
    for (const QString &path : {QString("/app/account/delete"), QString("/app/businesses")}) {
        // The body holds a valid business name, so the refusal cannot be about its content. The
        // message also differs from the "Sign in required" of a request without a token.
        const TestReply again = call(w.ownerA, "POST", path, json({{"name", "Back again"}}));
        EXPECT_EQ(again.status, 401) << path.toStdString();
        EXPECT_EQ(message(again), "This account no longer exists");
    }
}

} // namespace
