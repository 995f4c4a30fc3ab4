// The sign-in session against the real local server: sign-in flows, the stored copy across a
// restart, renewal before expiry and sign-out on this device.
#include "AuthTestSupport.h"
#include "ClientTestSupport.h"
#include "SessionStore.h"
#include "TestBackend.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

using ClientTest::await;
using ClientTest::waitUntil;

// Each test gets its own preference folder and its own password user. Clients made on the same
// folder share one stored session, so destroying a client and making another stands for a restart
// of the application.
class ClientAuthSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here returns from SetUp and keeps the test body from running, so no test meets
        // a missing backend or an empty `user`.
        if (!TestBackend::available())
            GTEST_SKIP() << "needs the local backend: run through ./test.sh";
        ClientTest::ensureFixtureSchema();
        user = ClientTest::createPasswordUser("session");
    }

    QString settingsFile() const { return dir.filePath("preferences.ini"); }
    // The key is made from the server's URL. A client pointed at another address must be given
    // this key explicitly to find the same session, as the sign-out test does.
    QString storageKey() const { return SessionStore::defaultKey(TestBackend::url()); }

    // Rewrites the stored session with `change` applied, as a later start would find it.
    void editStoredSession(const std::function<void(QJsonObject &)> &change)
    {
        // The settings object is local on purpose: its destructor writes the change to the file
        // before the next client is made. Call this with no client open on the folder, since one
        // that is already running holds its own copy of the session.
        QSettings settings(settingsFile(), QSettings::IniFormat);
        QJsonObject stored = QJsonDocument::fromJson(settings.value(storageKey()).toString().toUtf8()).object();
        // An empty object means that nobody signed in first. The assertion leaves only this
        // helper, not the calling test.
        ASSERT_FALSE(stored.isEmpty());
        change(stored);
        settings.setValue(storageKey(), QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    }

    // Reads what is on file, independent of any client's memory. A missing key ends up as an empty
    // object, which is how the sign-out test recognises a removed session.
    QJsonObject storedSession() const
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        return QJsonDocument::fromJson(settings.value(storageKey()).toString().toUtf8()).object();
    }

    // The folder is deleted with the fixture, after the clients, which are local to the test
    // bodies.
    QTemporaryDir dir;
    ClientTest::TestUser user;
};

TEST_F(ClientAuthSession, SessionIsRestoredFromThePreferenceStoreAfterARestart)
{
    QString accessToken;
    {
        // The inner block destroys this client before the second is made, so only the preference
        // file carries the session over.
        auto first = ClientTest::makeClient(dir);
        EXPECT_FALSE(first->auth().currentSession().has_value());
        // The spy has to be connected before the sign-in, or the event would be missed.
        QSignalSpy events(&first->auth(), &AuthClient::authStateChanged);
        const AuthSession session = await(first->auth().signInWithPassword(user.email, ClientTest::TestUser::password()));
        accessToken = session.accessToken;
        EXPECT_EQ(session.user.id, user.id);
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events.at(0).at(0).value<AuthClient::Event>(), AuthClient::Event::SignedIn);
        await(first->from("client_fixture_items").insert(QJsonObject{{"name", "before restart"}}).execute());
    }

    // A new process: the session is there as soon as the client exists, before any request.
    auto second = ClientTest::makeClient(dir);
    // Checked before anything is awaited, so the session can only come from the file. The
    // assertion also guards the dereferences that follow.
    ASSERT_TRUE(second->auth().currentSession().has_value());
    EXPECT_EQ(second->auth().currentSession()->accessToken, accessToken);
    EXPECT_EQ(second->auth().currentUser()->email, user.email);
    // No filter is given, so the count of 1 also requires that the restored user sees no rows but
    // the one inserted above.
    const QJsonArray rows = await(second->from("client_fixture_items").select("name").data()).toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).toObject().value("name").toString(), "before restart");
    EXPECT_EQ(await(second->auth().fetchUser()).id, user.id);
}

