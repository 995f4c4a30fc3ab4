/*
 * Runs a WebSocket endpoint inside the test process on a localhost port. Each accepted socket
 * joins a list, and its text messages go to one handler, which records them before it answers a
 * join, a leave or a heartbeat. Tests read the record, change the reply settings between steps,
 * and push or cut connections through the same socket list. Connections and messages arrive as
 * signals, so nothing moves until the test lets the event loop run.
 */
#include "FakePhoenixServer.h"

#include <QJsonArray>
#include <QJsonDocument>

FakePhoenixServer::FakePhoenixServer() : m_server("fake", QWebSocketServer::NonSecureMode)
{
    // Port 0 lets the system pick a free port, so url() has the real number only after this call.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QWebSocketServer::newConnection, this, &FakePhoenixServer::onNewConnection);
}

FakePhoenixServer::~FakePhoenixServer()
{
    for (QWebSocket *socket : std::as_const(m_sockets)) {
        // Disconnect first: abort() can emit disconnected, whose handler would remove entries from
        // the list this loop is walking.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

QUrl FakePhoenixServer::url() const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?apikey=k&vsn=1.0.0").arg(m_server.serverPort()));
}

QList<QJsonObject> FakePhoenixServer::receivedEvents(const QString &event) const
{
    QList<QJsonObject> list;
    for (const QJsonObject &message : received)
        if (message.value("event").toString() == event)
            list.append(message);
    return list;
}

void FakePhoenixServer::sendToAll(const QJsonObject &message)
{
    const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    for (QWebSocket *socket : std::as_const(m_sockets))
        socket->sendTextMessage(text);
}

void FakePhoenixServer::dropAll()
{
    for (QWebSocket *socket : std::as_const(m_sockets))
        socket->abort();
}

int FakePhoenixServer::openConnections() const { return int(m_sockets.size()); }

void FakePhoenixServer::onNewConnection()
{
    // One signal may stand for several waiting connections, so take them until the queue returns
    // null.
    while (QWebSocket *socket = m_server.nextPendingConnection()) {
        ++connectionCount;
        m_sockets.append(socket);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &text) { onMessage(socket, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_sockets.removeAll(socket);
            // The socket is still emitting its signal here, so it is deleted later from the event
            // loop.
            socket->deleteLater();
        });
    }
}

void FakePhoenixServer::onMessage(QWebSocket *socket, const QString &text)
{
    // Text that is not a JSON object becomes an empty object: it is still recorded, but gets no
    // answer.
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    received.append(message);
    const QString event = message.value("event").toString();
    // The request's topic, ref and join_ref are copied back so the client can match the answer to
    // its request.
    auto reply = [&](const QString &status, const QJsonObject &response) {
        const QJsonObject answer{{"topic", message.value("topic")},
                                 {"event", "phx_reply"},
                                 {"payload", QJsonObject{{"status", status}, {"response", response}}},
                                 {"ref", message.value("ref")},
                                 {"join_ref", message.value("join_ref")}};
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
    };
    if (event == "heartbeat" && answerHeartbeats) {
        reply("ok", {});
    } else if (event == "phx_join") {
        if (!refuseJoinReason.isEmpty()) {
            reply("error", QJsonObject{{"reason", refuseJoinReason}});
            return;
        }
        QJsonArray bindings;
        const QJsonArray asked = message.value("payload").toObject().value("config").toObject()
                                     .value("postgres_changes").toArray();
        for (const QJsonValue &binding : asked) {
            QJsonObject withId = binding.toObject();
            // Ids run on across joins and connections: a first join with two bindings gets 1000
            // and 1001, the next starts at 1002. Refused joins use none.
            withId.insert("id", m_nextId++);
            bindings.append(withId);
        }
        reply("ok", QJsonObject{{"postgres_changes", bindings}});
    } else if (event == "phx_leave") {
        reply("ok", {});
    }
}
