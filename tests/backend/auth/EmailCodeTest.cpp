/*
 * Runs sign-in by mailed code over HTTP and compares the reply, the mail file in the mailbox
 * folder and the rows in the auth schema. A test asks for a code with sendCode, reads it from the
 * mail with latestMail and codeIn, and trades it in with verify. Codes and waits belong to an
 * address, so the tests take fresh addresses from TestBackend::uniqueEmail and do not disturb one
 * another. Two tests add threads or a SecondServer to show that the wait also holds between
 * parallel requests and between processes.
 */
#include "AuthTestSupport.h"
#include "Jwt.h"
#include "TestBackend.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace AuthTest;

namespace {

// Answers the permission bits of a path, or -1 when stat fails. No mode equals -1, so a missing
// file fails the comparison. The mask drops the file type: 0100600, a regular file, comes out as
// 0600.
int modeOf(const QString &path)
{
    // The word struct is needed, because the function stat hides the type of the same name.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

TEST(AuthEmailCode, CodeReachesMailboxAndSignsIn)
{
    ZENTU_REQUIRE_BACKEND();
    const QString email = TestBackend::uniqueEmail("otp");
    // Typed with capitals and spaces: it is the same account as the lower-case address.
    const TestReply sent = sendCode("  " + email.toUpper() + " ", {{"data", QJsonObject{{"name", "Ravi"}}}});
    // ASSERT stops the test here, since without a mailed code nothing below can be checked.
    // Independent checks use EXPECT, so that one run reports them together.
    ASSERT_EQ(sent.status, 200) << sent.body.constData();
    // The reply is an empty object: the code does not travel back to whoever asked for it.
    EXPECT_EQ(sent.json().object(), QJsonObject{});

    const QString path = mailPath(email);
    ASSERT_FALSE(path.isEmpty()) << "no mail for " << email.toStdString();
    EXPECT_EQ(modeOf(path), 0600) << "mail readable by others";
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700);
    const QString mail = latestMail(email);
    // The header shows the lower-case address, although the request had capitals and spaces around
    // it.
    EXPECT_TRUE(mail.contains("To: " + email));
    const QString code = codeIn(mail);
    ASSERT_EQ(code.size(), 6) << mail.toStdString();

    // Only the hash of the code is stored.
    const PgResult stored = TestBackend::admin()->exec(
        "SELECT code_hash FROM auth.one_time_codes WHERE email = $1", {email.toUtf8()});
    ASSERT_EQ(stored.rows(), 1);
    EXPECT_EQ(stored.value(0, 0).size(), 64);
    EXPECT_FALSE(stored.value(0, 0).contains(code.toLatin1()));

    const TestReply verified = verify(email, code);
    ASSERT_EQ(verified.status, 200) << verified.body.constData();
    const QJsonObject session = verified.json().object();
    EXPECT_EQ(session.value("token_type").toString(), "bearer");
    EXPECT_GT(session.value("expires_in").toInt(), 0);
    EXPECT_FALSE(session.value("refresh_token").toString().isEmpty());
    const QJsonObject user = session.value("user").toObject();
    EXPECT_EQ(user.value("email").toString(), email);
    EXPECT_EQ(user.value("aud").toString(), "authenticated");
    EXPECT_EQ(user.value("role").toString(), "authenticated");
    EXPECT_FALSE(user.value("email_confirmed_at").toString().isEmpty());
    EXPECT_FALSE(user.value("last_sign_in_at").toString().isEmpty());
    EXPECT_EQ(user.value("app_metadata").toObject().value("provider").toString(), "email");
    EXPECT_EQ(user.value("user_metadata").toObject().value("name").toString(), "Ravi");
    EXPECT_EQ(user.value("identities").toArray().size(), 1);

    // Checks signature and expiry with the backend's secret and the present time, without asking
    // the server. The claims must then agree with the JSON that came beside the token: with iat
    // 1700000000 and exp 1700003600, for example, expires_in has to be 3600.
    const Jwt::Verified token = Jwt::verify(session.value("access_token").toString().toLatin1(),
                                            TestBackend::jwtSecret(), QDateTime::currentSecsSinceEpoch());
    ASSERT_TRUE(token.ok());
    EXPECT_EQ(token.claims.value("sub").toString(), user.value("id").toString());
    EXPECT_EQ(token.claims.value("email").toString(), email);
    EXPECT_EQ(token.claims.value("role").toString(), "authenticated");
    EXPECT_EQ(token.claims.value("aud").toString(), "authenticated");
    EXPECT_FALSE(token.claims.value("session_id").toString().isEmpty());
    EXPECT_EQ(token.claims.value("exp").toInteger(), session.value("expires_at").toInteger());
    EXPECT_EQ(token.claims.value("exp").toInteger() - token.claims.value("iat").toInteger(),
              session.value("expires_in").toInteger());

    // The qualifier is needed because the local variable user hides the helper of that name.
    const TestReply me = AuthTest::user(session.value("access_token").toString().toLatin1());
    ASSERT_EQ(me.status, 200) << me.body.constData();
    EXPECT_EQ(me.json().object().value("id"), user.value("id"));

    // One account for the address, however it was typed.
    const PgResult users = TestBackend::admin()->exec("SELECT count(*) FROM auth.users WHERE lower(email) = $1",
                                                      {email.toUtf8()});
    // Comparing lower(email) also counts an account stored with capitals, so a second account made
    // from the typed form would give 2 here.
    EXPECT_EQ(users.text(0, 0), "1");
}

// Each case gets a newly mailed code for an address of its own, lets before spoil something, and
// then tries the code that before answers. The same status, error code and message are expected
// throughout, so the reply does not tell a wrong code from a used or expired one.
TEST(AuthEmailCode, RefusesWrongUsedExpiredAndOverTriedCodes)
{
    ZENTU_REQUIRE_BACKEND();
    // Answers a code that is sure to differ but keeps the shape of a real one. 004219 becomes 4220
    // and is padded to 004220; 999999 wraps round to 000000.
    auto wrongOf = [](const QString &code) { return QString::number((code.toInt() + 1) % 1000000).rightJustified(6, '0'); };
    struct Case {
        const char *name;
        std::function<QString(const QString &email, const QString &code)> before; // answers the code to try
    };
    const Case cases[] = {
        {"wrong code", [&](const QString &, const QString &code) { return wrongOf(code); }},
        {"used code",
         [](const QString &email, const QString &code) {
             // The first use has to succeed, or the refusal that follows would say nothing about
             // using a code twice.
             EXPECT_EQ(verify(email, code).status, 200);
             return code;
         }},
        {"expired code",
         [](const QString &email, const QString &code) {
             // Moves the end of the code's life one second into the past by the database's clock,
             // which saves waiting for it.
             TestBackend::admin()->exec(
                 "UPDATE auth.one_time_codes SET expires_at = now() - interval '1 second' WHERE email = $1",
                 {email.toUtf8()});
             return code;
         }},
        {"right code after too many wrong ones",
         [&](const QString &email, const QString &code) {
             // Five wrong tries use up the code, so the right one is refused on the sixth. The
             // same wrong value is sent each time, which shows that repeats count as tries too.
             for (int i = 0; i < 5; ++i)
                 EXPECT_EQ(verify(email, wrongOf(code)).status, 403);
             return code;
         }},
        {"code of another address", [](const QString &, const QString &) {
             // A real and unused code, but mailed to another address: a code counts only together
             // with its own address.
             const QString other = TestBackend::uniqueEmail("other");
             EXPECT_EQ(sendCode(other).status, 200);
             return codeIn(latestMail(other));
         }},
        {"not digits", [](const QString &, const QString &) { return QString("' OR 1=1 --"); }},
    };
    for (const Case &c : cases) {
        const QString email = TestBackend::uniqueEmail("badcode");
        ASSERT_EQ(sendCode(email).status, 200) << c.name;
        const QString tried = c.before(email, codeIn(latestMail(email)));
        const TestReply reply = verify(email, tried);
        EXPECT_EQ(reply.status, 403) << c.name << ": " << reply.body.constData();
        const QJsonObject error = reply.json().object();
        EXPECT_EQ(error.value("code").toInt(), 403) << c.name;
        EXPECT_EQ(error.value("error_code").toString(), "otp_expired") << c.name;
        EXPECT_EQ(error.value("msg").toString(), "Token has expired or is invalid") << c.name;
    }
}

TEST(AuthEmailCode, NextCodeOnlyAfterTheWaitAndOnlyTheNewestCounts)
{
    ZENTU_REQUIRE_BACKEND();
    const QString email = TestBackend::uniqueEmail("wait");
    ASSERT_EQ(sendCode(email).status, 200);
    // Read before the second request succeeds, because latestMail answers the newest mail from
    // then on.
    const QString first = codeIn(latestMail(email));

    const TestReply again = sendCode(email);
    ASSERT_EQ(again.status, 429) << again.body.constData();
    const QJsonObject error = again.json().object();
    EXPECT_EQ(error.value("code").toInt(), 429);
    EXPECT_EQ(error.value("error_code").toString(), "over_email_send_rate_limit");
    // The pattern is anchored at both ends, so extra text fails too. The number depends on how
    // long ago the first code was made, hence a range from 1 to 60: two seconds later it may say
    // 58.
    const QRegularExpressionMatch wait = QRegularExpression(
        R"(^For security purposes, you can only request this after (\d+) seconds\.$)").match(error.value("msg").toString());
    ASSERT_TRUE(wait.hasMatch()) << error.value("msg").toString().toStdString();
    EXPECT_GE(wait.captured(1).toInt(), 1);
    EXPECT_LE(wait.captured(1).toInt(), 60);
    EXPECT_EQ(QDir(TestBackend::mailboxDir()).entryList({"*" + email + ".eml"}).size(), 1) << "a second mail went out";

    // 61 is one second more than the longest wait accepted above, so the next request goes through
    // without sleeping.
    ageCode(email, 61);
    ASSERT_EQ(sendCode(email).status, 200);
    const QString second = codeIn(latestMail(email));
    // Two codes can happen to be equal, and then the first is rightly accepted, so the check is
    // left out. Trying the old code first leaves the new one usable, as a single wrong try is well
    // below the five that use it up.
    if (first != second) {
        EXPECT_EQ(verify(email, first).status, 403) << "a replaced code still works";
    }
    EXPECT_EQ(verify(email, second).status, 200);
}

// Six requests for one address run at once, and exactly one may win, in whatever order the threads
// run. If looking for an earlier code and saving the new one could interleave, two requests might
// both pass and two mails would go out.
TEST(AuthEmailCode, SimultaneousRequestsMailOneCode)
{
    ZENTU_REQUIRE_BACKEND();
    const QString email = TestBackend::uniqueEmail("race");
    TestHttp().get("/auth/v1/health"); // the shared application object is made on this thread
    std::vector<std::thread> threads;
    // Atomic, because several threads may add to a counter at the same moment.
    std::atomic<int> ok{0}, limited{0};
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] {
            const int status = TestHttp().post("/auth/v1/otp", json({{"email", email}, {"create_user", true}})).status;
            // Another status adds to neither counter, so the totals below come out short and the
            // test fails.
            if (status == 200)
                ++ok;
            else if (status == 429)
                ++limited;
        });
    // Joining comes before the counters are read, and before the locals that the threads captured
    // by reference go away.
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(limited, 5);
    EXPECT_EQ(QDir(TestBackend::mailboxDir()).entryList({"*" + email + ".eml"}).size(), 1);
}

