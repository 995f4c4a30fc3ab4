#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QProcess>
#include <memory>

// A throw-away certificate for 127.0.0.1 and localhost, made with the openssl tool (an EC key:
// quick to make even on a busy machine). The tool's chatter goes to a file beside it.
struct TestCertificate {
    QTemporaryDir dir;
    QString certFile() const { return dir.filePath("cert.pem"); }
    QString keyFile() const { return dir.filePath("key.pem"); }
    bool make();
};

// The Python mail server of mail_server.py on a loopback port, stopped when the object goes.
class TestMailServer {
public:
    // mode: starttls, tls, plain or stall. `certificate` is needed for starttls and tls.
    TestMailServer(const QString &mode, const TestCertificate *certificate, const QString &user = {},
                   const QString &password = {});
    ~TestMailServer();

    bool isRunning() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    // Messages received so far, oldest first: the text and the envelope ({from, to, tls, auth}).
    QStringList messages() const;
    QJsonObject envelope(int index) const;
    // Waits up to `timeoutMs` for `count` messages.
    bool waitForMessages(int count, int timeoutMs = 15000) const;

    // Stall mode: connections accepted so far (each held open), and closing them all and every
    // later one at once.
    int connections() const;
    void release();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};
