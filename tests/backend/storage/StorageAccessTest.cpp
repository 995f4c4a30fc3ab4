// Who may write which names: decided by the database's row-level security, seen over HTTP.
#include "StorageFixture.h"
#include "TestBackend.h"
#include "TestHttp.h"

#include <QJsonObject>
#include <QUuid>
#include <gtest/gtest.h>

using namespace StorageFixture;

namespace {

// Checks the whole shape of a refusal, not just the status: the body repeats the code as text,
// "403", beside the fixed error and message that clients may compare.
void expectRefused(const TestReply &reply)
{
    EXPECT_EQ(reply.status, 403) << reply.body.toStdString();
    const QJsonObject error = reply.json().object();
    EXPECT_EQ(error.value("statusCode").toString(), "403");
    EXPECT_EQ(error.value("error").toString(), "Unauthorized");
    EXPECT_EQ(error.value("message").toString(), "new row violates row-level security policy");
}

TEST(StorageAccess, PrefixesDecideWhoMayWrite)
{
    ZENTU_REQUIRE_BACKEND();
    const QString me = TestBackend::createUser();
    const QString other = TestBackend::createUser();
    const QByteArray token = TestBackend::tokenFor(me);

    // The user meets every kind of tie to a business: active member, owner, invited, removed and
    // none at all. Except for the owned one, all belong to the other user, so the membership
    // status alone makes the difference.
    const QString memberOf = createBusiness(other);
    addMembership(memberOf, me, "active");
    const QString owned = createBusiness(me);
    const QString invitedTo = createBusiness(other);
    addMembership(invitedTo, me, "invited");
    const QString revokedFrom = createBusiness(other);
    addMembership(revokedFrom, me, "revoked");
    const QString stranger = createBusiness(other);

    struct Case {
        const char *label;
        QString prefix;
        bool allowed;
    };
    // The first folder of the name decides. Ids match in any case, but the whole folder must be
    // the id, so the user's own id with one "x" added is refused.
    const Case cases[] = {
        {"own user id", me, true},
        {"own user id in capitals", me.toUpper(), true},
        {"business with an active membership", memberOf, true},
        {"business the user owns", owned, true},
        {"other user's id", other, false},
        {"business with an open invite only", invitedTo, false},
        {"business the user was removed from", revokedFrom, false},
        {"business of someone else", stranger, false},
        {"id of nothing", QUuid::createUuid().toString(QUuid::WithoutBraces), false},
        {"not an id", "public", false},
        {"id with extra text", me + "x", false},
    };
    for (const Case &c : cases) {
        // Names the case in each failure message, which matters because expectRefused reports its
        // own lines, the same for every case.
        SCOPED_TRACE(c.label);
        const QString name = c.prefix + "/signature/signature_1734180000000.png";
        const TestReply reply = upload(token, name, "bytes");
        // The rows are counted as well as the status: an accepted upload leaves exactly one row,
        // and a refused one must leave none behind.
        if (c.allowed) {
            EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
            EXPECT_EQ(objectRows(name), 1);
        } else {
            expectRefused(reply);
            EXPECT_EQ(objectRows(name), 0);
        }
    }

    // A bare name (no folder) is nobody's, even when it is the user's own id.
    expectRefused(upload(token, me, "bytes"));
    // A file name without a folder has no id to check against, so it is refused like a foreign
    // one.
    expectRefused(upload(token, "logo.png", "bytes"));
    EXPECT_EQ(objectRows("logo.png"), 0);
}

TEST(StorageAccess, OthersCannotReplaceAnObjectAndAnonymousCannotWrite)
{
    ZENTU_REQUIRE_BACKEND();
    const QString owner = TestBackend::createUser();
    const QString intruder = TestBackend::createUser();
    const QString name = owner + "/hero/hero_1.png";
    // The object has to exist first; otherwise the attempts below would test creating a new one
    // rather than replacing one.
    ASSERT_EQ(upload(TestBackend::tokenFor(owner), name, "original").status, 200);

    const QByteArray intruderToken = TestBackend::tokenFor(intruder);
    // Two ways to replace are tried, one with the flag after the content type switched on, the
    // other as a PUT with it off. Both must meet the same rule.
    expectRefused(upload(intruderToken, name, "replaced", "image/png", true));
    expectRefused(upload(intruderToken, name, "replaced", "image/png", false, "PUT"));
    // An empty token stands for a caller who is not signed in. Such a caller may neither replace
    // an object nor add one beside it.
    expectRefused(upload({}, name, "replaced", "image/png", true));
    expectRefused(upload({}, owner + "/hero/new.png", "anonymous"));
    // Reading the object back shows that none of the refused attempts touched the stored bytes
    // before being turned away.
    EXPECT_EQ(TestHttp().get(publicPath(name)).body, "original");
    EXPECT_EQ(objectRows(owner + "/hero/new.png"), 0);

    // Leaving the business ends the right to write under its id.
    const QString business = createBusiness(owner);
    addMembership(business, intruder, "active");
    // This upload must succeed, or the refusal after the membership ends would prove nothing.
    ASSERT_EQ(upload(intruderToken, business + "/items/1_1.png", "member upload").status, 200);
    auto db = TestBackend::admin();
    // Only the row's status changes, while the user keeps the same token, issued before the
    // membership even existed. The next refusal therefore shows that rights are looked up at each
    // upload and not carried in the token.
    db->exec("UPDATE public.business_memberships SET status = 'revoked' WHERE business_id = $1 AND user_id = $2",
             {business.toUtf8(), intruder.toUtf8()});
    expectRefused(upload(intruderToken, business + "/items/1_2.png", "after removal"));
}

} // namespace
