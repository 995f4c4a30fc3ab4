#include "MailboxWriter.h"
#include "Settings.h"
#include "SmtpClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

int modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

MailMessage sample(const QString &to)
{
    return {"Zentu <no-reply@localhost>", to, "Your Zentu sign-in code",
            "Your sign-in code is:\n\n    123456\n\n.a line that begins with a dot\n"};
}

TEST(AuthMailbox, OneOwnerOnlyFilePerMessageSortedByTime)
{
    QTemporaryDir root;
    const QString folder = root.filePath("mailbox");
    const QString first = MailboxWriter::write(folder, sample("ravi@example.in"));
    const QString second = MailboxWriter::write(folder, sample("ravi@example.in"));
    const QString third = MailboxWriter::write(folder, sample("asha@example.in"));

    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(names, (QStringList{QFileInfo(first).fileName(), QFileInfo(second).fileName(), QFileInfo(third).fileName()}));
    EXPECT_TRUE(QFileInfo(first).fileName().endsWith("-ravi@example.in.eml"));
    EXPECT_TRUE(QFileInfo(third).fileName().endsWith("-asha@example.in.eml"));
    for (const QString &path : {first, second, third})
        EXPECT_EQ(modeOf(path), 0600) << path.toStdString();
    EXPECT_EQ(modeOf(folder), 0700);

    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("To: ravi@example.in\r\n"));
    EXPECT_TRUE(text.contains("\r\n    123456\r\n"));
}

// A scripted SMTP server on loopback; answers what the client sent.
struct FakeSmtp {
    QTcpServer server;
    QByteArray transcript;
    QByteArray rcptReply = "250 ok";

    void serveOne()
    {
        ASSERT_TRUE(server.waitForNewConnection(15000));
        QTcpSocket *socket = server.nextPendingConnection();
        auto say = [&](const QByteArray &line) {
            socket->write(line + "\r\n");
            socket->waitForBytesWritten(5000);
        };
        auto hear = [&] {
            while (!socket->canReadLine())
                if (!socket->waitForReadyRead(5000))
                    return QByteArray();
            const QByteArray line = socket->readLine();
            transcript += line;
            return line;
        };
        say("220 fake ESMTP");
        if (!hear().startsWith("EHLO"))
            return;
        say("250-fake\r\n250 AUTH PLAIN");
        QByteArray line = hear();
        if (line.startsWith("AUTH")) {
            say("235 ok");
            line = hear();
        }
        say("250 ok"); // MAIL FROM
        hear();
        say(rcptReply);
        if (!rcptReply.startsWith("250"))
            return;
        hear();
        say("354 go on");
        while (line != ".\r\n" && !(line = hear()).isEmpty()) {}
        say("250 queued");
        hear();
        socket->close();
    }
};

Settings smtpSettings(quint16 port)
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "auth-mail-tests";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    Settings settings;
    settings.smtpHost = "127.0.0.1";
    settings.smtpPort = port;
    settings.smtpUser = "zentu";
    settings.smtpPassword = "relay-pass";
    return settings;
}

TEST(AuthSmtp, DeliversOneMessageWithLoginAndDotStuffing)
{
    smtpSettings(0);
    FakeSmtp fake;
    ASSERT_TRUE(fake.server.listen(QHostAddress::LocalHost, 0));
    std::string failure;
    std::thread client([&] {
        try {
            SmtpClient::send(smtpSettings(fake.server.serverPort()), sample("ravi@example.in"));
        } catch (const std::exception &error) {
            failure = error.what();
        }
    });
    fake.serveOne();
    client.join();
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(fake.transcript.contains("AUTH PLAIN " + QByteArray("\0zentu\0relay-pass", 17).toBase64() + "\r\n"));
    EXPECT_TRUE(fake.transcript.contains("MAIL FROM:<no-reply@localhost>\r\n"));
    EXPECT_TRUE(fake.transcript.contains("RCPT TO:<ravi@example.in>\r\n"));
    EXPECT_TRUE(fake.transcript.contains("\r\n..a line that begins with a dot\r\n"));
    EXPECT_TRUE(fake.transcript.contains("\r\n    123456\r\n"));
    EXPECT_TRUE(fake.transcript.contains("QUIT\r\n"));
}

TEST(AuthSmtp, RefusedRecipientOrNoServerIsAnError)
{
    FakeSmtp fake;
    fake.rcptReply = "550 no such user";
    ASSERT_TRUE(fake.server.listen(QHostAddress::LocalHost, 0));
    bool threw = false;
    std::thread client([&] {
        try {
            SmtpClient::send(smtpSettings(fake.server.serverPort()), sample("ravi@example.in"));
        } catch (const std::exception &) {
            threw = true;
        }
    });
    fake.serveOne();
    client.join();
    EXPECT_TRUE(threw);

    const quint16 closedPort = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }();
    EXPECT_THROW(SmtpClient::send(smtpSettings(closedPort), sample("ravi@example.in")), std::runtime_error);
}

} // namespace