TEST_F(ClientAuthSession, TokenIsRenewedBeforeItExpiresAndTheStoredCopyFollows)
{
    {
        // This client must be gone before the stored session is edited, so that it cannot write
        // its own copy over the change.
        auto first = ClientTest::makeClient(dir);
        await(first->auth().signInWithPassword(user.email, ClientTest::TestUser::password()));
    }
    // Kept now because the renewal replaces it; the second half of the test needs the old value.
    const QString oldRefresh = storedSession().value("refresh_token").toString();
    // As if the token were about to run out: a 12-second token with 6 seconds left is renewed
    // by the timer 3 seconds before it expires.
    const qint64 nearExpiry = QDateTime::currentSecsSinceEpoch() + 6;
    editStoredSession([&](QJsonObject &s) {
        s["expires_in"] = 12;
        s["expires_at"] = nearExpiry;
    });
    auto client = ClientTest::makeClient(dir);
    QSignalSpy events(&client->auth(), &AuthClient::authStateChanged);
    // With 6 seconds left and renewal 3 seconds before expiry, the event is due about 3 seconds
    // after the client starts. The 15000 ms are only an upper limit for a slow machine.
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }, 15000));
    EXPECT_EQ(events.at(0).at(0).value<AuthClient::Event>(), AuthClient::Event::TokenRefreshed);
    const AuthSession renewed = *client->auth().currentSession();
    EXPECT_NE(renewed.refreshToken, oldRefresh);
    EXPECT_GT(renewed.expiresAt, nearExpiry);
    EXPECT_EQ(storedSession().value("refresh_token").toString(), renewed.refreshToken);
    // The realtime socket now joins with the new token.
    EXPECT_EQ(client->realtime().accessToken(), renewed.accessToken);

    // The used refresh token is spent: a copy restored from before the renewal is refused and
    // that client signs out.
    QTemporaryDir staleDir;
    {
        // The stale copy is the renewed session with only its refresh token put back, so the
        // refusal below can have no other cause. It gets its own folder to leave the first
        // client's session alone.
        QSettings stale(staleDir.filePath("preferences.ini"), QSettings::IniFormat);
        QJsonObject old = renewed.toMap();
        old["refresh_token"] = oldRefresh;
        stale.setValue(storageKey(), QString::fromUtf8(QJsonDocument(old).toJson(QJsonDocument::Compact)));
    }
    BackendOptions manual;
    // Without the timer the explicit `refreshSession` call is the only renewal, which keeps the
    // event count below at exactly one.
    manual.autoRefreshToken = false;
    auto stale = ClientTest::makeClient(staleDir, {}, manual);
    ASSERT_TRUE(stale->auth().currentSession().has_value());
    QSignalSpy staleEvents(&stale->auth(), &AuthClient::authStateChanged);
    // A refused refresh both throws and drops the session, so a caller that catches the error is
    // already signed out.
    EXPECT_THROW(await(stale->auth().refreshSession()), BackendError);
    EXPECT_FALSE(stale->auth().currentSession().has_value());
    ASSERT_EQ(staleEvents.size(), 1);
    EXPECT_EQ(staleEvents.at(0).at(0).value<AuthClient::Event>(), AuthClient::Event::SignedOut);
}

TEST_F(ClientAuthSession, ExpiredAccessTokenIsRenewedBeforeARequest)
{
    {
        auto first = ClientTest::makeClient(dir);
        await(first->auth().signInWithPassword(user.email, ClientTest::TestUser::password()));
    }
    // A stored token that the server already refuses, and no timer to save it.
    const QString expired = QString::fromLatin1(TestBackend::tokenFor(user.id, user.email, "authenticated", -30));
    // The token and its expiry time are changed together so that they agree. The refresh token
    // stays as it was, because the renewal needs it.
    editStoredSession([&](QJsonObject &s) {
        s["access_token"] = expired;
        s["expires_at"] = QDateTime::currentSecsSinceEpoch() - 30;
    });
    BackendOptions manual;
    manual.autoRefreshToken = false;
    auto client = ClientTest::makeClient(dir, {}, manual);
    // Making the client does not renew anything by itself; the old token is still in place until
    // the request below.
    EXPECT_EQ(client->auth().currentSession()->accessToken, expired);
    // The request succeeds and leaves a different token behind, so the renewal took place on the
    // way to the server and the caller had nothing to do.
    EXPECT_NO_THROW(await(client->from("client_fixture_items").select().data()));
    EXPECT_NE(client->auth().currentSession()->accessToken, expired);
}

