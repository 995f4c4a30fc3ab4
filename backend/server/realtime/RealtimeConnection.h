#pragma once

#include "JoinedChannel.h"
#include "PhoenixCodec.h"
#include "TopicSend.h"

#include <QHash>
#include <QObject>
#include <QWebSocket>
#include <deque>
#include <functional>
#include <memory>

class ChangeEvent;
class RealtimeServer;
struct ChangeSnapshot;
struct ChangeVerdict;

// One client's realtime websocket: the Phoenix channel protocol over the topics it joins.
// Its messages are handled one after another (a join's database check finishes before the
// next message is read). Sending never blocks: a client whose unsent data grows past a bound
// is dropped, so a slow or dead socket never holds up the others. The socket itself lives on one
// of the server's socket threads (SocketThreads).
class RealtimeConnection : public QObject {
    Q_OBJECT
public:
    // A client with more than this unread is dropped, told why in the close frame, which
    // reaches it once it has read what came before (the socket is cut after the server's
    // realtimeCloseGraceMs).
    // Below it no message is lost.
    static constexpr qint64 kMaxPendingBytes = 8 * 1024 * 1024;
    static constexpr qint64 kMaxMessageBytes = 1024 * 1024;
    // A presence_state lists every presence of a topic: bounded, it stays far below what a
    // client may have waiting.
    static constexpr qint64 kMaxPresenceBytes = 4 * 1024;
    static constexpr int kMaxPresencesPerTopic = 1000;
    static constexpr int kMaxBindingsPerChannel = 100;
    static constexpr int kMaxBindingsPerConnection = 100;
    static constexpr int kMaxChannels = 100;

    RealtimeConnection(std::unique_ptr<QWebSocket> socket, PhoenixCodec::Version version, QByteArray defaultToken,
                       RealtimeServer &server);
    ~RealtimeConnection() override;

    // Table changes: the subscriptions `change` may concern, and the delivery of what the
    // database found each of them may see.
    void collectSubscriptions(const ChangeEvent &change, ChangeSnapshot &snapshot) const;
    // Whether a channel of this connection follows changes of `schema`.`table` (any event).
    bool followsTable(const QString &schema, const QString &table) const;
    // The subscriptions of `judged` whose channel has taken another token since, with that token.
    void collectRetokened(const ChangeSnapshot &judged, ChangeSnapshot &again) const;
    // Delivery in two steps: the frames each channel is to get (reads this connection alone and
    // changes nothing, so connections may be prepared side by side on other threads while the
    // server's thread waits), then sending them, on the server's thread.
    struct ChangeFrames {
        QList<QByteArray> frames;
        QStringList expired;   // channels whose token expired: closed instead
    };
    ChangeFrames prepareChange(const ChangeEvent &change, const ChangeVerdict &verdict, qint64 nowSeconds) const;
    void sendChange(const ChangeFrames &prepared);
    // Changes of `schema`.`table` could not be judged for these subscriptions: each channel
    // holding one is told with an error (a "system" message), and stays joined.
    void reportUnjudged(const QString &schema, const QString &table, const QSet<qint64> &subscriptionIds);

    // Topic messages (broadcasts, presence diffs): the channels `send` may reach here, and
    // delivery to one of them, or its closing when it may no longer read the topic.
    void collectRecipients(const TopicSend &send, QList<TopicRecipient> &recipients) const;
    void deliverOnTopic(const QString &topic, const QJsonValue &joinRef, const TopicOutgoing &outgoing);
    void revokeChannel(const QString &topic, const QJsonValue &joinRef, const QString &reason);
    // Adds the presences this connection tracks on the topic to `state`.
    void collectPresence(const QString &topic, bool isPrivate, QJsonObject &state) const;
    // Adds the channels on which this connection tracks a presence.
    void collectTracked(QList<JoinedChannel> &channels) const;

    // Checks again that each joined channel's token still holds its rights; closes those that lost them.
    void recheckChannels();
    qint64 idleSeconds(qint64 nowMs) const { return (nowMs - m_lastHeardMs) / 1000; }
    void abort(const QString &why);
    // The server stops: the client is sent a close frame ("going away") after what it has yet
    // to read, and the connection ends here at once. `delivered` runs on the server's thread
    // once the client's machine has the close frame, or the socket has ended.
    void goAway(const QString &why, std::function<void()> delivered);
    // The reason a client too slow to read what it is sent is given when it is dropped.
    static QString slowClientReason();

Q_SIGNALS:
    void closed(RealtimeConnection *connection);

private:
    // Adds to `snapshot` each binding of a channel whose token has not expired that `wanted` accepts.
    void collectLiveBindings(ChangeSnapshot &snapshot,
                             const std::function<bool(const ChangeBinding &, const RealtimeToken &)> &wanted) const;
    void receiveText(const QString &text);
    void receiveBinary(const QByteArray &frame);
    void pump();
    // Lets the next message be handled after an asynchronous step finished.
    void resume();
    void handle(const PhoenixMessage &message);
    void join(const PhoenixMessage &message);
    void leave(const PhoenixMessage &message);
    void updateToken(const PhoenixMessage &message, JoinedChannel &channel);
    void broadcast(const PhoenixMessage &message, JoinedChannel &channel);
    void presence(const PhoenixMessage &message, JoinedChannel &channel);
    TopicSend topicSend(const JoinedChannel &channel, const QString &extension) const;
    // Whose allowance of change subscriptions a token's channels use.
    QString subscriptionIdentity(const RealtimeToken &token) const;
    int bindingsBesides(const QString &topic) const;

    void reply(const PhoenixMessage &to, const QString &status, const QJsonObject &response);
    void replyError(const PhoenixMessage &to, const QString &reason);
    // Tells the client why a channel ends ("system" error, then phx_close) and forgets it
    // (`topic` by value: callers pass the channel's own, which this erases).
    void closeChannel(QString topic, const QString &reason);
    // Removes a channel; its tracked presence, if any, leaves for the others.
    JoinedChannel forget(const QString &topic);
    void announceLeave(const JoinedChannel &channel);
    void push(const QString &topic, const QString &event, const QJsonObject &payload,
              const QJsonValue &joinRef = QJsonValue::Null, const QJsonValue &ref = QJsonValue::Null);
    // Runs `work` with the socket on its thread (nothing once the socket is let go).
    void onSocket(std::function<void(QWebSocket *)> work);
    void sendText(const QByteArray &frame);
    void sendBinary(const QByteArray &frame);
    bool makeRoom(qint64 bytes);
    void dropTooSlow();
    // Lets the socket go with a close frame that follows what the client has yet to read; the
    // socket outlives this connection for the server's close grace at most.
    void closeAfterBacklog(QWebSocketProtocol::CloseCode code, const QString &why, int graceMs,
                           std::function<void()> delivered = {});
    void finish();

    // Lives on one of the server's socket threads: everything done with it goes there as a
    // queued call, and what it emits arrives here queued. Deleted with deleteLater.
    QWebSocket *m_socket = nullptr;
    int m_socketThread;   // which of the server's socket threads
    QString m_peerAddress;
    PhoenixCodec::Version m_version;
    QByteArray m_defaultToken;
    RealtimeServer &m_server;
    QHash<QString, JoinedChannel> m_channels;
    std::deque<PhoenixMessage> m_inbox;
    bool m_busy = false;
    bool m_pumping = false;
    bool m_finished = false;
    qint64 m_pendingBytes = 0;
    qint64 m_lastHeardMs = 0;
};
