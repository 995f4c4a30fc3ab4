/*
 * Speaks HTTP/1.1 by hand over one blocking socket. request() builds the text, send() pushes it
 * out, and read() cuts one answer at a time off the front of m_buffer, which keeps surplus bytes
 * between calls. Failures show as return values: false, or a reply with status 0.
 */
#include "RawHttp.h"

#include "TestBackend.h"

#include <QDeadlineTimer>
#include <QUrl>

QByteArray RawReply::header(const QByteArray &name) const
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // Trimming the value also removes the carriage return that splitting at line feeds leaves
        // behind.
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

RawHttp::RawHttp() : RawHttp(TestBackend::url()) {}

RawHttp::RawHttp(const QString &baseUrl) : m_socket(std::make_unique<QTcpSocket>())
{
    const QUrl base(baseUrl);
    m_socket->connectToHost(base.host(), quint16(base.port()));
    m_socket->waitForConnected(5000);
}

bool RawHttp::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool RawHttp::send(const QByteArray &bytes)
{
    if (!isConnected())
        return false;
    m_socket->write(bytes);
    // write() may only queue the bytes; this loop pushes them out, as no event loop need be
    // running here.
    while (m_socket->bytesToWrite() > 0)
        if (!m_socket->waitForBytesWritten(10000))
            return m_socket->bytesToWrite() == 0;
    return true;
}

RawReply RawHttp::read(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    auto fill = [&] {
        if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
        m_buffer += m_socket->readAll();
        return true;
    };
    qsizetype end = -1;
    // An earlier read may have left a whole answer in the buffer, so it is searched before the
    // socket is waited on. After a timeout the partial answer stays there for the next call.
    while ((end = m_buffer.indexOf("\r\n\r\n")) < 0)
        if (deadline.hasExpired() || !fill())
            return {};
    RawReply reply;
    reply.head = m_buffer.left(end);
    // The version and its space take nine characters: "HTTP/1.1 404 Not Found" gives 404.
    reply.status = reply.head.mid(9, 3).toInt();
    // 1xx and 204 answers have no body; a missing Content-Length counts as 0 too.
    const qint64 length = reply.status == 204 || reply.status < 200 ? 0 : reply.header("content-length").toLongLong();
    while (m_buffer.size() < end + 4 + length)
        if (deadline.hasExpired() || !fill())
            return {};
    reply.body = m_buffer.mid(end + 4, length);
    m_buffer.remove(0, end + 4 + length);
    return reply;
}

bool RawHttp::closedByServer(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            return true;
        // Late bytes do not count as a close; they are kept for read().
        if (m_socket->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            m_buffer += m_socket->readAll();
        else if (m_socket->state() != QAbstractSocket::ConnectedState || m_socket->error() == QAbstractSocket::RemoteHostClosedError)
            return true;
    }
    return m_socket->state() == QAbstractSocket::UnconnectedState;
}

QByteArray RawHttp::request(const QByteArray &method, const QByteArray &path, const QByteArray &body,
                            const QList<QPair<QByteArray, QByteArray>> &extra)
{
    const QUrl base(TestBackend::url());
    QByteArray text = method + ' ' + path + " HTTP/1.1\r\nHost: " + base.host().toUtf8() + "\r\napikey: "
                      + TestBackend::publishableKey() + "\r\n";
    for (const auto &[name, value] : extra)
        text += name + ": " + value + "\r\n";
    if (!body.isEmpty() || method == "POST" || method == "PATCH")
        text += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return text + "\r\n" + body;
}
