/*
 * Keeps one web socket alive for a set of channels, numbering outgoing messages and routing
 * incoming ones. Channels send through push(), which files a reply handler under the message's
 * ref; onTextMessage() finds that handler again and then passes the message to the channels of its
 * topic. m_wantOpen decides whether a lost connection is retried, with delays that grow until a
 * connection succeeds. Heartbeats reveal a connection that has died silently.
 */
#include "RealtimeClient.h"

#include "RealtimeChannel.h"

#include <QJsonDocument>

RealtimeClient::RealtimeClient(const QUrl &socketUrl, QString accessToken, int heartbeatIntervalMs, QObject *parent)
    : QObject(parent), m_url(socketUrl), m_accessToken(std::move(accessToken))
{
    m_heartbeatTimer.setInterval(heartbeatIntervalMs);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &RealtimeClient::sendHeartbeat);
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] {
        // The wish or the socket's state may have changed during the delay, so both are checked
        // again.
        if (m_wantOpen && socketState() == QAbstractSocket::UnconnectedState)
            socket().open(m_url);
    });
}

QWebSocket &RealtimeClient::socket()
{
    // Created on first use and then kept, so the signals are connected once and reconnections
    // reuse the same object.
    if (m_socket)
        return *m_socket;
    m_socket = std::make_unique<QWebSocket>();
    connect(m_socket.get(), &QWebSocket::connected, this, &RealtimeClient::onConnected);
    connect(m_socket.get(), &QWebSocket::disconnected, this, &RealtimeClient::onDisconnected);
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &RealtimeClient::onTextMessage);
    // A refused or failed connection may not report "disconnected": try again all the same.
    connect(m_socket.get(), QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) {
                if (socketState() == QAbstractSocket::UnconnectedState)
                    scheduleReconnect();
            });
    return *m_socket;
}

QAbstractSocket::SocketState RealtimeClient::socketState() const
{
    return m_socket ? m_socket->state() : QAbstractSocket::UnconnectedState;
}

