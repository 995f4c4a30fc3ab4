/*
 * Tests outgoing mail at three levels: MailboxWriter filling a folder, SmtpClient talking to a
 * TestMailServer, and a backend process that mails its codes through such a server. Loading the
 * mail settings is checked separately with a small INI file. The SMTP fixture makes two
 * certificates per suite, one for the mail server to show and one that does not belong to it.
 * AuthMailThroughServer extends that fixture; its tests start the mail server first, because the
 * backend's environment must carry the port.
 */
#include "AuthTestSupport.h"
#include "MailboxWriter.h"
#include "Settings.h"
#include "SmtpClient.h"
#include "TestBackend.h"
#include "TestMailServer.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include <sys/stat.h>

using namespace AuthTest;

namespace {

// Answers the permission bits, or -1 when stat fails, which matches no expected mode. The unnamed
// namespace keeps it apart from a function of the same name in another test source.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// The body carries two lines the tests look for: the indented code, and one that begins with a
// dot, which SMTP must double on the wire because a lone dot ends a message. Line ends are plain
// newlines here and have to come out as CR LF.
MailMessage sample(const QString &to)
{
    return {"Zentu <no-reply@localhost>", to, "Your Zentu sign-in code",
            "Your sign-in code is:\n\n    123456\n\n.a line that begins with a dot\n"};
}

// Three mails are written in quick succession, two of them to one address. Their names must still
// differ and sort in the order of writing.
TEST(AuthMailbox, OneOwnerOnlyFilePerMessageSortedByTime)
{
    QTemporaryDir root;
    const QString folder = root.filePath("mailbox");
    const QString first = MailboxWriter::write(folder, sample("ravi@example.in"));
    const QString second = MailboxWriter::write(folder, sample("ravi@example.in"));
    const QString third = MailboxWriter::write(folder, sample("asha@example.in"));

    // Hidden files are listed too, so a leftover whose name begins with a dot would break the
    // comparison. The list is sorted by name, so its equality with first, second, third shows that
    // name order is writing order.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(names, (QStringList{QFileInfo(first).fileName(), QFileInfo(second).fileName(), QFileInfo(third).fileName()}));
    EXPECT_TRUE(QFileInfo(first).fileName().endsWith("-ravi@example.in.eml"));
    EXPECT_TRUE(QFileInfo(third).fileName().endsWith("-asha@example.in.eml"));
    for (const QString &path : {first, second, third})
        EXPECT_EQ(modeOf(path), 0600) << path.toStdString();
    // The folder did not exist before the first write, so this mode was set by MailboxWriter.
    EXPECT_EQ(modeOf(folder), 0700);

    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("To: ravi@example.in\r\n"));
    EXPECT_TRUE(text.contains("\r\n    123456\r\n"));

    // Removing one address's mail leaves the others'.
    EXPECT_EQ(MailboxWriter::removeFor(folder, "ravi@example.in"), 2);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), QStringList{QFileInfo(third).fileName()});
}

// Settings for a mail server on this machine, with the login that most of the test servers expect.
// An empty caFile leaves the test certificate outside the trusted ones.
Settings smtpSettings(const QString &tls, quint16 port, const QString &caFile)
{
    Settings settings;
    settings.smtpHost = "127.0.0.1";
    settings.smtpPort = port;
    settings.smtpTls = tls;
    settings.smtpCaFile = caFile;
    settings.smtpUser = "zentu";
    settings.smtpPassword = "relay-pass";
    settings.smtpTimeoutSeconds = 10;
    return settings;
}

// Runs the blocking client; answers the error text, empty on success.
std::string trySend(const Settings &settings, const MailMessage &message)
{
    try {
        SmtpClient::send(settings, message);
        return {};
    } catch (const std::exception &error) {
        // The text belongs to the exception, so it is copied into the returned string before the
        // exception goes away.
        return error.what();
    }
}

class AuthSmtp : public ::testing::Test {
protected:
    // Runs once before the first test of a suite. AuthMailThroughServer inherits it, so it runs
    // again there and replaces the pointers that the earlier teardown left behind.
    static void SetUpTestSuite()
    {
        certificate = new TestCertificate;
        stranger = new TestCertificate;
        ready = certificate->make() && stranger->make();
    }
    static void TearDownTestSuite()
    {
        delete certificate;
        delete stranger;
    }
    void SetUp() override
    {
        // Without both certificates the tests are skipped, not failed. This check also guarantees
        // that a test body can use the two pointers.
        if (!ready)
            GTEST_SKIP() << "openssl could not make a test certificate";
    }
    // Static, because the suite functions run without a test object; inline allows the definition
    // inside the class.
    static inline TestCertificate *certificate = nullptr;
    static inline TestCertificate *stranger = nullptr;
    static inline bool ready = false;
};

