/*
 * Signs tokens with a fixed secret and verifies them at a time the tests pass in, so expiry
 * depends on small numbers and not on the clock. One test follows a token through to its claims;
 * the other alters a signed token or its conditions and expects the matching Failure.
 */
#include "Jwt.h"

#include <gtest/gtest.h>

namespace {

const QByteArray kSecret = "a-test-secret-that-is-long-enough-0123456789";

TEST(Jwt, SignedTokenVerifiesWithItsClaims)
{
    const QByteArray token = Jwt::sign({{"sub", "u1"}, {"role", "authenticated"}, {"exp", 2000}}, kSecret);
    const Jwt::Verified verified = Jwt::verify(token, kSecret, 1000);
    ASSERT_TRUE(verified.ok());
    EXPECT_EQ(verified.claims.value("sub").toString(), "u1");
}

TEST(Jwt, RefusesForgedExpiredAndMalformedTokens)
{
    const QByteArray token = Jwt::sign({{"sub", "u1"}, {"exp", 2000}}, kSecret);
    const QList<QByteArray> parts = token.split('.');
    // Header and payload are well formed and the signature is empty, but the last dot keeps three
    // parts, so the refusal is BadSignature and not Malformed.
    const QByteArray unsignedToken = QByteArray(R"({"alg":"none","typ":"JWT"})").toBase64(
                                         QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        + '.' + parts[1] + '.';
    const QByteArray otherPayload = QByteArray(R"({"sub":"admin","exp":2000})").toBase64(
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);

    struct Case { const char *name; QByteArray token; qint64 now; Jwt::Failure failure; };
    // The expired case verifies at exactly 2000, the token's exp: a token is already refused in
    // that second.
    const Case cases[] = {
        {"wrong secret", Jwt::sign({{"sub", "u1"}}, "another-secret-another-secret-another"), 1000, Jwt::Failure::BadSignature},
        {"payload swapped", parts[0] + '.' + otherPayload + '.' + parts[2], 1000, Jwt::Failure::BadSignature},
        {"alg none", unsignedToken, 1000, Jwt::Failure::BadSignature},
        {"expired", token, 2000, Jwt::Failure::Expired},
        {"two parts", parts[0] + '.' + parts[1], 1000, Jwt::Failure::Malformed},
        {"garbage", "not-a-token", 1000, Jwt::Failure::Malformed},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Jwt::verify(c.token, kSecret, c.now).failure, c.failure) << c.name;
}

} // namespace