RealtimeClient::~RealtimeClient()
{
    m_wantOpen = false;
    if (m_socket) {
        // Signals are cut before the abort, or onDisconnected() would run on a client that is
        // being destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
    for (const auto &channel : std::as_const(m_channels))
        delete channel.data();
}

RealtimeChannel *RealtimeClient::channel(const QString &name)
{
    // Each call makes a new channel, even for a name in use; channels sharing a topic all receive
    // its messages.
    auto *channel = new RealtimeChannel(this, name);
    m_channels.append(channel);
    return channel;
}

// Returns a copy without channels already deleted, so callers can loop over it while callbacks
// remove channels from m_channels.
QList<RealtimeChannel *> RealtimeClient::channels() const
{
    QList<RealtimeChannel *> list;
    for (const auto &channel : m_channels)
        if (channel)
            list.append(channel);
    return list;
}

void RealtimeClient::removeChannel(RealtimeChannel *channel)
{
    if (!channel || !m_channels.contains(channel))
        return;
    // Leaving comes before the socket may be closed below, so that phx_leave can still go out.
    channel->unsubscribe();
    m_channels.removeAll(channel);
    // A callback of this very channel may be running: delete it once control returns.
    channel->deleteLater();
    if (channels().isEmpty())
        disconnectSocket();
}

void RealtimeClient::removeAllChannels()
{
    for (RealtimeChannel *channel : channels())
        removeChannel(channel);
}

void RealtimeClient::setAccessToken(const QString &token)
{
    if (token == m_accessToken)
        return;
    // Stored before the channels are told: joined ones get it pushed, the others read it at their
    // next join.
    m_accessToken = token;
    for (RealtimeChannel *channel : channels())
        channel->sendAccessToken(token);
}

bool RealtimeClient::isConnected() const { return socketState() == QAbstractSocket::ConnectedState; }

void RealtimeClient::connectSocket()
{
    m_wantOpen = true;
    // While a reconnection is pending its delay is respected; the timer opens the socket, as
    // m_wantOpen is now set.
    if (socketState() == QAbstractSocket::UnconnectedState && !m_reconnectTimer.isActive())
        socket().open(m_url);
}

void RealtimeClient::disconnectSocket()
{
    // Cleared before closing, because onDisconnected() would otherwise schedule a reconnection.
    m_wantOpen = false;
    m_reconnectTimer.stop();
    m_heartbeatTimer.stop();
    m_sendBuffer.clear();
    // With no socket created yet, socketState() answers UnconnectedState, so m_socket isn't
    // touched.
    if (socketState() != QAbstractSocket::UnconnectedState)
        m_socket->close();
}

int RealtimeClient::reconnectDelayMs(int attempt)
{
    static const int delays[] = {1000, 2000, 5000, 10000};
    // Attempts beyond the table stay at its last entry: attempt 0 gives 1000 ms, attempt 2 gives
    // 5000 ms, attempt 7 gives 10000 ms.
    return delays[qBound(0, attempt, int(std::size(delays)) - 1)];
}

QString RealtimeClient::makeRef() { return QString::number(++m_ref); }

QString RealtimeClient::push(const QString &topic, const QString &event, const QJsonObject &payload,
                             const QString &joinRef, ReplyHandler onReply)
{
    // A join uses its join ref as its own ref, which lets forgetReply(m_joinRef) find its handler.
    // After a join with ref 4, a broadcast might carry ref 5 and join_ref 4.
    const QString ref = event == QLatin1String("phx_join") && !joinRef.isEmpty() ? joinRef : makeRef();
    QJsonObject message{{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", ref}};
    message.insert("join_ref", joinRef.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(joinRef));
    if (onReply)
        m_replies.insert(ref, std::move(onReply));
    const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
    // Text pushed while offline waits for onConnected(), which sends it in order before the
    // channels join.
    if (isConnected())
        m_socket->sendTextMessage(QString::fromUtf8(text));
    else
        m_sendBuffer.append(text);
    return ref;
}

void RealtimeClient::forgetReply(const QString &ref) { m_replies.remove(ref); }

void RealtimeClient::onConnected()
{
    m_reconnectAttempts = 0;
    m_pendingHeartbeatRef.clear();
    m_heartbeatTimer.start();
    const QList<QByteArray> buffered = std::exchange(m_sendBuffer, {});
    for (const QByteArray &text : buffered)
        m_socket->sendTextMessage(QString::fromUtf8(text));
    for (RealtimeChannel *channel : channels())
        channel->onSocketOpened();
    Q_EMIT connected();
}

void RealtimeClient::onDisconnected()
{
    m_heartbeatTimer.stop();
    m_pendingHeartbeatRef.clear();
    // Replies belong to the lost connection and can't arrive any more, so their handlers are
    // dropped without being called.
    m_replies.clear();
    m_sendBuffer.clear();
    for (RealtimeChannel *channel : channels())
        channel->onSocketClosed();
    Q_EMIT disconnected();
    // Comes last because the callbacks above may have called disconnectSocket(), which this call
    // then respects.
    scheduleReconnect();
}

void RealtimeClient::scheduleReconnect()
{
    // One failure can arrive both as an error and as a disconnection; the second call must not
    // restart the delay or advance the attempt count.
    if (!m_wantOpen || m_reconnectTimer.isActive())
        return;
    m_reconnectTimer.start(reconnectDelayMs(m_reconnectAttempts++));
}

void RealtimeClient::sendHeartbeat()
{
    if (!isConnected())
        return;
    // The reply clears this ref, so one still set at the next tick means a whole interval passed
    // without an answer.
    if (!m_pendingHeartbeatRef.isEmpty()) {
        // The last heartbeat went unanswered: the connection is dead, start over.
        m_pendingHeartbeatRef.clear();
        m_socket->abort();
        return;
    }
    m_pendingHeartbeatRef = push(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {}, {},
                                 [this](const QString &, const QJsonObject &) { m_pendingHeartbeatRef.clear(); });
}

void RealtimeClient::onTextMessage(const QString &text)
{
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString topic = message.value("topic").toString();
    const QString event = message.value("event").toString();
    const QJsonObject payload = message.value("payload").toObject();
    // Handlers are filed under text, so a numeric ref is converted: 12 finds "12".
    const QString ref = message.value("ref").isString() ? message.value("ref").toString()
                                                        : QString::number(message.value("ref").toInteger());
    const QString joinRef = message.value("join_ref").isString() ? message.value("join_ref").toString() : QString();

    if (event == QLatin1String("phx_reply")) {
        // Taken out before it is called, so a handler runs at most once and may itself push new
        // messages.
        const auto handler = m_replies.take(ref);
        if (handler)
            handler(payload.value("status").toString(), payload.value("response").toObject());
    }
    for (RealtimeChannel *channel : channels()) {
        if (channel->topic() == topic)
            channel->onMessage(event, payload, joinRef);
    }
}
