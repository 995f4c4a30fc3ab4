// Error bodies, typed replies and the stored session, checked without a server.
#include "ClientTestSupport.h"

#include "Pkce.h"
#include "SessionStore.h"

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

TEST(ClientErrors, EveryServiceErrorShapeKeepsItsFields)
{
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        QString code, message, details, hint;
    };
    // The same field can mean different things. In the first auth body code is the number 422, so
    // the code comes from error_code; in the storage body error is the code, because message holds
    // the text. A JSON null becomes an empty string. A body that is not JSON gives no code and a
    // message made from the status, here 502.
    const QList<Case> cases = {
        {"REST with all fields", 400,
         R"({"code":"P0001","message":"Stock too low","details":"item 4","hint":"restock first"})", "P0001",
         "Stock too low", "item 4", "restock first"},
        {"REST with nulls", 404, R"({"code":"PGRST202","message":"Could not find the function","details":null,"hint":null})",
         "PGRST202", "Could not find the function", "", ""},
        {"auth with error_code and msg", 422, R"({"code":422,"error_code":"otp_expired","msg":"Token has expired or is invalid"})",
         "otp_expired", "Token has expired or is invalid", "", ""},
        {"auth with error and description", 400, R"({"error":"invalid_grant","error_description":"Invalid login credentials"})",
         "invalid_grant", "Invalid login credentials", "", ""},
        {"storage", 403, R"({"statusCode":"403","error":"Unauthorized","message":"new row violates row-level security policy"})",
         "Unauthorized", "new row violates row-level security policy", "", ""},
        {"not JSON", 502, "<html>bad gateway</html>", "", "Request failed with status 502", "", ""},
    };
    for (const Case &c : cases) {
        const BackendError error = BackendError::fromReply(c.status, c.body);
        EXPECT_EQ(error.status(), c.status) << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name;
        EXPECT_EQ(error.message(), c.message) << c.name;
        EXPECT_EQ(error.details(), c.details) << c.name;
        EXPECT_EQ(error.hint(), c.hint) << c.name;
        // what() must give the same message as UTF-8, for callers that catch it as a plain
        // exception.
        EXPECT_STREQ(error.what(), c.message.toUtf8().constData()) << c.name;
    }
}

// Conversion is strict: a value of another type throws instead of turning into a default. The text
// "true" is no bool, null is no empty array, and 1.5 is refused as an integer, not cut to 1.
TEST(ClientErrors, TypedRepliesRefuseOtherTypes)
{
    EXPECT_EQ(JsonReply::to<QJsonObject>(QJsonObject{{"a", 1}}).value("a").toInt(), 1);
    EXPECT_EQ(JsonReply::to<qint64>(QJsonValue(42)), 42);
    EXPECT_TRUE(JsonReply::to<bool>(QJsonValue(true)));
    EXPECT_NO_THROW(JsonReply::to<void>(QJsonValue(QJsonValue::Null)));
    EXPECT_THROW(JsonReply::to<QJsonObject>(QJsonArray{}), ReplyTypeError);
    EXPECT_THROW(JsonReply::to<QJsonArray>(QJsonValue(QJsonValue::Null)), ReplyTypeError);
    EXPECT_THROW(JsonReply::to<bool>(QJsonValue("true")), ReplyTypeError);
    EXPECT_THROW(JsonReply::to<qint64>(QJsonValue(1.5)), ReplyTypeError);
    EXPECT_THROW(JsonReply::to<QString>(QJsonValue(3)), ReplyTypeError);
}

