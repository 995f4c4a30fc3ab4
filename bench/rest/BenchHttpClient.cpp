#include "BenchHttpClient.h"

BenchHttpClient::BenchHttpClient(const QString &host, quint16 port) : m_host(host), m_port(port) {}

bool BenchHttpClient::connectIfNeeded()
{
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        return true;
    m_buffer.clear();
    m_socket.connectToHost(m_host, m_port);
    return m_socket.waitForConnected(5000);
}

int BenchHttpClient::send(const QByteArray &head, const QByteArray &body, QByteArray *answerBody)
{
    if (!connectIfNeeded())
        return -1;
    QByteArray request = head;
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    m_socket.write(request);
    if (!m_socket.waitForBytesWritten(5000))
        return -1;

    qsizetype headerEnd = -1;
    while ((headerEnd = m_buffer.indexOf("\r\n\r\n")) < 0) {
        if (!m_socket.waitForReadyRead(10000))
            return -1;
        m_buffer += m_socket.readAll();
    }
    const QByteArray headers = m_buffer.left(headerEnd);
    const int status = headers.mid(9, 3).toInt();
    qsizetype length = 0;
    for (const QByteArray &line : headers.split('\n'))
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    const qsizetype total = headerEnd + 4 + length;
    while (m_buffer.size() < total) {
        if (!m_socket.waitForReadyRead(10000))
            return -1;
        m_buffer += m_socket.readAll();
    }
    if (answerBody)
        *answerBody = m_buffer.mid(headerEnd + 4, length);
    m_buffer.remove(0, total);
    return status;
}
