/*
 * Lets a test play the sign-in service and see what the client sent. Bytes gather per socket until
 * a whole request is in; its path is then counted and looked up among the answers, which a test
 * sets before the client calls. A held request is counted too, so a test can wait on the count
 * while the client is still pending. Requests are read from socket signals, so the event loop must
 * run.
 */
#pragma once

// A stand-in authentication service on loopback: counts the requests per path, answers the
// paths it was told to with a status and body, and holds every other request unanswered.
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

class FakeAuthServer : public QObject {
public:
    FakeAuthServer()
    {
        // Port 0 lets the system pick a free port, which url() reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _read(socket); });
            }
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    void answer(const QByteArray &path, int status, const QByteArray &body) { m_answers[path] = {status, body}; }
    int count(const QByteArray &path) const { return m_counts.value(path); }

private:
    void _read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        qsizetype length = 0;
        for (const QByteArray &line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // The body may come after the head: a 100-byte head with 20 bytes of body is complete at
        // 124, the blank line taking 4.
        if (buffer.size() < end + 4 + length)
            return;
        buffer.remove(0, end + 4 + length);
        QByteArray path = head.split(' ').value(1);
        path = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
        ++m_counts[path];
        if (!m_answers.contains(path))
            return; // held
        const auto [status, body] = m_answers.value(path);
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    QTcpServer m_server;
    QHash<QByteArray, QPair<int, QByteArray>> m_answers;
    QHash<QByteArray, int> m_counts;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