TEST(ClientSession, StoredSessionSurvivesTheStoreAndBadCopiesAreIgnored)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.ini");
    AuthSession session;
    session.accessToken = "access";
    session.refreshToken = "refresh";
    session.expiresIn = 3600;
    session.expiresAt = 2000000000;
    session.user = AuthUser::fromMap(QJsonObject{{"id", "u-1"}, {"email", "a@b.c"}, {"role", "authenticated"}});
    {
        // The first store is gone before the second opens, so the loaded session has to come from
        // the file.
        SessionStore store("sb-test-auth-token", file);
        store.save(session);
    }
    SessionStore reopened("sb-test-auth-token", file);
    const auto loaded = reopened.load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->toMap(), session.toMap());
    EXPECT_EQ(loaded->user.email, "a@b.c");

    // Another key sees nothing; a damaged or tokenless copy counts as no session.
    EXPECT_FALSE(SessionStore("sb-other-auth-token", file).load().has_value());
    {
        // The inner scope matters: QSettings writes its changes out at the latest when destroyed,
        // so the damaged text is on disk before load() runs. The already open store must also
        // notice the change.
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue("sb-test-auth-token", "{not json");
    }
    EXPECT_FALSE(reopened.load().has_value());
    {
        QSettings settings(file, QSettings::IniFormat);
        // Valid JSON with an access token and a user, but no refresh token, which is enough to
        // reject it.
        settings.setValue("sb-test-auth-token", R"({"access_token":"a","user":{"id":"u"}})");
    }
    EXPECT_FALSE(reopened.load().has_value());
    // The key uses only the first label of the host, abcd.
    EXPECT_EQ(SessionStore::defaultKey("https://abcd.example.co"), "sb-abcd-auth-token");
}

TEST(ClientSession, StoredSessionIsReadableByItsOwnerOnly)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.ini");
    {
        QSettings other(file, QSettings::IniFormat);
        other.setValue("active_business_id", "b-1");
    }
    // The file already exists and is opened up to others here, so save() has to tighten the rights
    // of an existing file, not just create a new one with narrow rights.
    QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ReadOther | QFileDevice::ReadGroup);
    AuthSession session = AuthSession::fromMap(QJsonObject{{"access_token", "a"}, {"refresh_token", "r"}}, 0);
    SessionStore("sb-test-auth-token", file).save(session);
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_FALSE(QFile::permissions(file) & others);
    // The app's own preference writes leave it so.
    {
        QSettings app(file, QSettings::IniFormat);
        app.setValue("selected_country_code", "+91");
    }
    EXPECT_FALSE(QFile::permissions(file) & others);
    EXPECT_TRUE(SessionStore("sb-test-auth-token", file).load().has_value());
}

TEST(ClientSession, RefreshComesBeforeExpiryForShortAndLongTokens)
{
    struct Case {
        qint64 expiresIn, margin;
    };
    // The expected values fit a quarter of the lifetime, at least 1 and at most 60: 3600 gives
    // 900, cut to 60; 120 gives 30; 8 gives 2; 2 gives 0, raised to 1. A lifetime of 0 gets the
    // full 60.
    for (const Case c : {Case{3600, 60}, Case{120, 30}, Case{8, 2}, Case{2, 1}, Case{0, 60}})
        EXPECT_EQ(AuthClient::refreshMargin(c.expiresIn), c.margin) << c.expiresIn;
    AuthSession session = AuthSession::fromMap(QJsonObject{{"access_token", "a"}, {"refresh_token", "r"},
                                                           {"expires_in", 3600}},
                                               1000);
    // The second argument of fromMap() is the current time: 1000 + 3600 = 4600.
    EXPECT_EQ(session.expiresAt, 4600);
    // 4500 + 60 = 4560 falls short of 4600, while 4541 + 60 = 4601 is past it.
    EXPECT_FALSE(session.expiresWithin(60, 4500));
    EXPECT_TRUE(session.expiresWithin(60, 4541));
}

// A SHA-256 hash has 32 bytes, which base64 writes as 43 characters and one "=" of padding. The
// expected challenge has just the 43.
TEST(ClientSession, PkceChallengeIsTheUnpaddedUrlSafeHash)
{
    // A verifier and its challenge worked out apart from this code (SHA-256, base64url, no padding).
    EXPECT_EQ(Pkce::challenge("dBjftJeZ4CVP-mJ0kVfcYHzN7Q5wzkSaTNt3oRfbKJ0"),
              "nVbWLaRiRU7Atz_gbdzCrMT9ZyygKKNRjjiIsT4lUXU");
    const QByteArray verifier = Pkce::newVerifier();
    EXPECT_EQ(verifier.size(), 56);
    EXPECT_NE(verifier, Pkce::newVerifier());
    // Percent-encoding changes nothing, so the verifier holds only letters, digits and the four
    // marks listed, and can travel in a URL as it is.
    EXPECT_EQ(verifier.toPercentEncoding("-._~"), verifier);
}

} // namespace
