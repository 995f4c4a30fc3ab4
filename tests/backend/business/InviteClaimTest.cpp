// Joining a business with an invite code: every answer the join screen knows.
#include "BusinessWorld.h"
#include "TestBackend.h"
#include "TestHttp.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Through the REST interface, the code sent as typed.
QJsonObject claim(const QString &userId, const QString &code)
{
    TestHttp http(TestBackend::tokenFor(userId));
    http.header("Content-Type", "application/json");
    const TestReply reply = http.post("/rest/v1/rpc/claim_business_invite_code",
                                      QJsonDocument(QJsonObject{{"p_code", code}}).toJson());
    // Refusals also come back as 200, with success = false and a reason in the body, so callers
    // must look at those fields and not at the status.
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.json().object();
}

// Each test gets its own owner and business, so invitations and memberships from one test cannot
// affect another.
class InviteClaim : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        owner = BusinessWorld::newUser();
        business = BusinessWorld::createBusiness(owner, "Chitra Textiles");
    }
    QString owner, business;
};

TEST_F(InviteClaim, ACodeJoinsOnceWhateverItsLetterCase)
{
    QString email;
    const QString invitee = BusinessWorld::newUser(&email);
    const QString code = BusinessWorld::invite(owner, business, email, {"create_invoice"});
    // The letters of the prefix also ensure that toLower() below really changes the code.
    ASSERT_TRUE(code.startsWith("ZEN-")) << code.toStdString();

    // A code like ZEN-ABCDEF goes out as "  zen-abcdef ", so this covers both the surrounding
    // blanks and the letter case.
    const QJsonObject joined = claim(invitee, "  " + code.toLower() + " ");
    EXPECT_EQ(joined.value("success"), true);
    EXPECT_EQ(joined.value("business_id").toString(), business);
    // Read with admin rights to check the stored row itself: active, stamped with a join time, and
    // holding exactly the invited permission.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM business_memberships WHERE business_id = $1 AND user_id = $2 "
                                   "AND status = 'active' AND joined_at IS NOT NULL AND permissions = '{create_invoice}'",
                                   {business.toUtf8(), invitee.toUtf8()}),
              1);

    // Single use: the same person is told they joined, anyone else that the code is spent.
    EXPECT_EQ(claim(invitee, code).value("reason").toString(), "already_joined");
    // This account's address differs from the invited one too, yet the answer is invalid_code and
    // not email_mismatch: a spent code is treated as unknown before the address matters.
    EXPECT_EQ(claim(BusinessWorld::newUser(), code).value("reason").toString(), "invalid_code");
}

TEST_F(InviteClaim, EveryRefusalHasItsReason)
{
    QString email, otherEmail, memberEmail, phoneEmail;
    const QString invitee = BusinessWorld::newUser(&email);
    const QString member = BusinessWorld::newUser(&memberEmail);
    const QString phoneUser = BusinessWorld::newUser(&phoneEmail);
    // The membership must exist before the table below runs, since the already_member case depends
    // on it.
    BusinessWorld::join(owner, business, member, memberEmail, {"add_item"});

    // Stays open throughout the test: two refusals use it, and the last line claims it
    // successfully.
    const QString forInvitee = BusinessWorld::invite(owner, business, email, {"add_item"});
    qint64 revokedId = 0;
    const QString revoked = BusinessWorld::invite(owner, business, TestBackend::uniqueEmail("gone"), {}, &revokedId);
    // Revoking takes the membership id, not the code, which is why invite hands the id back
    // through its pointer.
    ASSERT_TRUE(runAs(owner, "SELECT app_api.remove_member($1, $2, false)", {business.toUtf8(), QByteArray::number(revokedId)}).ok);
    qint64 expiredId = 0;
    // The added ".in" makes this a different address from the invitee's. The expected answer is
    // still invalid_code, so expiry takes precedence over an address mismatch.
    const QString expired = BusinessWorld::invite(owner, business, email.toUpper() + ".in", {}, &expiredId);
    TestBackend::admin()->exec("UPDATE business_memberships SET invite_expires_at = now() - interval '1 minute' WHERE id = $1",
                               {QByteArray::number(expiredId)});
    // Sent to an address that is not the member's, so the expected already_member shows that
    // membership is reported ahead of the mismatch.
    const QString secondForMember = BusinessWorld::invite(owner, business, TestBackend::uniqueEmail("second"), {});
    // Invitations made for a phone number by earlier versions.
    qint64 phoneId = 0;
    // Invited under the user's own address, so the address gives no ground for refusal and only
    // the phone numbers differ: 919845012345 on the invitation, 919845099999 on the account.
    const QString forPhone = BusinessWorld::invite(owner, business, phoneEmail, {}, &phoneId);
    TestBackend::admin()->exec("UPDATE business_memberships SET invite_phone = '+91 98450 12345' WHERE id = $1",
                               {QByteArray::number(phoneId)});
    TestBackend::admin()->exec("UPDATE auth.users SET phone = '919845099999' WHERE id = $1", {phoneUser.toUtf8()});
    // An invitation issued by someone who is not the owner (no longer possible through the service).
    qint64 ownTeamId = 0;
    const QString ownTeam = BusinessWorld::invite(owner, business, TestBackend::uniqueEmail("team"), {}, &ownTeamId);
    // The member is now the issuer while also being an active member of the business, so the case
    // expects cannot_join_own_team to win over already_member.
    TestBackend::admin()->exec("UPDATE business_memberships SET invited_by = $2 WHERE id = $1",
                               {QByteArray::number(ownTeamId), member.toUtf8()});

    struct Case { const char *what; QString user; QString code; const char *reason; };
    const Case cases[] = {
        {"unknown code", invitee, "ZEN-ZZZZZZ", "invalid_code"},
        {"empty code", invitee, "   ", "invalid_code"},
        {"revoked invitation", invitee, revoked, "invalid_code"},
        {"expired invitation", invitee, expired, "invalid_code"},
        {"owner claims an invite of their business", owner, forInvitee, "cannot_join_own_business"},
        {"issuer claims their own invite", member, ownTeam, "cannot_join_own_team"},
        {"member claims a second invite of the business", member, secondForMember, "already_member"},
        {"another account than the invited address", BusinessWorld::newUser(), forInvitee, "email_mismatch"},
        {"another phone than the invited number", phoneUser, forPhone, "phone_mismatch"},
    };
    for (const Case &c : cases) {
        const QJsonObject answer = claim(c.user, c.code);
        // Compares the JSON value itself: a missing "success" key fails here, whereas toBool()
        // would have read it as false.
        EXPECT_EQ(answer.value("success"), false) << c.what;
        EXPECT_EQ(answer.value("reason").toString(), c.reason) << c.what;
        // Only the key's presence is checked; its value may differ between refusals.
        EXPECT_TRUE(answer.contains("business_id")) << c.what;
    }
    // None of the refusals used up the invitee's own code.
    EXPECT_EQ(claim(invitee, forInvitee).value("success"), true);
}

} // namespace
