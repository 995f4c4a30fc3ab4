/*
 * Runs password accounts through a live backend: setPassword writes the account, token("password",
 * ...) signs in over HTTP, and the admin connection reads auth.users to see what was really
 * stored. The tests cover a password that is set and later replaced, sign-ins that must fail, and
 * passwords or addresses that must not be accepted. Every address under test comes from
 * uniqueEmail, except the deliberately malformed one, so the tests do not depend on each other's
 * rows.
 */
#include "AuthTestSupport.h"
#include "TestBackend.h"

#include <gtest/gtest.h>

using namespace AuthTest;

namespace {

TEST(AuthPassword, OperatorSetsPasswordThenUserSignsIn)
{
    ZENTU_REQUIRE_BACKEND();
    const QString email = TestBackend::uniqueEmail("pw");
    const QByteArray password = "correct horse 42";
    QString output;
    // The address goes in as upper case, while the query and sign-ins below use the original
    // spelling. They find the account only if the case was folded on the way in.
    ASSERT_EQ(setPassword(email.toUpper(), password, &output), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QString::fromLatin1(password))) << "the password was echoed";

    // Stored as a bcrypt hash, never as given.
    const PgResult stored = TestBackend::admin()->exec(
        "SELECT encrypted_password, email_confirmed_at IS NOT NULL FROM auth.users WHERE email = $1", {email.toUtf8()});
    ASSERT_EQ(stored.rows(), 1);
    // bcrypt hashes open with "$2", as in "$2a$" or "$2b$", so this leaves the variant and the
    // cost free.
    EXPECT_TRUE(stored.value(0, 0).startsWith("$2")) << stored.value(0, 0).constData();
    EXPECT_FALSE(stored.value(0, 0).contains(password));
    EXPECT_EQ(stored.value(0, 1), "t");

    const TestReply signedIn = token("password", {{"email", email}, {"password", QString::fromLatin1(password)}});
    ASSERT_EQ(signedIn.status, 200) << signedIn.body.constData();
    const QJsonObject session = signedIn.json().object();
    EXPECT_EQ(session.value("user").toObject().value("email").toString(), email);
    EXPECT_EQ(user(session.value("access_token").toString().toLatin1()).status, 200);

    // A second run changes the password: the old one stops working.
    ASSERT_EQ(setPassword(email, "another secret 7"), 0);
    EXPECT_EQ(token("password", {{"email", email}, {"password", QString::fromLatin1(password)}}).status, 400);
    EXPECT_EQ(token("password", {{"email", email}, {"password", "another secret 7"}}).status, 200);
}

TEST(AuthPassword, WrongCredentialsAreOneAnswer)
{
    ZENTU_REQUIRE_BACKEND();
    const QString email = TestBackend::uniqueEmail("pwbad");
    ASSERT_EQ(setPassword(email, "right-password"), 0);
    const QString codeOnly = TestBackend::uniqueEmail("pwnone");
    TestBackend::createUser(codeOnly);

    struct Case { const char *name; QJsonObject body; };
    const Case cases[] = {
        {"wrong password", {{"email", email}, {"password", "wrong-password"}}},
        {"unknown address", {{"email", TestBackend::uniqueEmail("ghost")}, {"password", "right-password"}}},
        {"account without a password", {{"email", codeOnly}, {"password", "right-password"}}},
        {"empty password", {{"email", email}, {"password", ""}}},
        {"SQL in the password", {{"email", email}, {"password", "' OR '1'='1"}}},
    };
    // Status, error code and message must match in every case: a difference would tell a caller
    // which addresses have an account, or which accounts have no password.
    for (const Case &c : cases) {
        const TestReply reply = token("password", c.body);
        EXPECT_EQ(reply.status, 400) << c.name << ": " << reply.body.constData();
        EXPECT_EQ(reply.json().object().value("error_code").toString(), "invalid_credentials") << c.name;
        EXPECT_EQ(reply.json().object().value("msg").toString(), "Invalid login credentials") << c.name;
    }
}

TEST(AuthPassword, SetPasswordRefusesBadInput)
{
    ZENTU_REQUIRE_BACKEND();
    struct Case { const char *name; QString email; QByteArray password; };
    const Case cases[] = {
        {"too short", TestBackend::uniqueEmail("short"), "12345"},
        {"empty", TestBackend::uniqueEmail("empty"), ""},
        {"longer than bcrypt keeps", TestBackend::uniqueEmail("long"), QByteArray(73, 'x')},
        {"not an address", "not-an-address", "long enough"},
    };
    // bcrypt reads 72 bytes, so the 73-byte case is one over: if it were accepted, its last byte
    // would not count at sign-in.
    for (const Case &c : cases) {
        EXPECT_NE(setPassword(c.email, c.password), 0) << c.name;
        const PgResult rows = TestBackend::admin()->exec("SELECT count(*) FROM auth.users WHERE email = lower($1)",
                                                         {c.email.toUtf8()});
        // count(*) answers one row even when nothing matches, so "0" shows that the refusal left
        // no account behind.
        EXPECT_EQ(rows.text(0, 0), "0") << c.name;
    }
}

} // namespace