// One word sets both sides: with starttls the connection begins in plain text and is then
// upgraded, with tls it is encrypted from the start.
TEST_F(AuthSmtp, DeliversOverStartTlsAndImplicitTlsWithLogin)
{
    for (const QString mode : {"starttls", "tls"}) {
        SCOPED_TRACE(mode.toStdString());
        TestMailServer server(mode, certificate, "zentu", "relay-pass");
        ASSERT_TRUE(server.isRunning());
        EXPECT_EQ(trySend(smtpSettings(mode, server.port(), certificate->certFile()), sample("ravi@example.in")), "");
        // The server records a message on its own side, perhaps after send has returned. Waiting
        // here ensures that first() below finds one.
        ASSERT_TRUE(server.waitForMessages(1));
        const QString text = server.messages().first();
        EXPECT_TRUE(text.contains("\r\n    123456\r\n"));
        // The client sends two dots and the receiver removes one. With either half left out, the
        // line would arrive with two dots or none, and neither matches.
        EXPECT_TRUE(text.contains("\r\n.a line that begins with a dot\r\n")) << "the dot survives the trip";
        const QJsonObject envelope = server.envelope(0);
        EXPECT_TRUE(envelope.value("tls").toBool());
        EXPECT_EQ(envelope.value("auth").toString(), "zentu");
        // The envelope holds the bare address; the display name from the From header is not part
        // of it.
        EXPECT_EQ(envelope.value("from").toString(), "FROM:<no-reply@localhost>");
        EXPECT_EQ(envelope.value("to").toArray(), QJsonArray{"TO:<ravi@example.in>"});
    }
}

