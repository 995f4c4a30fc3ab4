// Every service reads token dates strictly and requires the key, whatever else a request carries.
#include "Jwt.h"
#include "TestBackend.h"
#include "TestHttp.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Signs and checks tokens inside this process; tokens sent to the running server are signed with
// `TestBackend::jwtSecret()` instead.
const QByteArray kSecret = "a-test-secret-that-is-long-enough-0123456789";

// Each token is signed and verified with the same secret, so a failure can come from the claims
// alone. The time is passed in as a fixed number, which lets the limits be tested to the second
// without a clock.
TEST(JwtClaims, DatesMustBeNumbersAndInForce)
{
    const qint64 now = 1'000'000;
    struct Case { const char *name; QJsonObject claims; Jwt::Failure failure; };
    // With now at 1,000,000, an `exp` of 1,000,000 has already expired: the token's last good
    // second is the one before. An `nbf` or `iat` of 1,000,010 passes as clock skew, while
    // 1,003,600 does not. The text "9999999999" is refused for its type although the date it
    // spells is far ahead, and a null `exp` is not treated as an absent one.
    const Case cases[] = {
        {"exp as a text", {{"exp", "9999999999"}}, Jwt::Failure::BadClaim},
        {"nbf as a text", {{"exp", now + 60}, {"nbf", "0"}}, Jwt::Failure::BadClaim},
        {"iat as an object", {{"exp", now + 60}, {"iat", QJsonObject{}}}, Jwt::Failure::BadClaim},
        {"exp null", {{"exp", QJsonValue()}}, Jwt::Failure::BadClaim},
        {"not valid before an hour from now", {{"exp", now + 7200}, {"nbf", now + 3600}}, Jwt::Failure::NotYetValid},
        {"issued in an hour", {{"exp", now + 7200}, {"iat", now + 3600}}, Jwt::Failure::IssuedInFuture},
        {"exp reached", {{"exp", now}}, Jwt::Failure::Expired},
        {"exp far beyond any integer", {{"exp", 1e300}}, Jwt::Failure::None},
        {"nbf within the clock skew", {{"exp", now + 60}, {"nbf", now + 10}, {"iat", now + 10}}, Jwt::Failure::None},
        {"no dates at all", {{"sub", "u1"}}, Jwt::Failure::None},
    };
    for (const Case &c : cases) {
        const Jwt::Verified verified = Jwt::verify(Jwt::sign(c.claims, kSecret), kSecret, now);
        EXPECT_EQ(verified.failure, c.failure) << c.name;
    }
    // The result also names the offending claim, here a boolean where a number belongs.
    EXPECT_EQ(Jwt::verify(Jwt::sign({{"nbf", true}}, kSecret), kSecret, now).badClaim, "nbf");
}

// Builds a token for a newly created user that is in order for an hour, then lays `extra` over it,
// so a test spells out just the claim it wants to spoil.
QByteArray tokenWith(const QJsonObject &extra)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonObject claims{{"sub", TestBackend::createUser()}, {"role", "authenticated"}, {"aud", "authenticated"},
                       {"iat", now}, {"exp", now + 3600},
                       {"session_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
    // Inserting under an existing key replaces its value: {"exp", now - 10} takes the place of now
    // + 3600 and the other claims stay as they were.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        claims.insert(it.key(), it.value());
    return Jwt::sign(claims, TestBackend::jwtSecret());
}

// Sends one spoiled token to five services and expects a refusal in the form that service uses.
// REST answers 401 with `code` and `message`, storage 403 with `error`, and auth 403 with
// `error_code`. The app API and broadcast are held to their 401 status alone.
TEST(TokenClaims, EveryServiceRefusesBadDates)
{
    ZENTU_REQUIRE_BACKEND();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    struct Token { const char *name; QJsonObject claims; const char *restCode; const char *restMessage; };
    // The REST code is the same for all four, so the message is what shows that the intended claim
    // was refused. The future dates lie a full hour ahead, well past the ten seconds of skew
    // accepted in the test above.
    const Token tokens[] = {
        {"expired", {{"exp", now - 10}}, "PGRST303", "JWT expired"},
        {"exp as a text", {{"exp", QString::number(now + 3600)}}, "PGRST303", "The JWT 'exp' claim must be a number"},
        {"nbf in the future", {{"nbf", now + 3600}}, "PGRST303", "JWT not yet valid"},
        {"iat in the future", {{"iat", now + 3600}}, "PGRST303", "JWT issued at future"},
    };
    for (const Token &t : tokens) {
        SCOPED_TRACE(t.name);
        const QByteArray token = tokenWith(t.claims);
        const TestReply rest = TestHttp(token).get("/rest/v1/businesses?select=id");
        EXPECT_EQ(rest.status, 401) << rest.body.constData();
        EXPECT_EQ(rest.json().object().value("code").toString(), t.restCode);
        EXPECT_EQ(rest.json().object().value("message").toString(), t.restMessage);

        const TestReply storage = TestHttp(token).post("/storage/v1/object/list/user-assets", "{}");
        EXPECT_EQ(storage.status, 403) << storage.body.constData();
        EXPECT_EQ(storage.json().object().value("error").toString(), "InvalidJWT");

        const TestReply auth = TestHttp(token).get("/auth/v1/user");
        EXPECT_EQ(auth.status, 403) << auth.body.constData();
        EXPECT_EQ(auth.json().object().value("error_code").toString(), "bad_jwt");

        const TestReply api = TestHttp(token).post("/api/v1/app/businesses", "{}");
        EXPECT_EQ(api.status, 401) << api.body.constData();

        const TestReply broadcast = TestHttp(token).post("/realtime/v1/api/broadcast", "{}");
        EXPECT_EQ(broadcast.status, 401) << broadcast.body.constData();
    }
}

TEST(TokenClaims, TheKeyIsRequiredBesideAValidBearer)
{
    ZENTU_REQUIRE_BACKEND();
    // One token with no overrides serves all the paths, so the bearer cannot be the reason for a
    // refusal.
    const QByteArray token = tokenWith({});
    // `status` is the answer expected without the key; storage uses 403 where the others use 401.
    struct Case { const char *path; QByteArray method; int status; };
    const Case cases[] = {
        {"/rest/v1/businesses?select=id", "GET", 401},
        {"/rest/v1/rpc/get_app_context", "POST", 401},
        {"/storage/v1/object/list/user-assets", "POST", 403},
        {"/storage/v1/bucket", "GET", 403},
        {"/auth/v1/user", "GET", 401},
        {"/realtime/v1/api/broadcast", "POST", 401},
    };
    for (const Case &c : cases) {
        // The empty `apikey` stands in for the key that `TestHttp` sends by itself, as the second
        // request shows by setting none. The body is checked too, because a 401 or 403 alone could
        // have another cause.
        const TestReply withoutKey = TestHttp(token).header("apikey", "").request(c.method, c.path, "{}");
        EXPECT_EQ(withoutKey.status, c.status) << c.path << withoutKey.body.constData();
        EXPECT_TRUE(withoutKey.body.contains("No API key found in request")) << c.path;
        // The same request with its key must end differently, which ties the refusal to the key.
        // The exact status is left open because `{}` need not be a useful body for each path.
        const TestReply withKey = TestHttp(token).request(c.method, c.path, "{}");
        EXPECT_NE(withKey.status, c.status) << c.path << withKey.body.constData();
    }
}

} // namespace
