/*
 * Follows mailed sign-in links in both of their forms. With a PKCE challenge, sendCode stores the
 * flow, the link redirects with a one-time code, and token("pkce", ...) trades that code and the
 * verifier for a session. Without a challenge, the redirect carries the tokens themselves in the
 * URL fragment. The tests read the link out of the newest mail for an address, so each scenario
 * that mails uses an address of its own.
 */
#include "AuthTestSupport.h"
#include "TestBackend.h"

#include <QCryptographicHash>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace AuthTest;

namespace {

const QString kSite = "http://127.0.0.1:3000"; // the server's default site address

// The S256 transform: the 32-byte SHA-256 digest becomes 43 characters of base64url without
// padding. Padding or the plain base64 alphabet would give a text that does not match what the
// server derives from the verifier.
QString challengeOf(const QByteArray &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Sends a code with a PKCE challenge and follows the mailed link; answers the redirect.
QString followPkceLink(const QString &email, const QByteArray &verifier, const QString &redirectTo)
{
    const TestReply sent = sendCode(email, {{"code_challenge", challengeOf(verifier)}, {"code_challenge_method", "s256"}},
                                    "?redirect_to=" + QUrl::toPercentEncoding(redirectTo));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns a QString.
    EXPECT_EQ(sent.status, 200) << sent.body.constData();
    return locationOf(linkIn(latestMail(email)));
}

// Gives an empty string when the redirect has no code parameter, for instance when it carries an
// error instead.
QString codeFrom(const QString &location)
{
    return QUrlQuery(QUrl(location)).queryItemValue("code");
}

TEST(AuthPkce, MailedLinkGivesCodeThatOnlyTheVerifierRedeems)
{
    ZENTU_REQUIRE_BACKEND();
    // 9 + 60 + 11 = 80 characters, inside the 43 to 128 that PKCE allows for a verifier.
    const QByteArray verifier = "verifier-" + QByteArray(60, 'v') + "-0123456789";
    const QString email = TestBackend::uniqueEmail("pkce");
    int status = 0;
    const TestReply sent = sendCode(email, {{"code_challenge", challengeOf(verifier)}, {"code_challenge_method", "s256"}},
                                    "?redirect_to=" + QUrl::toPercentEncoding(kSite + "/callback"));
    ASSERT_EQ(sent.status, 200) << sent.body.constData();
    const QString mail = latestMail(email);
    // Following the link spends it, so the redirect is kept and the link is not opened again until
    // the check for reuse below.
    const QString location = locationOf(linkIn(mail), &status);
    EXPECT_EQ(status, 303);
    ASSERT_TRUE(location.startsWith(kSite + "/callback?code=")) << location.toStdString();
    EXPECT_FALSE(location.contains("access_token")) << "tokens in the browser's address in the code flow";

    const TestReply exchanged = token("pkce", {{"auth_code", codeFrom(location)}, {"code_verifier", QString::fromLatin1(verifier)}});
    ASSERT_EQ(exchanged.status, 200) << exchanged.body.constData();
    const QJsonObject session = exchanged.json().object();
    EXPECT_EQ(session.value("user").toObject().value("email").toString(), email);
    EXPECT_EQ(user(session.value("access_token").toString().toLatin1()).status, 200);

    // Once only: the code, and the link that produced it.
    EXPECT_EQ(token("pkce", {{"auth_code", codeFrom(location)}, {"code_verifier", QString::fromLatin1(verifier)}}).status, 404);
    EXPECT_TRUE(locationOf(linkIn(mail)).contains("error_code=otp_expired"));
    // The six digits of the same mail died with the link.
    EXPECT_EQ(verify(email, codeIn(mail)).status, 403);
}

TEST(AuthPkce, RefusesWrongVerifierExpiredFlowAndForeignRedirects)
{
    ZENTU_REQUIRE_BACKEND();
    const QByteArray verifier = QByteArray(50, 'a') + "-right";

    // A wrong verifier is refused, and the code cannot be tried again.
    const QString email = TestBackend::uniqueEmail("pkcebad");
    const QString code = codeFrom(followPkceLink(email, verifier, kSite));
    ASSERT_FALSE(code.isEmpty());
    // Both verifiers are 56 characters long, so the refusal rests on their content and not on
    // their length.
    const TestReply wrong = token("pkce", {{"auth_code", code}, {"code_verifier", QString(50, 'b') + "-wrong"}});
    EXPECT_EQ(wrong.status, 403) << wrong.body.constData();
    EXPECT_EQ(wrong.json().object().value("error_code").toString(), "bad_code_verifier");
    // The right verifier now gets 404 as well: a single failed try has used up the code, which
    // leaves no room for guessing.
    EXPECT_EQ(token("pkce", {{"auth_code", code}, {"code_verifier", QString::fromLatin1(verifier)}}).status, 404);

    // An expired flow.
    const QString late = TestBackend::uniqueEmail("pkcelate");
    const QString lateCode = codeFrom(followPkceLink(late, verifier, kSite));
    // Moves the expiry into the past instead of waiting for it. The verifier sent next is the
    // right one, so only the expiry can cause the refusal.
    TestBackend::admin()->exec("UPDATE auth.flow_state SET expires_at = now() - interval '1 second' "
                               "WHERE user_id = (SELECT id FROM auth.users WHERE email = $1)", {late.toUtf8()});
    const TestReply expired = token("pkce", {{"auth_code", lateCode}, {"code_verifier", QString::fromLatin1(verifier)}});
    EXPECT_EQ(expired.status, 403) << expired.body.constData();
    EXPECT_EQ(expired.json().object().value("error_code").toString(), "flow_state_expired");

    // A made-up code and missing fields.
    EXPECT_EQ(token("pkce", {{"auth_code", "made-up"}, {"code_verifier", QString::fromLatin1(verifier)}}).status, 404);
    // A missing verifier is a malformed request (400), told apart from a well-formed one whose
    // code is unknown (404).
    EXPECT_EQ(token("pkce", {{"auth_code", "made-up"}}).status, 400);

    // A link never forwards to an address outside the site or this machine.
    const QString away = TestBackend::uniqueEmail("pkceaway");
    const QString location = followPkceLink(away, verifier, "https://attacker.example/steal");
    // The sign-in still goes on, but the code lands on the default site and the requested address
    // is dropped, path included.
    EXPECT_TRUE(location.startsWith(kSite + "?code=")) << location.toStdString();
}

TEST(AuthPkce, LinkWithoutChallengeSignsInThroughTheFragment)
{
    ZENTU_REQUIRE_BACKEND();
    const QString email = TestBackend::uniqueEmail("implicit");
    ASSERT_EQ(sendCode(email, {}, "?redirect_to=" + QUrl::toPercentEncoding(kSite + "/done")).status, 200);
    const QString location = locationOf(linkIn(latestMail(email)));
    ASSERT_TRUE(location.startsWith(kSite + "/done#")) << location.toStdString();
    // The fragment is written as key=value pairs joined by "&", so QUrlQuery can parse it.
    // Browsers do not send this part of an address to a server.
    const QUrlQuery fragment(QUrl(location).fragment());
    EXPECT_EQ(fragment.queryItemValue("token_type"), "bearer");
    EXPECT_EQ(fragment.queryItemValue("type"), "magiclink");
    EXPECT_EQ(user(fragment.queryItemValue("access_token").toLatin1()).status, 200);
    // Both tokens are proved by use: the access token reads the user, the refresh token gets a new
    // session reply.
    EXPECT_EQ(token("refresh_token", {{"refresh_token", fragment.queryItemValue("refresh_token")}}).status, 200);
}

} // namespace