TEST_F(ClientAuthSession, EmailCodeSignInAndItsErrors)
{
    auto client = ClientTest::makeClient(dir);
    const QString email = TestBackend::uniqueEmail("code");
    // `true` allows an account to be made for the new address. The address is unique, so the
    // latest mail to it is the one sent here.
    await(client->auth().signInWithOtp(email, true));
    const QString code = AuthTest::codeIn(AuthTest::latestMail(email));
    ASSERT_EQ(code.size(), 6);

    QString wrong = code;
    // Changes the first digit to one that surely differs and keeps the length: 123456 becomes
    // 223456, and 904211 becomes 104211.
    wrong[0] = wrong[0] == '1' ? '2' : '1';
    // A try block rather than EXPECT_THROW, because the error's contents are checked too.
    // ADD_FAILURE is reached only if nothing was thrown.
    try {
        await(client->auth().verifyOtp(email, wrong));
        ADD_FAILURE() << "a wrong code was accepted";
    } catch (const BackendError &error) {
        EXPECT_GE(error.status(), 400);
        EXPECT_FALSE(error.code().isEmpty());
        EXPECT_FALSE(error.message().isEmpty());
    }
    EXPECT_FALSE(client->auth().currentSession().has_value());

    // The right code still works after the wrong attempt, so one mistyped code does not use it up.
    const AuthSession session = await(client->auth().verifyOtp(email, code));
    EXPECT_EQ(session.user.email, email);
    EXPECT_EQ(storedSession().value("user").toObject().value("email").toString(), email);

    // No account is made for an unknown address when creation is off.
    const QString stranger = TestBackend::uniqueEmail("stranger");
    EXPECT_THROW(await(client->auth().signInWithOtp(stranger, false)), BackendError);
    EXPECT_EQ(TestBackend::admin()->exec("SELECT count(*) FROM auth.users WHERE email = $1", {stranger.toUtf8()}).text(0, 0), "0");
}

TEST_F(ClientAuthSession, MailedLinkSignsInThroughTheCodeExchange)
{
    auto client = ClientTest::makeClient(dir);
    const QString email = TestBackend::uniqueEmail("link");
    await(client->auth().signInWithOtp(email, true));
    const QString location = AuthTest::locationOf(AuthTest::linkIn(AuthTest::latestMail(email)));
    ASSERT_TRUE(location.contains("code=")) << location.toStdString();

    // The client that asked for the mail must also handle the URL: the exchange needs the verifier
    // it kept as well as the code in the link.
    EXPECT_TRUE(await(client->auth().handleCallbackUrl(QUrl(location))));
    ASSERT_TRUE(client->auth().currentSession().has_value());
    EXPECT_EQ(client->auth().currentUser()->email, email);
    // The code and the verifier are single-use.
    EXPECT_THROW(await(client->auth().handleCallbackUrl(QUrl(location))), BackendError);
    // A callback with no code, tokens or error answers false instead of throwing, so callers have
    // three outcomes to handle: signed in, nothing to do, and failure.
    EXPECT_FALSE(await(client->auth().handleCallbackUrl(QUrl("zentu://callback"))));

    // The older form carries the tokens in the fragment; an error form carries the reason.
    QTemporaryDir otherDir;
    // This client only supplies genuine tokens for the URL below. Its own folder keeps its session
    // out of the one under test.
    auto other = ClientTest::makeClient(otherDir);
    const AuthSession password = await(other->auth().signInWithPassword(user.email, ClientTest::TestUser::password()));
    auto fresh = ClientTest::makeClient(dir);
    // The new client starts with the session of the mailed link, restored from the shared folder.
    // Signing out first means that the user found below came from the fragment.
    await(fresh->auth().signOut());
    const QUrl withTokens("zentu://callback#access_token=" + password.accessToken + "&refresh_token="
                          + password.refreshToken + "&expires_in=3600&token_type=bearer");
    EXPECT_TRUE(await(fresh->auth().handleCallbackUrl(withTokens)));
    EXPECT_EQ(fresh->auth().currentUser()->id, user.id);
    // The error takes its code from `error_code`, not from the more general `error`, and the plus
    // signs in the description become spaces.
    try {
        await(fresh->auth().handleCallbackUrl(
            QUrl("zentu://callback#error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid")));
        ADD_FAILURE() << "no failure";
    } catch (const BackendError &error) {
        EXPECT_EQ(error.code(), "otp_expired");
        EXPECT_EQ(error.message(), "Email link is invalid");
    }
}

