/*
 * Checks that requests which mail nothing leave the shared mail limit untouched. Two servers run
 * with a limit of three mails, one able to mail and one pointed at a closed SMTP port. For each
 * case the shared count is cleared and the request repeated past the limit; then a new address
 * asks the mailing server for a code, and its 200 shows that there was still room.
 */
#include "AuthTestSupport.h"
#include "TestBackend.h"

#include <QTcpServer>
#include <functional>
#include <gtest/gtest.h>

using namespace AuthTest;

namespace {

constexpr int kMailLimit = 3;

// The window and the wait for a next code both last 600 seconds, so that neither should run out
// between the repeats.
QList<QPair<QString, QString>> lowMailLimit()
{
    return {{"ZENTU_MAIL_RATE_LIMIT", QString::number(kMailLimit)},
            {"ZENTU_MAIL_RATE_WINDOW_SECONDS", "600"},
            {"ZENTU_OTP_RESEND_SECONDS", "600"}};
}

// A port on this machine nothing listens on: every mail fails at once.
quint16 closedPort()
{
    QTcpServer server;
    // Without a port argument the system picks a free one. It has to be read before close, since a
    // server that is not listening answers 0.
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

QByteArray codeRequest(const QString &email, bool createUser = true)
{
    return json({{"email", email}, {"create_user", createUser}});
}

// Makes an account and answers its access token. Signing in by password needs no mailed code, so
// the preparation does not depend on the mailbox.
QByteArray signedIn()
{
    const QString email = TestBackend::uniqueEmail("budget");
    EXPECT_EQ(setPassword(email, "budget password 1"), 0);
    const TestReply reply = token("password", {{"email", email}, {"password", "budget password 1"}});
    EXPECT_EQ(reply.status, 200) << reply.body.constData();
    return reply.json().object().value("access_token").toString().toLatin1();
}

// The new address differs on each call, so a refused repeat comes from the account's own wait and
// not from an address asked for twice.
TestReply changeAddress(SecondServer &server, const QByteArray &accessToken)
{
    return server.request("PUT", "/auth/v1/user", json({{"email", TestBackend::uniqueEmail("moved")}}), accessToken);
}

// Each kind of refused request, and a mail that could not be sent, repeated past the mail
// limit all users share: another address still gets its code.
TEST(AuthMailBudget, RequestsThatMailNothingLeaveTheSharedLimitAlone)
{
    ZENTU_REQUIRE_BACKEND();
    SecondServer mailing(lowMailLimit());
    SecondServer unmailing(lowMailLimit() + QList<QPair<QString, QString>>{
                                               {"ZENTU_SMTP_HOST", "127.0.0.1"},
                                               {"ZENTU_SMTP_PORT", QString::number(closedPort())},
                                               {"ZENTU_SMTP_TLS", "none"}});
    ASSERT_FALSE(mailing.url().isEmpty());
    ASSERT_FALSE(unmailing.url().isEmpty());

    const QString waiting = TestBackend::uniqueEmail("waiting");
    const QString stranger = TestBackend::uniqueEmail("stranger");
    const QByteArray changing = signedIn();
    // A second account, because the wait started by the first would turn the expected 500 into a
    // 429.
    const QByteArray changingUnmailed = signedIn();
    struct Case {
        const char *name;
        std::function<TestReply()> request;
        bool firstMails; // the first request is answered and mailed, only its repeats refused
        int status;      // of each refused request
    };
    const Case cases[] = {
        {"the address must wait for its next code",
         [&] { return mailing.request("POST", "/auth/v1/otp", codeRequest(waiting)); }, true, 429},
        {"unknown address without sign-up",
         [&] { return mailing.request("POST", "/auth/v1/otp", codeRequest(stranger, false)); }, false, 422},
        {"code mail not sent",
         [&] { return unmailing.request("POST", "/auth/v1/otp", codeRequest(TestBackend::uniqueEmail("lost"))); },
         false, 500},
        {"the account must wait for its next address change", [&] { return changeAddress(mailing, changing); }, true, 429},
        {"address change mail not sent", [&] { return changeAddress(unmailing, changingUnmailed); }, false, 500},
    };
    const auto admin = TestBackend::admin();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing else runs meanwhile (SERIAL): the count starts empty.
        admin->exec("DELETE FROM auth.rate_limits WHERE key = 'mail'");
        if (c.firstMails) {
            const TestReply first = c.request();
            EXPECT_EQ(first.status, 200) << first.body.constData();
        }
        // Five repeats against a limit of three: if they counted, the limit would be reached
        // inside this loop. Where the first request mails, it takes one of the three and still
        // leaves room for the address below.
        for (int i = 0; i < kMailLimit + 2; ++i) {
            const TestReply reply = c.request();
            EXPECT_EQ(reply.status, c.status) << i << ": " << reply.body.constData();
        }
        const TestReply other = mailing.request("POST", "/auth/v1/otp", codeRequest(TestBackend::uniqueEmail("other")));
        EXPECT_EQ(other.status, 200) << other.body.constData();
    }
}

} // namespace
