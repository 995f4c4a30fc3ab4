#pragma once

#include "JoinedChannel.h"
#include "PhoenixCodec.h"

#include <QHash>
#include <QObject>
#include <QWebSocket>
#include <deque>
#include <memory>

class ChangeEvent;
class RealtimeServer;

// One client's realtime websocket: the Phoenix channel protocol over the topics it joins.
// Its messages are handled one after another (a join's database check finishes before the
// next message is read). Sending never blocks: a client whose unsent data grows past a bound
// is dropped, so a slow or dead socket never holds up the others.
class RealtimeConnection : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxPendingBytes = 8 * 1024 * 1024;
    static constexpr qint64 kMaxMessageBytes = 1024 * 1024;
    static constexpr int kMaxBindingsPerChannel = 100;
    static constexpr int kMaxChannels = 100;

    RealtimeConnection(std::unique_ptr<QWebSocket> socket, PhoenixCodec::Version version, QByteArray defaultToken,
                       RealtimeServer &server);
    ~RealtimeConnection() override;

    void deliverChange(const ChangeEvent &change);
    // A broadcast on `topic` from `sender` (none for the HTTP interface).
    void deliverBroadcast(const QString &topic, const QString &userEvent, const QJsonValue &payload,
                          const QByteArray &binaryPayload, bool isBinary, const RealtimeConnection *sender);
    // Checks again that each joined channel's token still holds its rights; closes those that lost them.
    void recheckChannels();
    qint64 idleSeconds(qint64 nowMs) const { return (nowMs - m_lastHeardMs) / 1000; }
    void abort(const QString &why);

Q_SIGNALS:
    void closed(RealtimeConnection *connection);

private:
    void receiveText(const QString &text);
    void receiveBinary(const QByteArray &frame);
    void pump();
    void handle(const PhoenixMessage &message);
    void join(const PhoenixMessage &message);
    void leave(const PhoenixMessage &message);
    void updateToken(const PhoenixMessage &message, JoinedChannel &channel);
    void broadcast(const PhoenixMessage &message, JoinedChannel &channel);
    void relay(const PhoenixMessage &message, const JoinedChannel &channel);

    void reply(const PhoenixMessage &to, const QString &status, const QJsonObject &response);
    void replyError(const PhoenixMessage &to, const QString &reason);
    // Tells the client why a channel ends ("system" error, then phx_close) and forgets it
    // (`topic` by value: callers pass the channel's own, which this erases).
    void closeChannel(QString topic, const QString &reason);
    void push(const QString &topic, const QString &event, const QJsonObject &payload,
              const QJsonValue &joinRef = QJsonValue::Null, const QJsonValue &ref = QJsonValue::Null);
    void sendText(const QByteArray &frame);
    void sendBinary(const QByteArray &frame);
    bool makeRoom(qint64 bytes);
    void finish();

    std::unique_ptr<QWebSocket> m_socket;
    PhoenixCodec::Version m_version;
    QByteArray m_defaultToken;
    RealtimeServer &m_server;
    QHash<QString, JoinedChannel> m_channels;
    std::deque<PhoenixMessage> m_inbox;
    bool m_busy = false;
    bool m_finished = false;
    qint64 m_pendingBytes = 0;
    qint64 m_lastHeardMs = 0;
};
