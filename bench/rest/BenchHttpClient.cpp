/*
 * A small blocking HTTP client that keeps one TCP connection open across requests. A request
 * connects if needed, writes everything, then reads until the headers and the announced body are
 * in the buffer. Failures while sending or reading drop the connection and give -1, so the next
 * request starts on a fresh one.
 */
#include "BenchHttpClient.h"

#include <QList>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

BenchHttpClient::BenchHttpClient(const QString &host, quint16 port) : m_host(host.toUtf8()), m_port(port) {}

BenchHttpClient::~BenchHttpClient()
{
    disconnect();
}

void BenchHttpClient::disconnect()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // Leftover bytes belong to the old connection and would otherwise be read as the start of the
    // next answer.
    m_buffer.clear();
}

bool BenchHttpClient::connectIfNeeded()
{
    if (m_fd >= 0)
        return true;
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    ::inet_pton(AF_INET, m_host.constData(), &address.sin_addr);
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        disconnect();
        return false;
    }
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
}

// The head must end with a line break but not the blank line, since Content-Length and the blank
// line are added here. The timeout bounds each wait for data, not the whole answer.
int BenchHttpClient::send(const QByteArray &head, const QByteArray &body, QByteArray *answerBody, int timeoutMs)
{
    if (!connectIfNeeded())
        return -1;
    const QByteArray request = head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    for (qsizetype sent = 0; sent < request.size();) {
        // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the
        // process.
        const ssize_t n = ::send(m_fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) {
            disconnect();
            return -1;
        }
        sent += n;
    }
    char chunk[65536];
    auto fill = [&] {
        pollfd wait{m_fd, POLLIN, 0};
        if (::poll(&wait, 1, timeoutMs) <= 0)
            return false;
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, n);
        return true;
    };
    qsizetype headerEnd = -1;
    while ((headerEnd = m_buffer.indexOf("\r\n\r\n")) < 0) {
        if (!fill()) {
            disconnect();
            return -1;
        }
    }
    const QByteArray headers = m_buffer.left(headerEnd);
    // In "HTTP/1.1 200 OK" the code starts at offset 9, giving 200.
    const int status = headers.mid(9, 3).toInt();
    qsizetype length = 0;
    bool close = false;
    for (const QByteArray &line : headers.split('\n')) {
        const QByteArray lower = line.toLower();
        if (lower.startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
        close |= lower.startsWith("connection:") && lower.contains("close");
    }
    // With headers ending at 100 and a body of 20 bytes, the answer takes 124 bytes, 4 of them the
    // blank line's separator.
    const qsizetype total = headerEnd + 4 + length;
    while (m_buffer.size() < total) {
        if (!fill()) {
            disconnect();
            return -1;
        }
    }
    if (answerBody)
        *answerBody = m_buffer.mid(headerEnd + 4, length);
    m_buffer.remove(0, total);
    if (close)
        disconnect();
    return status;
}
