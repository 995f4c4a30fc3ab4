/*
 * Passes bytes between local clients and a server, and can cut off the answer to a request whose
 * first line holds the marked text. The request itself is always sent on, so the server may have
 * acted on it while the client never learns the result. Each client gets its own connection to the
 * server, and the two close together.
 */
#include "AnswerDroppingProxy.h"

#include <QTcpSocket>
#include <memory>

AnswerDroppingProxy::AnswerDroppingProxy(const QUrl &server, QByteArray marked)
    : m_server(server), m_markedText(std::move(marked))
{
    // Port 0 lets the system pick a free one, which url() then reports.
    m_listener.listen(QHostAddress::LocalHost, 0);
    connect(&m_listener, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *client = m_listener.nextPendingConnection())
            relay(client);
    });
}

QString AnswerDroppingProxy::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_listener.serverPort());
}

void AnswerDroppingProxy::relay(QTcpSocket *client)
{
    // A child of the client socket, so it is deleted along with it.
    auto *upstream = new QTcpSocket(client);
    // Whether the answer now coming back belongs to a request that is to lose it.
    auto cutting = std::make_shared<bool>(false);
    connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream, cutting] {
        const QByteArray bytes = client->readAll();
        const qsizetype lineEnd = bytes.indexOf("\r\n");
        // Only the first line of each piece read is searched. Marked requests are counted even
        // when no drops are left.
        if (lineEnd > 0 && bytes.left(lineEnd).contains(m_markedText)) {
            ++m_marked;
            if (m_drops > 0) {
                --m_drops;
                *cutting = true;
            }
        }
        upstream->write(bytes);
    });
    connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream, cutting] {
        const QByteArray bytes = upstream->readAll();
        if (!*cutting) {
            client->write(bytes);
            return;
        }
        if (m_cut == Cut::InsideTheAnswer) {
            // Sends the status line with its line end and nothing after it, so the client sees an
            // answer that breaks off.
            client->write(bytes.left(bytes.indexOf("\r\n") + 2));
            client->flush();
        }
        client->disconnectFromHost();
        upstream->abort();
    });
    connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
        upstream->abort();
        client->deleteLater();
    });
    upstream->connectToHost(m_server.host(), quint16(m_server.port()));
}
