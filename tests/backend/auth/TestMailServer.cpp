#include "TestMailServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

bool TestCertificate::make()
{
    if (!dir.isValid())
        return false;
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
                              "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", keyFile(), "-out",
                              certFile()});
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0
        && QFile::exists(certFile());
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
    m_process.start("python3", arguments);
    const QDeadlineTimer deadline(15000);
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
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

QStringList TestMailServer::messages() const
{
    QStringList texts;
    const QDir dir(m_dir.path());
    for (const QString &name : dir.entryList({"*.eml"}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            texts << QString::fromUtf8(file.readAll());
    }
    return texts;
}

QJsonObject TestMailServer::envelope(int index) const
{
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
    return messages().size() >= count;
}
