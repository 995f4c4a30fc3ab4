#include "AuthLimits.h"
#include "AuthTestSupport.h"
#include "HttpTypes.h"
#include "TestBackend.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace AuthTest;

namespace {

bool accountExists(const QString &email)
{
    return TestBackend::admin()->exec("SELECT 1 FROM auth.users WHERE email = lower($1)", {email.toUtf8()}).rows() > 0;
}

QByteArray codeRequest(const QString &email)
{
    return json({{"email", email}, {"create_user", true}});
}

// A loopback address no other run has used: the counts live in the database for the window.
QString freshLoopbackAddress()
{
    QRandomGenerator *random = QRandomGenerator::global();
    return QStringLiteral("127.%1.%2.%3").arg(random->bounded(1, 255)).arg(random->bounded(256)).arg(random->bounded(1, 255));
}

// The key a client is counted by: an IPv6 client holds a whole /64 and must not get a fresh
// allowance from each of its addresses.
TEST(AuthThrottle, ClientsAreCountedByAddressOrByTheirIpv6Network)
{
    auto keyOf = [](const char *address) {
        HttpRequest request;
        request.remote = QHostAddress(QString::fromLatin1(address));
        return AuthLimits::clientAddress(request);
    };
    EXPECT_EQ(keyOf("203.0.113.7"), "203.0.113.7");
    EXPECT_EQ(keyOf("::ffff:203.0.113.7"), "203.0.113.7");
    EXPECT_EQ(keyOf("2001:db8:1:2:aaaa::1"), keyOf("2001:db8:1:2:ffff:eeee:dddd:cccc"));
    EXPECT_NE(keyOf("2001:db8:1:2::1"), keyOf("2001:db8:1:3::1"));
    EXPECT_NE(keyOf("203.0.113.7"), keyOf("203.0.113.8"));
}

TEST(AuthThrottle, CodeRequestsArePerClientAddressAndRefusedBeforeAnyAccount)
{
    ZENTU_REQUIRE_BACKEND();
    SecondServer backend({{"ZENTU_OTP_RATE_PER_ADDRESS", "3"}, {"ZENTU_OTP_RATE_WINDOW_SECONDS", "600"}});
    ASSERT_FALSE(backend.url().isEmpty());
    const QString client = freshLoopbackAddress();
    QString another = freshLoopbackAddress();
    while (another == client)
        another = freshLoopbackAddress();
    for (int i = 0; i < 3; ++i) {
        const TestReply sent = backend.postFrom(client, "/auth/v1/otp", codeRequest(TestBackend::uniqueEmail("burst")));
        ASSERT_EQ(sent.status, 200) << i << sent.body.constData();
    }
    const QString refused = TestBackend::uniqueEmail("burst");
    const TestReply over = backend.postFrom(client, "/auth/v1/otp", codeRequest(refused));
    EXPECT_EQ(over.status, 429);
    EXPECT_EQ(over.json().object().value("error_code").toString(), "over_request_rate_limit");
    EXPECT_FALSE(accountExists(refused)) << "a refused request made an account";
    EXPECT_FALSE(QDir(backend.mailboxDir()).entryList({"*" + refused + ".eml"}).size());

    // Another client address is not held back by the first one's burst.
    const TestReply other = backend.postFrom(another, "/auth/v1/otp", codeRequest(TestBackend::uniqueEmail("other")));
    EXPECT_EQ(other.status, 200) << other.body.constData();
}

TEST(AuthThrottle, PasswordSignInsArePerClientAddressAndRefusedBeforeTheCheck)
{
    ZENTU_REQUIRE_BACKEND();
    SecondServer backend({{"ZENTU_OTP_RATE_PER_ADDRESS", "3"}, {"ZENTU_OTP_RATE_WINDOW_SECONDS", "600"}});
    ASSERT_FALSE(backend.url().isEmpty());
    const QString email = TestBackend::uniqueEmail("guessed");
    ASSERT_EQ(setPassword(email, "right password 1"), 0);
    auto signIn = [&](const QString &client, const QString &password) {
        return backend.postFrom(client, "/auth/v1/token?grant_type=password",
                                json({{"email", email}, {"password", password}}));
    };
    const QString guesser = freshLoopbackAddress();
    QString owner = freshLoopbackAddress();
    while (owner == guesser)
        owner = freshLoopbackAddress();

    for (int i = 0; i < 3; ++i) {
        const TestReply wrong = signIn(guesser, "wrong password " + QString::number(i));
        ASSERT_EQ(wrong.status, 400) << i << wrong.body.constData();
    }
    // Refused before the password is looked at: even the right one is.
    const TestReply over = signIn(guesser, "right password 1");
    EXPECT_EQ(over.status, 429) << over.body.constData();
    EXPECT_EQ(over.json().object().value("error_code").toString(), "over_request_rate_limit");

    // The owner, from an address of their own, is not locked out; the guesser's code requests
    // are counted apart.
    const TestReply owned = signIn(owner, "right password 1");
    EXPECT_EQ(owned.status, 200) << owned.body.constData();
    const TestReply code = backend.postFrom(guesser, "/auth/v1/otp", codeRequest(TestBackend::uniqueEmail("apart")));
    EXPECT_EQ(code.status, 200) << code.body.constData();
}

TEST(AuthThrottle, MailsOfAllClientsShareOneLimit)
{
    ZENTU_REQUIRE_BACKEND();
    // Other tests' mail counts too (the limit is the database's): at most three get through.
    SecondServer backend({{"ZENTU_MAIL_RATE_LIMIT", "3"}, {"ZENTU_MAIL_RATE_WINDOW_SECONDS", "600"}});
    ASSERT_FALSE(backend.url().isEmpty());
    int accepted = 0;
    int refused = 0;
    for (int i = 0; i < 6; ++i) {
        const QString email = TestBackend::uniqueEmail("flood");
        const TestReply sent = backend.postFrom(QStringLiteral("127.0.1.%1").arg(i + 1), "/auth/v1/otp", codeRequest(email));
        if (sent.status == 200) {
            ++accepted;
            continue;
        }
        ASSERT_EQ(sent.status, 429) << sent.body.constData();
        EXPECT_EQ(sent.json().object().value("error_code").toString(), "over_email_send_rate_limit");
        EXPECT_FALSE(accountExists(email));
        ++refused;
    }
    EXPECT_LE(accepted, 3);
    EXPECT_GE(refused, 3);
}

TEST(AuthThrottle, AccountsThatNeverUsedTheirCodeGoWithTheirMail)
{
    ZENTU_REQUIRE_BACKEND();
    // An hour's retention here, against the day every other server on this database keeps:
    // only this server removes the accounts below, so their mail (in this server's mailbox) goes too.
    SecondServer backend(QList<QPair<QString, QString>>{{"ZENTU_AUTH_CLEANUP_SECONDS", "1"},
                                                        {"ZENTU_UNVERIFIED_ACCOUNT_SECONDS", "3600"}});
    ASSERT_FALSE(backend.url().isEmpty());
    const QString idle = TestBackend::uniqueEmail("idle");
    const QString returning = TestBackend::uniqueEmail("returning");
    const QString fresh = TestBackend::uniqueEmail("fresh");
    for (const QString &email : {idle, returning, fresh})
        ASSERT_EQ(backend.request("POST", "/auth/v1/otp", codeRequest(email)).status, 200) << email.toStdString();
    const QString confirmed = TestBackend::uniqueEmail("kept");
    TestBackend::createUser(confirmed);
    // Two hours old: past the retention. The idle one's code has expired; the returning one
    // has just asked for a new code. The fresh one and a confirmed old account stay too.
    const auto admin = TestBackend::admin();
    admin->exec("UPDATE auth.users SET created_at = now() - interval '2 hours' WHERE email IN (lower($1), lower($2), lower($3))",
                {idle.toUtf8(), returning.toUtf8(), confirmed.toUtf8()});
    admin->exec("UPDATE auth.one_time_codes SET expires_at = now() - interval '1 minute' WHERE email = lower($1)",
                {idle.toUtf8()});
    const QDir mailbox(backend.mailboxDir());
    ASSERT_EQ(mailbox.entryList({"*" + idle + ".eml"}).size(), 1);

    // The account goes first, its mail right after; one sweep decides for all of them.
    EXPECT_TRUE(waitUntil([&] { return !accountExists(idle) && mailbox.entryList({"*" + idle + ".eml"}).isEmpty(); }))
        << "account left: " << accountExists(idle) << ", mail left: " << mailbox.entryList({"*" + idle + ".eml"}).size();
    EXPECT_TRUE(accountExists(fresh));
    EXPECT_EQ(mailbox.entryList({"*" + fresh + ".eml"}).size(), 1);
    EXPECT_TRUE(accountExists(confirmed));

    ASSERT_TRUE(accountExists(returning)) << "an account went while its code was still valid";
    const QStringList mails = mailbox.entryList({"*" + returning + ".eml"});
    ASSERT_EQ(mails.size(), 1);
    QFile mail(mailbox.filePath(mails.first()));
    ASSERT_TRUE(mail.open(QIODevice::ReadOnly));
    const TestReply verified = verify(returning, codeIn(QString::fromUtf8(mail.readAll())));
    EXPECT_EQ(verified.status, 200) << verified.body.constData();
}

} // namespace