TEST_F(ClientAuthSession, SignOutForgetsTheSessionEvenWhenTheServerIsUnreachable)
{
    {
        auto first = ClientTest::makeClient(dir);
        await(first->auth().signInWithPassword(user.email, ClientTest::TestUser::password()));
    }
    // The same stored session, but the server cannot be reached.
    BackendOptions options;
    // This client has a different URL, and the default key depends on the URL, so without this
    // line it would find no session to sign out of.
    options.storageKey = storageKey();
    auto offline = ClientTest::makeClient(dir, "http://127.0.0.1:9", options);
    ASSERT_TRUE(offline->auth().currentSession().has_value());
    QSignalSpy events(&offline->auth(), &AuthClient::authStateChanged);
    try {
        // The failure is still reported, but only after the local session is gone. A caller must
        // not read the exception as "still signed in".
        await(offline->auth().signOut());
        ADD_FAILURE() << "no failure";
    } catch (const BackendError &error) {
        EXPECT_TRUE(error.isNetworkFailure());
    }
    EXPECT_FALSE(offline->auth().currentSession().has_value());
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.at(0).at(0).value<AuthClient::Event>(), AuthClient::Event::SignedOut);
    EXPECT_TRUE(storedSession().isEmpty());
    // Without a session the client falls back to the publishable key, so later requests go out as
    // the anonymous client.
    EXPECT_EQ(offline->auth().bearerToken(), QString::fromUtf8(TestBackend::publishableKey()));

    // Online: the server ends the session, so its refresh token is refused afterwards.
    auto online = ClientTest::makeClient(dir);
    // A new sign-in is needed, as the offline client removed the stored session. The returned copy
    // keeps the refresh token at hand after the client forgets it.
    const AuthSession session = await(online->auth().signInWithPassword(user.email, ClientTest::TestUser::password()));
    await(online->auth().signOut());
    EXPECT_FALSE(online->auth().currentSession().has_value());
    // Asks the server directly, past the client, which shows that the session ended there and not
    // just on this device.
    EXPECT_NE(AuthTest::token("refresh_token", QJsonObject{{"refresh_token", session.refreshToken}}).status, 200);
}

TEST_F(ClientAuthSession, WrongPasswordKeepsTheServerError)
{
    auto client = ClientTest::makeClient(dir);
    try {
        await(client->auth().signInWithPassword(user.email, "not the password"));
        ADD_FAILURE() << "no failure";
    } catch (const BackendError &error) {
        // Status, code and text reach the caller as the server gave them, so the interface can
        // tell a wrong password from other failures by its code.
        EXPECT_EQ(error.status(), 400);
        EXPECT_EQ(error.code(), "invalid_credentials");
        EXPECT_EQ(error.message(), "Invalid login credentials");
    }
    EXPECT_FALSE(client->auth().currentSession().has_value());
}

} // namespace
