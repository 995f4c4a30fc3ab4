/*
 * Runs the Python mail server as a child process and talks to it through files in a temporary
 * directory. The constructor starts it and waits for the port file; after that the server leaves
 * messages, envelopes and a connection count there, which the reading methods load afresh on each
 * call. Nothing is cached here except the port, which stays 0 when the start fails. One signal,
 * sent by release(), goes the other way.
 */
#include "TestMailServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>
#include <signal.h>

bool TestCertificate::make()
{
    if (!dir.isValid())
        return false;
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.setStandardOutputFile(dir.filePath("openssl.log"));
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-days", "2", "-subj", "/CN=localhost", "-addext",
                              "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", keyFile(), "-out", certFile()});
    // The order matters: exit status and exit code mean something only once the process has
    // finished, which may take up to 60 seconds.
    const bool made = openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit
        && openssl.exitCode() == 0 && QFile::exists(certFile());
    if (!made) {
        QFile log(dir.filePath("openssl.log"));
        if (log.open(QIODevice::ReadOnly))
            qWarning("openssl: %s", log.readAll().constData());
    }
    return made;
}

TestMailServer::TestMailServer(const QString &mode, const TestCertificate *certificate, const QString &user,
                               const QString &password)
{
    QStringList arguments{QStringLiteral(ZENTU_SOURCE_DIR "/tests/backend/auth/mail_server.py"), "--mode", mode,
                          "--dir", m_dir.path(), "--port-file", m_dir.filePath("port")};
    if (certificate)
        arguments << "--cert" << certificate->certFile() << "--key" << certificate->keyFile();
    if (!user.isEmpty())
        arguments << "--user" << user << "--password" << password;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // The packaged interpreter when there is one: a version manager's shim found first on PATH
    // can take seconds to start on a busy machine.
    m_process.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", arguments);
    const QDeadlineTimer deadline(60000);
    // Ends when the port file can be opened, when the process exits early or after 60 seconds. In
    // the last two cases m_port stays 0 and isRunning() answers false.
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        QFile file(m_dir.filePath("port"));
        if (file.open(QIODevice::ReadOnly)) {
            m_port = quint16(file.readAll().trimmed().toUInt());
            break;
        }
        QThread::msleep(20);
    }
}

TestMailServer::~TestMailServer()
{
    m_process.terminate();
    // Five seconds to stop politely, then a kill. The last wait lets the process end before the
    // members go, so it no longer writes into m_dir while that is being removed.
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

QStringList TestMailServer::messages() const
{
    QStringList texts;
    const QDir dir(m_dir.path());
    // Sorting by name is what gives the oldest-first order, so it relies on names that sort in
    // order of arrival.
    for (const QString &name : dir.entryList({"*.eml"}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            texts << QString::fromUtf8(file.readAll());
    }
    return texts;
}

QJsonObject TestMailServer::envelope(int index) const
{
    // Files count from 1 and are padded to four digits: index 0 reads 0001.json, index 9 reads
    // 0010.json. An envelope that is not there gives an empty object.
    QFile file(QDir(m_dir.path()).filePath(QStringLiteral("%1.json").arg(index + 1, 4, 10, QChar('0'))));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool TestMailServer::waitForMessages(int count, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (messages().size() >= count)
            return true;
        QThread::msleep(25);
    }
    // One last look, for a message that came during the final sleep; a timeout of 0 still gets
    // this one check.
    return messages().size() >= count;
}

int TestMailServer::connections() const
{
    QFile file(QDir(m_dir.path()).filePath("connections"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
}

void TestMailServer::release()
{
    // processId() is 0 when nothing runs, and kill() with pid 0 would signal the whole process
    // group, the test itself included.
    if (m_process.state() == QProcess::Running)
        ::kill(pid_t(m_process.processId()), SIGUSR1);
}
