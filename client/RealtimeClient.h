#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <functional>
#include <memory>

class RealtimeChannel;

// The realtime websocket ("/realtime/v1/websocket?apikey=...&vsn=1.0.0", Phoenix channel
// protocol). Connects when the first channel subscribes, sends a heartbeat every period,
// reconnects with back-off when the connection drops (rejoining the channels that were
// joined), and hands the current access token to every joined channel when it changes.
class RealtimeClient : public QObject {
    Q_OBJECT
public:
    RealtimeClient(const QUrl &socketUrl, QString accessToken, int heartbeatIntervalMs, QObject *parent = nullptr);
    ~RealtimeClient() override;

    // A new channel named `name` (topic "realtime:<name>"), owned by this client.
    RealtimeChannel *channel(const QString &name);
    QList<RealtimeChannel *> channels() const;
    // Unsubscribes and deletes the channel; the socket closes when no channel is left.
    void removeChannel(RealtimeChannel *channel);
    void removeAllChannels();

    // The token sent with joins; joined channels receive it at once.
    void setAccessToken(const QString &token);
    const QString &accessToken() const { return m_accessToken; }

    bool isConnected() const;
    void connectSocket();
    void disconnectSocket();

    // Reconnection delays in milliseconds by attempt (the last one repeats).
    static int reconnectDelayMs(int attempt);

Q_SIGNALS:
    void connected();
    void disconnected();

private:
    friend class RealtimeChannel;
    using ReplyHandler = std::function<void(const QString &status, const QJsonObject &response)>;

    // Sends (or queues until connected) one message; answers its ref.
    QString push(const QString &topic, const QString &event, const QJsonObject &payload,
                 const QString &joinRef = {}, ReplyHandler onReply = {});
    void forgetReply(const QString &ref);
    QString makeRef();

    void onConnected();
    void onDisconnected();
    void onTextMessage(const QString &text);
    void sendHeartbeat();
    void scheduleReconnect();
    // The socket, made on first use: making one sets up the TLS backend (tens of milliseconds),
    // which nobody should wait for before the first channel subscribes.
    QWebSocket &socket();
    QAbstractSocket::SocketState socketState() const;

    QUrl m_url;
    QString m_accessToken;
    std::unique_ptr<QWebSocket> m_socket;
    QTimer m_heartbeatTimer;
    QTimer m_reconnectTimer;
    QString m_pendingHeartbeatRef;
    bool m_wantOpen = false;
    int m_reconnectAttempts = 0;
    quint64 m_ref = 0;
    QList<QByteArray> m_sendBuffer;
    QHash<QString, ReplyHandler> m_replies;
    QList<QPointer<RealtimeChannel>> m_channels;
};
