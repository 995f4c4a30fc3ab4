/*
 * Accepts connections on a free loopback port and pairs each with a new socket to the target host
 * and port, copying bytes both ways. When one end disconnects, its partner is closed after its
 * pending writes. dropAll instead aborts the recorded pairs at once and leaves the listener
 * running, so clients can reconnect.
 */
#include "TcpRelay.h"

TcpRelay::TcpRelay(const QUrl &target) : m_target(target)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &TcpRelay::onNewConnection);
}

TcpRelay::~TcpRelay() { dropAll(); }

QString TcpRelay::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

void TcpRelay::dropAll()
{
    const auto pairs = std::exchange(m_pairs, {});
    for (const auto &[client, upstream] : pairs) {
        // Detached first, so the disconnected signal raised by abort() does not run the close
        // handler on this pair.
        client->disconnect(this);
        upstream->disconnect(this);
        client->abort();
        upstream->abort();
        client->deleteLater();
        upstream->deleteLater();
    }
}

void TcpRelay::onNewConnection()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        ++m_accepted;
        auto *upstream = new QTcpSocket(this);
        client->setParent(this);
        m_pairs.append(qMakePair(client, upstream));
        upstream->connectToHost(m_target.host(), quint16(m_target.port()));
        connect(client, &QTcpSocket::readyRead, this, [client, upstream] {
            // Bytes that arrive before the upstream is connected stay in the client's buffer until
            // the connected handler below sends them.
            if (upstream->state() == QAbstractSocket::ConnectedState)
                upstream->write(client->readAll());
        });
        connect(upstream, &QTcpSocket::connected, this, [client, upstream] { upstream->write(client->readAll()); });
        connect(upstream, &QTcpSocket::readyRead, this, [client, upstream] { client->write(upstream->readAll()); });
        auto close = [client, upstream] {
            client->disconnectFromHost();
            upstream->disconnectFromHost();
        };
        connect(client, &QTcpSocket::disconnected, this, close);
        connect(upstream, &QTcpSocket::disconnected, this, close);
    }
}
