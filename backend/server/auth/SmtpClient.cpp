#include "SmtpClient.h"

#include <QTcpSocket>
#include <stdexcept>

namespace {

constexpr int kTimeoutMs = 15000;

class Session {
public:
    explicit Session(const Settings &settings)
    {
        m_socket.connectToHost(settings.smtpHost, quint16(settings.smtpPort));
        if (!m_socket.waitForConnected(kTimeoutMs))
            throw std::runtime_error("cannot reach the mail server: " + m_socket.errorString().toStdString());
    }
    ~Session() { m_socket.abort(); }

    // Reads one reply (all its lines) and answers its code.
    int reply()
    {
        for (;;) {
            while (!m_socket.canReadLine())
                if (!m_socket.waitForReadyRead(kTimeoutMs))
                    throw std::runtime_error("the mail server stopped answering");
            const QByteArray line = m_socket.readLine();
            if (line.size() < 4)
                throw std::runtime_error("the mail server answered something that is not SMTP");
            if (line.at(3) != '-')
                return line.left(3).toInt();
        }
    }

    void expect(const QByteArray &command, int wanted, const char *step)
    {
        if (!command.isEmpty())
            writeRaw(command + "\r\n");
        const int code = reply();
        if (code != wanted && !(wanted == 250 && code == 251))
            throw std::runtime_error(std::string("the mail server refused ") + step + " (" + std::to_string(code) + ")");
    }

    void writeRaw(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        while (m_socket.bytesToWrite() > 0)
            if (!m_socket.waitForBytesWritten(kTimeoutMs))
                throw std::runtime_error("cannot write to the mail server");
    }

private:
    QTcpSocket m_socket;
};

// A line of the body that begins with a dot gets another one (RFC 5321, 4.5.2).
QByteArray dotStuffed(const QByteArray &message)
{
    QByteArray out;
    out.reserve(message.size() + 16);
    bool lineStart = true;
    for (char c : message) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

bool isBareAddress(const QString &address)
{
    for (const QChar c : address)
        if (c == '<' || c == '>' || c == '\r' || c == '\n' || c.isSpace())
            return false;
    return !address.isEmpty();
}

} // namespace

namespace SmtpClient {

void send(const Settings &settings, const MailMessage &message)
{
    const QString from = message.fromAddress();
    if (!isBareAddress(from) || !isBareAddress(message.to))
        throw std::runtime_error("a mail address holds characters SMTP does not carry");

    Session smtp(settings);
    smtp.expect({}, 220, "the greeting");
    smtp.expect("EHLO localhost", 250, "EHLO");
    if (!settings.smtpUser.isEmpty()) {
        const QByteArray plain = '\0' + settings.smtpUser.toUtf8() + '\0' + settings.smtpPassword.toUtf8();
        smtp.expect("AUTH PLAIN " + plain.toBase64(), 235, "the login");
    }
    smtp.expect("MAIL FROM:<" + from.toUtf8() + ">", 250, "the sender");
    smtp.expect("RCPT TO:<" + message.to.toUtf8() + ">", 250, "the recipient");
    smtp.expect("DATA", 354, "DATA");
    smtp.writeRaw(dotStuffed(message.toRfc822()) + ".\r\n");
    smtp.expect({}, 250, "the message");
    smtp.writeRaw("QUIT\r\n");
}

} // namespace SmtpClient
