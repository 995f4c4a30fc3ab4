// Invite codes: only the business's owner reads them. The team's rows stay readable to whoever
// reads the team (the owner, full-control members), without the code.
#include "BusinessWorld.h"
#include "TestBackend.h"
#include "TestHttp.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

TestReply getAs(const QString &userId, const QString &pathAndQuery)
{
    return TestHttp(TestBackend::tokenFor(userId)).get(pathAndQuery);
}

// Calls the function that lists a business's open codes, the route by which an owner reads them,
// as opposed to selecting from the table.
TestReply codesAs(const QString &userId, const QString &businessId)
{
    TestHttp http(TestBackend::tokenFor(userId));
    http.header("Content-Type", "application/json");
    return http.post("/rest/v1/rpc/business_invite_codes",
                     QJsonDocument(QJsonObject{{"p_business_id", businessId}}).toJson(QJsonDocument::Compact));
}

} // namespace

TEST(InviteCodeAccess, OnlyTheOwnerReadsTheCodes)
{
    ZENTU_REQUIRE_BACKEND();
    const BusinessWorld w = BusinessWorld::make();
    qint64 invitedId = 0;
    const QString code = BusinessWorld::invite(w.ownerA, w.businessA, TestBackend::uniqueEmail("invited"),
                                               {"add_item"}, &invitedId);
    // Gives B an open code of its own, so the checks on B's list after the loop do not run against
    // an empty list.
    const QString codeB = BusinessWorld::invite(w.ownerB, w.businessB, TestBackend::uniqueEmail("invitedb"), {});
    // An empty string is contained in any body, so without this stop the "does not contain the
    // code" checks would fail for a misleading reason.
    ASSERT_FALSE(code.isEmpty());

    const struct {
        const char *who;
        QString user;
        bool readsTeam;    // sees the invited member's row (without the code)
        bool readsCodes;
    } cases[] = {
        {"the owner", w.ownerA, true, true},
        {"a full-control member", w.fullControl, true, false},
        {"a member with one permission", w.itemAdder, false, false},
        {"another business's owner", w.ownerB, false, false},
        {"a stranger", w.stranger, false, false},
    };
    // Filtering on the membership id leaves out the members who already joined A, so a reader of
    // the team gets exactly one row.
    const QString rows = "/rest/v1/business_memberships?business_id=eq." + w.businessA + "&id=eq." +
                         QString::number(invitedId);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        // The code column is refused to everyone over the table; the rest of the row is not.
        for (const char *select : {"id,invite_code", "*"}) {
            // Selecting "*" includes the code column and is therefore refused as a whole, even for
            // the owner. Clients have to name the columns they want, as the next request does.
            const TestReply withCode = getAs(c.user, rows + "&select=" + select);
            EXPECT_GE(withCode.status, 400) << select << ": " << withCode.body.toStdString();
            EXPECT_FALSE(withCode.body.contains(code.toUtf8()));
        }
        const TestReply team = getAs(c.user, rows + "&select=id,member_name,invite_email,status,permissions");
        ASSERT_EQ(team.status, 200) << team.body.toStdString();
        // Rows a user may not see are left out without an error: the itemAdder, for example, gets
        // 200 and an empty array.
        EXPECT_EQ(team.json().array().size(), c.readsTeam ? 1 : 0);

        const TestReply codes = codesAs(c.user, w.businessA);
        if (c.readsCodes) {
            ASSERT_EQ(codes.status, 200) << codes.body.toStdString();
            // The whole array is compared, so a spent code of one of the four joined members, or
            // B's code, would fail the test too.
            EXPECT_EQ(codes.json().array(),
                      (QJsonArray{QJsonObject{{"id", invitedId}, {"invite_code", code}}}))
                << "only this business's open codes";
        } else {
            EXPECT_EQ(codes.status, 403) << codes.body.toStdString();
            EXPECT_EQ(codes.json().object().value("message").toString(), "Only the business owner can see invite codes");
            EXPECT_FALSE(codes.body.contains(code.toUtf8()));
        }
    }
    // Checked in both directions: B's owner gets B's code and not A's, so the list follows the
    // business asked for.
    EXPECT_FALSE(codesAs(w.ownerB, w.businessB).body.contains(code.toUtf8()));
    EXPECT_TRUE(codesAs(w.ownerB, w.businessB).body.contains(codeB.toUtf8()));

    // A revoked invitation's code is gone, and with it from the owner's list.
    ASSERT_TRUE(runAs(w.ownerA, "SELECT app_api.remove_member($1, $2, false)",
                      {w.businessA.toUtf8(), QByteArray::number(invitedId)}).ok);
    // The list is empty because this was A's only unclaimed invitation.
    EXPECT_EQ(codesAs(w.ownerA, w.businessA).json().array(), QJsonArray{});
}

// Repeats the refusal in plain SQL under the user's role, where a statement can use the column
// without returning it.
TEST(InviteCodeAccess, ADirectStatementCannotReachTheCodeEither)
{
    ZENTU_REQUIRE_BACKEND();
    const BusinessWorld w = BusinessWorld::make();
    BusinessWorld::invite(w.ownerA, w.businessA, TestBackend::uniqueEmail("invited"), {});
    // Filtering or sorting on the column would reveal it a character at a time.
    for (const QByteArray sql : {QByteArray("SELECT count(*) FROM business_memberships WHERE invite_code LIKE 'ZEN-%'"),
                                 QByteArray("SELECT id FROM business_memberships ORDER BY invite_code LIMIT 1"),
                                 QByteArray("SELECT to_jsonb(m) FROM business_memberships m")}) {
        SCOPED_TRACE(sql.constData());
        // Both of these users can read the team's rows, so a refusal here comes from the column
        // and not from hidden rows.
        for (const QString &user : {w.ownerA, w.fullControl}) {
            const SqlOutcome outcome = runAs(user, sql);
            EXPECT_FALSE(outcome.ok);
            // 42501 is PostgreSQL's insufficient_privilege. Checking it rules out a statement that
            // failed for another reason, such as a misspelt column. The to_jsonb(m) form is
            // refused because it reads the whole row, code included.
            EXPECT_EQ(outcome.sqlState, "42501");
        }
    }
}
