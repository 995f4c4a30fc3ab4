/*
 * Changes a signed-in user's metadata, password and address through PUT /auth/v1/user and checks
 * what holds afterwards. signIn makes an account with a password and keeps its access token;
 * updateUser sends the change with that token; fresh sign-ins and reads of the user then show the
 * stored state, not just the reply. A new address needs a second step, the code mailed to it,
 * before it replaces the old one. The last test adds a second server that cannot send mail, to see
 * a whole request taken back.
 */
#include "AuthTestSupport.h"
#include "TestBackend.h"

#include <QJsonArray>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace AuthTest;

namespace {

struct SignedIn {
    QString email;
    QByteArray accessToken;
};

// Also creates the account, since setPassword does so for an address it does not know. The checks
// are EXPECT because the function returns a value; after a failed sign-in the token is empty and
// the caller's requests are refused.
SignedIn signIn(const QString &email, const QByteArray &password)
{
    EXPECT_EQ(setPassword(email, password), 0);
    const TestReply reply = token("password", {{"email", email}, {"password", QString::fromUtf8(password)}});
    EXPECT_EQ(reply.status, 200) << reply.body.constData();
    return {email, reply.json().object().value("access_token").toString().toLatin1()};
}

TestReply updateUser(const QByteArray &accessToken, const QJsonObject &body)
{
    return TestHttp(accessToken).request("PUT", "/auth/v1/user", json(body));
}

TEST(AuthUserUpdate, MetadataMergesAndNullRemovesAKey)
{
    ZENTU_REQUIRE_BACKEND();
    const SignedIn me = signIn(TestBackend::uniqueEmail("meta"), "first password 1");
    TestReply first = updateUser(me.accessToken, {{"data", QJsonObject{{"name", "Ravi"}, {"shop", "Ravi Stores"}}}});
    ASSERT_EQ(first.status, 200) << first.body.constData();
    // A default QJsonValue is JSON null. "name" is not mentioned and stays, "shop" is null and
    // goes, "city" is new and is added, which leaves name and city.
    const TestReply second = updateUser(me.accessToken, {{"data", QJsonObject{{"shop", QJsonValue()}, {"city", "Pune"}}}});
    ASSERT_EQ(second.status, 200) << second.body.constData();
    EXPECT_EQ(second.json().object().value("user_metadata").toObject(),
              (QJsonObject{{"name", "Ravi"}, {"city", "Pune"}}));
    // Reads the user again, so the merge is seen in what was stored and not only in the reply to
    // the update.
    EXPECT_EQ(user(me.accessToken).json().object().value("user_metadata").toObject(),
              (QJsonObject{{"name", "Ravi"}, {"city", "Pune"}}));
}

TEST(AuthUserUpdate, PasswordChangeAndItsRefusals)
{
    ZENTU_REQUIRE_BACKEND();
    const SignedIn me = signIn(TestBackend::uniqueEmail("pass"), "first password 1");
    struct Case { const char *name; QJsonObject body; int status; const char *code; };
    const Case refusals[] = {
        {"too short", {{"password", "abc"}}, 422, "weak_password"},
        {"the same again", {{"password", "first password 1"}}, 422, "same_password"},
        {"not a text", {{"password", 12345678}}, 400, "validation_failed"},
        {"NUL in the password", {{"password", QString(QChar(0)) + "abcdefgh"}}, 400, "validation_failed"},
        {"metadata not an object", {{"data", "x"}}, 400, "validation_failed"},
        {"NUL in metadata", {{"data", QJsonObject{{"tags", QJsonArray{QStringLiteral("a") + QChar(0)}}}}}, 400,
         "validation_failed"},
    };
    // All refusals run against one account whose password must stay "first password 1" throughout,
    // or the same_password case would no longer apply. The NUL is added as a QChar because a C
    // string literal would end at it.
    for (const Case &c : refusals) {
        const TestReply reply = updateUser(me.accessToken, c.body);
        EXPECT_EQ(reply.status, c.status) << c.name << reply.body.constData();
        EXPECT_EQ(reply.json().object().value("error_code").toString(), c.code) << c.name;
    }
    // A TestHttp made without a token sends no user's authorization, so even a valid new password
    // gets 401.
    EXPECT_EQ(TestHttp().request("PUT", "/auth/v1/user", json({{"password", "new password 2"}})).status, 401);

    ASSERT_EQ(updateUser(me.accessToken, {{"password", "new password 2"}}).status, 200);
    // A fresh sign-in with each password shows that the new one replaced the old one and was not
    // merely added.
    EXPECT_EQ(token("password", {{"email", me.email}, {"password", "first password 1"}}).status, 400);
    EXPECT_EQ(token("password", {{"email", me.email}, {"password", "new password 2"}}).status, 200);
    // Only the whole password signs in, never the part before a NUL.
    EXPECT_EQ(token("password", {{"email", me.email}, {"password", "new password 2" + QString(QChar(0)) + "junk"}}).status, 400);
}

TEST(AuthUserUpdate, NewAddressHoldsOnlyAfterItsCode)
{
    ZENTU_REQUIRE_BACKEND();
    const SignedIn me = signIn(TestBackend::uniqueEmail("old"), "first password 1");
    const QString newEmail = TestBackend::uniqueEmail("new");

    // A taken address is refused, and nothing else in the request is kept.
    const QString taken = TestBackend::uniqueEmail("taken");
    TestBackend::createUser(taken);
    // The metadata in this request is valid by itself, so if "x" turned up afterwards, the update
    // would have been applied in part.
    const TestReply refused = updateUser(me.accessToken, {{"email", taken}, {"data", QJsonObject{{"x", 1}}}});
    EXPECT_EQ(refused.status, 422) << refused.body.constData();
    EXPECT_EQ(refused.json().object().value("error_code").toString(), "email_exists");
    EXPECT_TRUE(user(me.accessToken).json().object().value("user_metadata").toObject().isEmpty());

    const TestReply asked = updateUser(me.accessToken, {{"email", newEmail}});
    ASSERT_EQ(asked.status, 200) << asked.body.constData();
    // Until the code comes back, the account keeps its old address and the new one is only
    // reported as new_email.
    EXPECT_EQ(asked.json().object().value("email").toString(), me.email) << "changed before the code came back";
    EXPECT_EQ(asked.json().object().value("new_email").toString(), newEmail);
    // The code is read from the new address's mail: being able to quote it shows that the mailbox
    // can be read.
    const QString code = codeIn(latestMail(newEmail));
    ASSERT_EQ(code.size(), 6);

    const TestReply wrongType = verify(newEmail, code);  // a sign-in code check does not take it
    // The refused try must not use the code up either, since the next request confirms with the
    // same one.
    EXPECT_NE(wrongType.status, 200);
    const TestReply confirmed =
        TestHttp().post("/auth/v1/verify", json({{"type", "email_change"}, {"email", newEmail}, {"token", code}}));
    ASSERT_EQ(confirmed.status, 200) << confirmed.body.constData();
    EXPECT_EQ(confirmed.json().object().value("user").toObject().value("email").toString(), newEmail);
    // The password belongs to the account and moves with it: it signs in with the new address and
    // no longer with the old one.
    EXPECT_EQ(token("password", {{"email", newEmail}, {"password", "first password 1"}}).status, 200);
    EXPECT_EQ(token("password", {{"email", me.email}, {"password", "first password 1"}}).status, 400);
    // The code works once.
    EXPECT_NE(TestHttp().post("/auth/v1/verify", json({{"type", "email_change"}, {"email", newEmail}, {"token", code}})).status, 200);
}

// The mail of a new address goes out after the commit; a failure answered then must not
// leave the request's other changes behind.
TEST(AuthUserUpdate, AnAddressWhoseMailFailsTakesTheRestOfTheRequestBack)
{
    ZENTU_REQUIRE_BACKEND();
    QTcpServer closed; // a port nothing listens on: every mail fails at once
    // With no port given, the system picks a free one; closing the socket then leaves a port
    // number that refuses connections.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString port = QString::number(closed.serverPort());
    closed.close();
    SecondServer mailless({{"ZENTU_SMTP_HOST", "127.0.0.1"}, {"ZENTU_SMTP_PORT", port}, {"ZENTU_SMTP_TLS", "none"}});
    ASSERT_FALSE(mailless.url().isEmpty());

    // The account is made through the usual server, and its token is then used on the second one,
    // which works because both share the database and the signing secret.
    const SignedIn me = signIn(TestBackend::uniqueEmail("unmailed"), "first password 1");
    // Gives the metadata a known value first, so that a rollback can be told from metadata that
    // was never set.
    ASSERT_EQ(updateUser(me.accessToken, {{"data", QJsonObject{{"shop", "Ravi Stores"}}}}).status, 200);
    // Three changes in one request: password, metadata and address. Only the address needs a mail,
    // so the other two would succeed if sent alone.
    const TestReply failed = mailless.request(
        "PUT", "/auth/v1/user",
        json({{"password", "new password 2"}, {"data", QJsonObject{{"shop", "Other"}, {"city", "Pune"}}},
              {"email", TestBackend::uniqueEmail("unreached")}}),
        me.accessToken);
    EXPECT_EQ(failed.status, 500) << failed.body.constData();

    // The old password works and the new one does not, so the password change was undone along
    // with the address.
    EXPECT_EQ(token("password", {{"email", me.email}, {"password", "first password 1"}}).status, 200);
    EXPECT_EQ(token("password", {{"email", me.email}, {"password", "new password 2"}}).status, 400);
    const QJsonObject now = user(me.accessToken).json().object();
    // Both edits are gone: "shop" is back from "Other" to its earlier value, and "city" was not
    // left behind.
    EXPECT_EQ(now.value("user_metadata").toObject(), (QJsonObject{{"shop", "Ravi Stores"}}));
    // The pending address must go as well, or the user would appear to be waiting for a code that
    // was never delivered.
    EXPECT_TRUE(now.value("new_email").toString().isEmpty());
}

} // namespace
