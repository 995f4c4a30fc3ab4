#include "AuthTestSupport.h"
#include "TestBackend.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace AuthTest;

namespace {

// Addresses no other run has used: the counts live in the database for the window.
QString freshAddress(const char *prefix)
{
    QRandomGenerator *random = QRandomGenerator::global();
    return QStringLiteral("%1.%2.%3").arg(QLatin1String(prefix)).arg(random->bounded(256)).arg(random->bounded(1, 255));
}

QByteArray codeRequest(const QString &email)
{
    return json({{"email", email}, {"create_user", true}});
}

QByteArray forwardedFor(const QString &client)
{
    return "X-Forwarded-For: " + client.toLatin1() + "\r\n";
}

// Behind a load balancer every request comes from its address: without believing what it
// forwards, one client's burst would stop sign-in for everybody.
TEST(AuthBehindAProxy, ClientsAreCountedByWhomATrustedProxyForwardedFor)
{
    ZENTU_REQUIRE_BACKEND();
    const QString proxy = freshAddress("127.42");
    SecondServer backend({{"ZENTU_OTP_RATE_PER_ADDRESS", "3"}, {"ZENTU_OTP_RATE_WINDOW_SECONDS", "600"},
                          {"ZENTU_TRUSTED_PROXIES", proxy}});
    ASSERT_FALSE(backend.url().isEmpty());
    // 200, or 429 only for this limit: the shared mail limit must not pass for it.
    auto requestCode = [&](const QString &from, const QByteArray &headers) {
        const TestReply reply =
            backend.postFrom(from, "/auth/v1/otp", codeRequest(TestBackend::uniqueEmail("proxied")), headers);
        const QString code = reply.json().object().value("error_code").toString();
        return reply.status == 429 && code != "over_request_rate_limit" ? -1 : reply.status;
    };

    // A client's burst through the proxy is its own; another client through it is not held back.
    const QString busy = freshAddress("198.18");
    const QString calm = freshAddress("198.19");
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(requestCode(proxy, forwardedFor("203.0.113.50, " + busy)), 200) << i;
    EXPECT_EQ(requestCode(proxy, forwardedFor(busy)), 429);
    EXPECT_EQ(requestCode(proxy, forwardedFor(calm)), 200);
    // What a client writes before the proxy's own entry does not make it somebody else.
    EXPECT_EQ(requestCode(proxy, forwardedFor(calm + ", " + busy)), 429);

    // A sender that is no trusted proxy is counted as itself, whatever it claims.
    const QString direct = freshAddress("127.43");
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(requestCode(direct, forwardedFor(freshAddress("198.18"))), 200) << i;
    EXPECT_EQ(requestCode(direct, forwardedFor(freshAddress("198.19"))), 429);
}

TEST(AuthBehindAProxy, MailedLinksPointAtThePublicAddress)
{
    ZENTU_REQUIRE_BACKEND();
    SecondServer backend(QList<QPair<QString, QString>>{{"ZENTU_PUBLIC_URL", "https://shop.example/zentu/"}});
    ASSERT_FALSE(backend.url().isEmpty());
    const QString email = TestBackend::uniqueEmail("public");
    ASSERT_EQ(backend.postFrom(freshAddress("127.44"), "/auth/v1/otp", codeRequest(email)).status, 200);
    const QDir box(backend.mailboxDir());
    const QStringList mails = box.entryList({"*" + email.toLower() + ".eml"}, QDir::Files);
    ASSERT_EQ(mails.size(), 1);
    QFile mail(box.filePath(mails.first()));
    ASSERT_TRUE(mail.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(mail.readAll());
    EXPECT_TRUE(text.contains("https://shop.example/zentu/auth/v1/verify?token=")) << text.toStdString();
    EXPECT_FALSE(text.contains(backend.url())) << text.toStdString();

    // Settings that cannot be meant stop the server before it listens.
    for (const auto &[name, value] : QList<QPair<QString, QString>>{{"ZENTU_PUBLIC_URL", "shop.example"},
                                                                   {"ZENTU_PUBLIC_URL", "https://shop.example/?a=1"},
                                                                   {"ZENTU_TRUSTED_PROXIES", "10.0.0.1, balancer.example"}})
        EXPECT_TRUE(SecondServer(QList<QPair<QString, QString>>{{name, value}}).url().isEmpty()) << name.toStdString() << "=" << value.toStdString();
}

} // namespace