TEST_F(AuthSmtp, RefusesServersThatCannotBeTrustedOrOfferNoTls)
{
    struct Case {
        const char *name;
        QString serverMode;
        QString clientMode;
        QString caFile;
    };
    // Each row spoils one condition and leaves the others in order. The server without STARTTLS,
    // for instance, is paired with the right certificate, so that the missing offer alone explains
    // the refusal.
    const Case cases[] = {
        {"certificate not among the trusted ones", "starttls", "starttls", QString()},
        {"certificate of another server", "tls", "tls", stranger->certFile()},
        {"no STARTTLS on offer", "plain", "starttls", certificate->certFile()},
        {"wrong password", "starttls", "starttls", certificate->certFile()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The name of the row picks the server's password: one that begins with "wrong" gets a
        // password the client does not send. Renaming that row would change what it tests.
        TestMailServer server(c.serverMode, certificate, "zentu",
                              QString::fromLatin1(c.name).startsWith("wrong") ? "another-pass" : "relay-pass");
        ASSERT_TRUE(server.isRunning());
        EXPECT_NE(trySend(smtpSettings(c.clientMode, server.port(), c.caFile), sample("ravi@example.in")), "");
        // An error alone is not enough, since it could also come after delivery; the server must
        // have received nothing.
        EXPECT_TRUE(server.messages().isEmpty());
    }
}

TEST_F(AuthSmtp, PlainTextOnlyToThisMachine)
{
    TestMailServer server("plain", nullptr);
    ASSERT_TRUE(server.isRunning());
    Settings local = smtpSettings("none", server.port(), {});
    // The user is cleared because this server was started without a login.
    local.smtpUser.clear();
    EXPECT_EQ(trySend(local, sample("ravi@example.in")), "");
    EXPECT_TRUE(server.waitForMessages(1));

    // Refused before any connection is tried (the address is a documentation address).
    Settings remote = local;
    // The host is the one difference from the settings that have just worked.
    remote.smtpHost = "192.0.2.10";
    EXPECT_NE(trySend(remote, sample("ravi@example.in")), "");
}

TEST_F(AuthSmtp, GivesUpOnAServerThatNeverAnswers)
{
    TestMailServer server("stall", nullptr);
    ASSERT_TRUE(server.isRunning());
    Settings settings = smtpSettings("starttls", server.port(), certificate->certFile());
    // One second in place of the usual ten, since the test has to sit through the whole time
    // limit.
    settings.smtpTimeoutSeconds = 1;
    EXPECT_NE(trySend(settings, sample("ravi@example.in")), "");
    // It got through to the server and gave up there (the server may note it a little later).
    EXPECT_TRUE(waitUntil([&] { return server.connections() == 1; })) << server.connections();
}

// Settings from an INI file with the given lines besides the required ones.
QString loadSettings(const QTemporaryDir &dir, const QString &lines, Settings *settings)
{
    const QString path = dir.filePath("backend.ini");
    QFile ini(path);
    // Callers use the same folder several times, so each call replaces the earlier file; a line
    // left over from it would change the next result.
    ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
    ini.write(("database_url=postgresql:///none\njwt_secret=0123456789abcdef0123456789abcdef\n" + lines).toUtf8());
    // Closing writes out what is still buffered, so load reads the complete file.
    ini.close();
    // Answers the error text from load, which is empty when the settings are accepted.
    return settings->load(path);
}

// Each load gets a new Settings object, so values from an earlier one cannot hide a missing or
// wrong value.
TEST(AuthSmtpSettings, PasswordFileMustBePrivateAndPlainTextMustStayLocal)
{
    if (!qEnvironmentVariableIsEmpty("ZENTU_SMTP_HOST") || !qEnvironmentVariableIsEmpty("ZENTU_SMTP_TLS"))
        GTEST_SKIP() << "mail settings in the environment would win over the file";
    QTemporaryDir dir;
    const QString passwordFile = dir.filePath("smtp-password");
    QFile file(passwordFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("s3cret-relay\n");
    file.close();

    Settings settings;
    ASSERT_EQ(::chmod(QFile::encodeName(passwordFile).constData(), 0644), 0);
    EXPECT_TRUE(loadSettings(dir, "smtp_host=mail.example.in\nsmtp_password_file=" + passwordFile + "\n", &settings)
                    .contains("readable only by you"));

    // The same INI lines are loaded with mode 0644 and then 0600, so the mode of the password file
    // alone decides between error and success.
    ASSERT_EQ(::chmod(QFile::encodeName(passwordFile).constData(), 0600), 0);
    Settings secured;
    EXPECT_EQ(loadSettings(dir, "smtp_host=mail.example.in\nsmtp_password_file=" + passwordFile + "\n", &secured), "");
    // The newline at the end of the file is not part of the password: 13 bytes are written and 12
    // characters come back.
    EXPECT_EQ(secured.smtpPassword, "s3cret-relay");
    EXPECT_EQ(secured.smtpTls, "starttls");
    // Neither the TLS mode nor a port was given, so both values are defaults. The default port
    // follows the mode: 587 for starttls here, 25 for none below.
    EXPECT_EQ(secured.smtpPortOrDefault(), 587);

    Settings plainRemote;
    EXPECT_TRUE(loadSettings(dir, "smtp_host=mail.example.in\nsmtp_tls=none\n", &plainRemote).contains("smtp_tls none"));
    Settings plainLocal;
    EXPECT_EQ(loadSettings(dir, "smtp_host=localhost\nsmtp_tls=none\n", &plainLocal), "");
    EXPECT_EQ(plainLocal.smtpPortOrDefault(), 25);
    Settings unknown;
    // An unknown word is an error and does not quietly fall back to a default.
    EXPECT_FALSE(loadSettings(dir, "smtp_host=localhost\nsmtp_tls=maybe\n", &unknown).isEmpty());
}

// The backend against the test mail server: codes arrive over TLS, and a stalled mail server
// holds up only the request that mails.
class AuthMailThroughServer : public AuthSmtp {
protected:
    void SetUp() override
    {
        AuthSmtp::SetUp();
        // A skip in the base SetUp returns from that function alone, so control still arrives here
        // and IsSkipped has to be asked.
        if (!IsSkipped() && !TestBackend::available())
            GTEST_SKIP() << "needs the local backend: run through ./test.sh";
    }

    // Reads the shared certificate, so it may be called only from a test that SetUp has let
    // through.
    static QList<QPair<QString, QString>> mailEnvironment(const QString &mode, quint16 port)
    {
        return {{"ZENTU_SMTP_HOST", "127.0.0.1"},
                {"ZENTU_SMTP_PORT", QString::number(port)},
                {"ZENTU_SMTP_TLS", mode},
                {"ZENTU_SMTP_CA_FILE", certificate->certFile()},
                {"ZENTU_SMTP_USER", "zentu"},
                {"ZENTU_SMTP_PASSWORD", "relay-pass"},
                // Long: a busy machine must not fail a delivery, and the stalled server lets go
                // when told, not by the clock.
                {"ZENTU_SMTP_TIMEOUT_SECONDS", "120"}};
    }
};

TEST_F(AuthMailThroughServer, SignInCodeArrivesOverTls)
{
    for (const QString mode : {"starttls", "tls"}) {
        SCOPED_TRACE(mode.toStdString());
        TestMailServer mail(mode, certificate, "zentu", "relay-pass");
        ASSERT_TRUE(mail.isRunning());
        SecondServer backend(mailEnvironment(mode, mail.port()));
        ASSERT_FALSE(backend.url().isEmpty());
        const QString email = TestBackend::uniqueEmail("smtp");
        const TestReply sent = backend.request("POST", "/auth/v1/otp", json({{"email", email}, {"create_user", true}}));
        ASSERT_EQ(sent.status, 200) << sent.body.constData();
        ASSERT_TRUE(mail.waitForMessages(1));
        EXPECT_TRUE(mail.envelope(0).value("tls").toBool());
        // SMTP ends lines with CR LF; they are turned into plain newlines before codeIn searches
        // the text.
        const QString code = codeIn(mail.messages().first().replace("\r\n", "\n"));
        ASSERT_EQ(code.size(), 6) << mail.messages().first().toStdString();
        // The code was requested from the second backend but is tried at the main one, which works
        // because both use the same database.
        const TestReply verified = verify(email, code);
        EXPECT_EQ(verified.status, 200) << verified.body.constData();
    }
}

// Ten mailing requests hang on a mail server that does not answer, while two others must still get
// replies. The order matters: wait until the ten have saved their codes, ask the other two, and
// only then release the mail server.
TEST_F(AuthMailThroughServer, StalledMailServerHoldsUpOnlyTheMailingRequest)
{
    TestMailServer mail("stall", nullptr);
    ASSERT_TRUE(mail.isRunning());
    SecondServer backend(mailEnvironment("starttls", mail.port()));
    ASSERT_FALSE(backend.url().isEmpty());
    const QString email = TestBackend::uniqueEmail("stall");

    // More mailing requests than the server has database workers, all in flight at once (a
    // manager each: one manager holds at most six connections to a host).
    std::vector<std::unique_ptr<QNetworkAccessManager>> managers;
    // The replies are children of their managers and are deleted with them, so plain pointers
    // suffice as long as the managers live.
    std::vector<QNetworkReply *> stuck;
    for (int i = 0; i < 10; ++i) {
        // Ten different addresses keep the wait for a next code out of the way. The number stands
        // in front, so the pattern below, a percent sign and the common ending, matches them all.
        const QString address = QString::number(i) + email;
        managers.push_back(std::make_unique<QNetworkAccessManager>());
        stuck.push_back(backend.start(*managers.back(), "POST", "/auth/v1/otp",
                                      json({{"email", address}, {"create_user", true}})));
    }
    const QByteArray pattern = QByteArray("%") + email.toUtf8();
    const auto admin = TestBackend::admin();
    auto codesSaved = [&] {
        return admin
            ->exec("SELECT count(*) FROM auth.one_time_codes WHERE email LIKE $1", {pattern})
            .value(0, 0)
            .toInt();
    };
    auto finished = [&] {
        return int(std::count_if(stuck.begin(), stuck.end(), [](QNetworkReply *reply) { return reply->isFinished(); }));
    };
    // Every request is past its database work, and the mail server holds those being mailed.
    ASSERT_TRUE(waitUntil([&] { return codesSaved() == 10 && mail.connections() > 0; }))
        << codesSaved() << " codes saved, " << mail.connections() << " mail connections";

    // Requests that do not mail, one of them to the database, are answered meanwhile.
    const TestReply settings = backend.request("GET", "/auth/v1/settings", {});
    const TestReply rest = backend.request("GET", "/rest/v1/", {});
    EXPECT_EQ(settings.status, 200);
    // Any HTTP status will do, even an error: what counts is that an answer came while the mails
    // hang.
    EXPECT_NE(rest.status, 0);
    // Checked after the two replies, since a mailing request that had ended early could have freed
    // the worker that answered them.
    EXPECT_EQ(finished(), 0) << "a mailing request ended before the mail server let go";

    mail.release();
    ASSERT_TRUE(waitUntil([&] { return finished() == int(stuck.size()); }));
    for (QNetworkReply *reply : stuck) {
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);
        const QByteArray body = reply->readAll();
        EXPECT_EQ(QJsonDocument::fromJson(body).object().value("msg").toString(), "Error sending magic link email")
            << body.constData();
    }
    // The codes that never arrived were withdrawn: the addresses need not wait for others.
    EXPECT_EQ(codesSaved(), 0);
}

} // namespace