// The servers have separate mailboxes but work on the same database. A wait started through one
// has to be seen by the other, so it cannot be kept in a process's memory.
TEST(AuthEmailCode, TwoServerProcessesShareTheWait)
{
    ZENTU_REQUIRE_BACKEND();
    SecondServer other;
    ASSERT_FALSE(other.url().isEmpty()) << "the second server did not start";
    const QString email = TestBackend::uniqueEmail("twoservers");
    ASSERT_EQ(sendCode(email).status, 200);
    EXPECT_EQ(other.post("/auth/v1/otp", json({{"email", email}})), 429);
    EXPECT_TRUE(QDir(other.mailboxDir()).entryList({"*.eml"}).isEmpty());

    // A code mailed by one server is accepted by the other.
    const QString second = TestBackend::uniqueEmail("twoservers");
    // The first address is still waiting, but the wait belongs to an address, so this new one is
    // served at once.
    ASSERT_EQ(other.post("/auth/v1/otp", json({{"email", second}})), 200);
    const QStringList mails = QDir(other.mailboxDir()).entryList({"*" + second + ".eml"});
    ASSERT_EQ(mails.size(), 1);
    QFile mail(QDir(other.mailboxDir()).filePath(mails.first()));
    ASSERT_TRUE(mail.open(QIODevice::ReadOnly));
    EXPECT_EQ(verify(second, codeIn(QString::fromUtf8(mail.readAll()))).status, 200);
}

