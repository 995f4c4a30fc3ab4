/*
 * Checks how long a session lives and which tokens can speak for it. A sign-in yields an access
 * token and a refresh token tied to one session; refreshing replaces the tokens but keeps the
 * session, while reuse of a spent refresh token or a logout ends it. The small helpers pick tokens
 * and the session id out of a session reply, and the tests then try those tokens on the user,
 * refresh and logout endpoints. Forged tokens are built from a real session's claims, so each
 * differs from a valid one in a known way.
 */
#include "AuthTestSupport.h"
#include "AuthTokens.h"
#include "Jwt.h"
#include "TestBackend.h"

#include <QDateTime>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace AuthTest;

namespace {

QByteArray accessOf(const QJsonObject &session) { return session.value("access_token").toString().toLatin1(); }
QString refreshOf(const QJsonObject &session) { return session.value("refresh_token").toString(); }
// Reads the id from the access token's claims, after checking its signature with the backend's
// secret and its expiry against the present time. The session reply is not asked for the id
// directly.
QString sessionIdOf(const QJsonObject &session)
{
    return Jwt::verify(accessOf(session), TestBackend::jwtSecret(), QDateTime::currentSecsSinceEpoch())
        .claims.value("session_id").toString();
}

TestReply refresh(const QString &refreshToken)
{
    return token("refresh_token", {{"refresh_token", refreshToken}});
}

TEST(AuthSession, RefreshRotatesAndAReusedTokenEndsTheSession)
{
    ZENTU_REQUIRE_BACKEND();
    const QJsonObject first = signInWithCode(TestBackend::uniqueEmail("refresh"));
    ASSERT_FALSE(refreshOf(first).isEmpty());

    // Stored only as a hash.
    const PgResult stored = TestBackend::admin()->exec(
        "SELECT count(*) FILTER (WHERE token_hash = $1), count(*) FILTER (WHERE token_hash = $2) FROM auth.refresh_tokens",
        {refreshOf(first).toUtf8(), AuthTokens::sha256Hex(refreshOf(first).toUtf8())});
    // The first count looks for the token exactly as it was handed out, the second for its SHA-256
    // in hex. Together, 0 and 1 show that the row exists and holds only the hash.
    EXPECT_EQ(stored.text(0, 0), "0");
    EXPECT_EQ(stored.text(0, 1), "1");

    const TestReply rotated = refresh(refreshOf(first));
    ASSERT_EQ(rotated.status, 200) << rotated.body.constData();
    const QJsonObject second = rotated.json().object();
    EXPECT_NE(refreshOf(second), refreshOf(first));
    // Rotation replaces the token inside the same session: the session id and the user must stay
    // as they were.
    EXPECT_EQ(sessionIdOf(second), sessionIdOf(first));
    EXPECT_EQ(second.value("user").toObject().value("id"), first.value("user").toObject().value("id"));
    EXPECT_EQ(user(accessOf(second)).status, 200);

    // The spent token comes back (a stolen copy): refused, and the whole session ends.
    const TestReply reused = refresh(refreshOf(first));
    EXPECT_EQ(reused.status, 400) << reused.body.constData();
    EXPECT_EQ(reused.json().object().value("error_code").toString(), "refresh_token_already_used");
    EXPECT_EQ(reused.json().object().value("msg").toString(), "Invalid Refresh Token: Already Used");

    // The second token was never spent, yet it is refused too, and as not found rather than
    // already used, because its session has ended.
    const TestReply afterwards = refresh(refreshOf(second));
    EXPECT_EQ(afterwards.status, 400);
    EXPECT_EQ(afterwards.json().object().value("error_code").toString(), "refresh_token_not_found");
    // This access token was accepted a moment ago and is still correctly signed. The 403 shows
    // that the endpoint looks the session up and does not rely on the signature alone.
    const TestReply me = user(accessOf(second));
    EXPECT_EQ(me.status, 403);
    EXPECT_EQ(me.json().object().value("error_code").toString(), "session_not_found");
}

TEST(AuthSession, LogoutEndsOnlyThisSession)
{
    ZENTU_REQUIRE_BACKEND();
    const QString email = TestBackend::uniqueEmail("logout");
    ASSERT_EQ(setPassword(email, "logout-password"), 0);
    auto signIn = [&] {
        const TestReply reply = token("password", {{"email", email}, {"password", "logout-password"}});
        EXPECT_EQ(reply.status, 200) << reply.body.constData();
        return reply.json().object();
    };
    const QJsonObject laptop = signIn();
    const QJsonObject phone = signIn();
    // One account with two sessions: if both sign-ins shared a session, the checks on the phone
    // below would mean nothing.
    ASSERT_NE(sessionIdOf(laptop), sessionIdOf(phone));

    const TestReply out = logout(accessOf(laptop), "local");
    EXPECT_EQ(out.status, 204) << out.body.constData();
    EXPECT_TRUE(out.body.isEmpty());
    EXPECT_EQ(refresh(refreshOf(laptop)).status, 400);
    EXPECT_EQ(user(accessOf(laptop)).status, 403);

    // The phone is checked after the laptop's logout, with both of its tokens, since either could
    // have been ended along with the other session.
    EXPECT_EQ(user(accessOf(phone)).status, 200);
    EXPECT_EQ(refresh(refreshOf(phone)).status, 200);
}

TEST(AuthSession, UserRefusesForgedUnsignedAndExpiredTokens)
{
    ZENTU_REQUIRE_BACKEND();
    const QJsonObject session = signInWithCode(TestBackend::uniqueEmail("forged"));
    const QByteArray good = accessOf(session);
    // The real token has to work first, otherwise the refusals below could have some other cause.
    ASSERT_EQ(user(good).status, 200);

    const auto b64 = [](const QByteArray &raw) {
        return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    // A JWT is header.payload.signature, so parts[0], parts[1] and parts[2] can be recombined into
    // tokens that are well formed but wrong.
    const QList<QByteArray> parts = good.split('.');
    // Passing 0 as the present time puts the token's expiry far ahead; the call serves to get at
    // the claims.
    QJsonObject claims = Jwt::verify(good, TestBackend::jwtSecret(), 0).claims;
    QJsonObject otherUser = claims;
    otherUser.insert("sub", TestBackend::createUser());
    QJsonObject expired = claims;
    // Ten seconds in the past, with all other claims real, including the session id, so only the
    // expiry is wrong.
    expired.insert("exp", QDateTime::currentSecsSinceEpoch() - 10);
    QJsonObject noExpiry = claims;
    noExpiry.remove("exp");

    struct Case { const char *name; QByteArray token; int status; const char *errorCode; };
    const Case cases[] = {
        {"no token", {}, 401, "no_authorization"},
        {"garbage", "not.a.token", 403, "bad_jwt"},
        {"signed with another secret", Jwt::sign(claims, "another-secret-that-is-long-enough-0123456789"), 403, "bad_jwt"},
        {"claims swapped under the old signature",
         parts[0] + '.' + b64(QJsonDocument(otherUser).toJson(QJsonDocument::Compact)) + '.' + parts[2], 403, "bad_jwt"},
        {"unsigned (alg none)", b64(R"({"alg":"none","typ":"JWT"})") + '.' + parts[1] + '.', 403, "bad_jwt"},
        {"expired", Jwt::sign(expired, TestBackend::jwtSecret()), 403, "bad_jwt"},
        {"without expiry", Jwt::sign(noExpiry, TestBackend::jwtSecret()), 403, "bad_jwt"},
        {"signed but for no session", TestBackend::tokenFor(claims.value("sub").toString()), 403, "session_not_found"},
        {"the publishable key", TestBackend::publishableKey(), 403, "bad_jwt"},
    };
    for (const Case &c : cases) {
        const TestReply reply = user(c.token);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.constData();
        EXPECT_EQ(reply.json().object().value("error_code").toString(), c.errorCode) << c.name;
        EXPECT_FALSE(reply.body.contains("\"email\"")) << c.name;
        // Logout has to refuse the same tokens with the same status, or a forged token could end
        // someone's session.
        EXPECT_EQ(logout(c.token).status, c.status) << "logout: " << c.name;
    }
    // Several of the tokens above carry this session's own id and were also sent to logout, so the
    // session must be shown to have survived them.
    EXPECT_EQ(user(good).status, 200) << "a refused token ended the real session";
}

TEST(AuthSession, TokenGrantErrors)
{
    ZENTU_REQUIRE_BACKEND();
    struct Case { const char *name; QString grant; QJsonObject body; int status; const char *errorCode; };
    const Case cases[] = {
        {"unknown refresh token", "refresh_token", {{"refresh_token", "no-such-token"}}, 400, "refresh_token_not_found"},
        {"empty refresh token", "refresh_token", {}, 400, "refresh_token_not_found"},
        {"unsupported grant", "client_credentials", {}, 400, "validation_failed"},
        {"refresh token of the wrong type", "refresh_token", {{"refresh_token", 42}}, 400, "validation_failed"},
    };
    // A missing refresh_token counts as an unknown token, while one of the wrong JSON type, the
    // number 42, fails validation. The body's "code" field must repeat the HTTP status.
    for (const Case &c : cases) {
        const TestReply reply = token(c.grant, c.body);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.constData();
        EXPECT_EQ(reply.json().object().value("error_code").toString(), c.errorCode) << c.name;
        EXPECT_EQ(reply.json().object().value("code").toInt(), c.status) << c.name;
    }
}

} // namespace