// Sends requests that must be refused, one per row, and then looks once for an account that any of
// them might have left behind.
TEST(AuthEmailCode, RequestErrors)
{
    ZENTU_REQUIRE_BACKEND();
    const QString unknown = TestBackend::uniqueEmail("nocreate");
    // QString treats NUL as an ordinary character, but PostgreSQL text cannot hold it. The rows
    // that use this value expect a 400, both for a text and for a key further down.
    const QString withNul = QStringLiteral("Ra") + QChar(0) + QStringLiteral("vi");
    struct Case {
        const char *name;
        QByteArray body;
        QByteArray apiKey;
        int status;
        // When empty, the error code in the reply is not checked.
        QString errorCode;
    };
    // CR LF ends a mail header line, so the address with a line break in it would add a Bcc header
    // of its own if it were let through.
    const Case cases[] = {
        {"unknown address without creation", json({{"email", unknown}, {"create_user", false}}), {}, 422, "otp_disabled"},
        {"no address", json({{"create_user", true}}), {}, 400, "validation_failed"},
        {"not an address", json({{"email", "ravi at example"}}), {}, 400, "email_address_invalid"},
        {"header injection", json({{"email", "a@b.in\r\nBcc: x@y.in"}}), {}, 400, "email_address_invalid"},
        {"quote in address", json({{"email", "ra\"vi@example.in"}}), {}, 400, "email_address_invalid"},
        {"no dot in domain", json({{"email", "ravi@localhost"}}), {}, 400, "email_address_invalid"},
        {"not JSON", "{email:", {}, 400, "bad_json"},
        {"bad PKCE challenge", json({{"email", unknown}, {"code_challenge", "short"}, {"code_challenge_method", "s256"}}),
         {}, 400, "validation_failed"},
        {"NUL in a data text", json({{"email", unknown}, {"data", QJsonObject{{"name", withNul}}}}), {}, 400,
         "validation_failed"},
        {"NUL in a nested data key", json({{"email", unknown}, {"data", QJsonObject{{"shop", QJsonObject{{withNul, 1}}}}}}),
         {}, 400, "validation_failed"},
        {"wrong key", json({{"email", unknown}}), "not-our-key", 401, {}},
    };
    for (const Case &c : cases) {
        // A new client for each row, so that an apikey header set for one does not carry over to
        // the next.
        TestHttp http;
        if (!c.apiKey.isEmpty())
            http.header("apikey", c.apiKey);
        const TestReply reply = http.post("/auth/v1/otp", c.body);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.constData();
        if (!c.errorCode.isEmpty()) {
            EXPECT_EQ(reply.json().object().value("error_code").toString(), c.errorCode) << c.name;
        }
    }
    // Several rows use this address without turning creation off, such as the bad challenge and
    // the NUL texts. They too must be refused before an account is made.
    const PgResult users = TestBackend::admin()->exec("SELECT count(*) FROM auth.users WHERE email = $1",
                                                      {unknown.toUtf8()});
    EXPECT_EQ(users.text(0, 0), "0") << "a user was created although creation was off";

    // An address may hold slashes; its mail still lands inside the mailbox folder.
    const QString slashed = "../../" + TestBackend::uniqueEmail("slash");
    // Slashes turn into underscores in the file name, so ../../slash is looked for as .._.._slash.
    // The copy made below is needed because replace changes the string in place and slashed is
    // const.
    ASSERT_EQ(sendCode(slashed).status, 200);
    EXPECT_EQ(QDir(TestBackend::mailboxDir()).entryList({"*" + QString(slashed).replace('/', '_') + ".eml"}).size(), 1);
}

} // namespace
