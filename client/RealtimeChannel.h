#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <qcoro/qcorotask.h>

class RealtimeClient;

// One channel of the realtime socket (topic "realtime:<name>"), created by
// RealtimeClient::channel(). Register callbacks first, then subscribe(). Callbacks run on the
// event loop thread. A joined channel is joined again after a reconnection.
class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Joining, Joined, Leaving, Errored };
    Q_ENUM(State)
    enum class Status { Subscribed, TimedOut, Closed, ChannelError };
    Q_ENUM(Status)
    enum class SendResult { Ok, TimedOut, Error };

    // A table change as the hosted backend's clients hand it on: {schema, table,
    // commit_timestamp, eventType ("INSERT", "UPDATE", "DELETE"), new, old, errors}.
    using ChangeCallback = std::function<void(const QJsonObject &change)>;
    // A broadcast's payload (the object the sender sent).
    using BroadcastCallback = std::function<void(const QJsonObject &payload)>;
    using StatusCallback = std::function<void(Status status, const QString &error)>;

    const QString &name() const { return m_name; }
    QString topic() const { return QStringLiteral("realtime:") + m_name; }
    State state() const { return m_state; }

    // Table changes: event "*", "INSERT", "UPDATE" or "DELETE"; filter like "business_id=eq.<id>".
    RealtimeChannel &onPostgresChanges(const QString &event, const QString &schema, const QString &table,
                                       const QString &filter, ChangeCallback callback);
    // Broadcasts of `event` ("*" for every event).
    RealtimeChannel &onBroadcast(const QString &event, BroadcastCallback callback);
    // Receive one's own broadcasts too / ask the server to acknowledge each send.
    RealtimeChannel &setBroadcastOptions(bool self, bool ack);
    RealtimeChannel &setPrivate(bool isPrivate);

    // Joins (connecting the socket when needed); `status` hears every change of state.
    void subscribe(StatusCallback status = {});
    // Sends a broadcast; waits for the join when joining, answers TimedOut after the push time-out.
    QCoro::Task<SendResult> sendBroadcast(const QString &event, const QJsonObject &payload);
    // Leaves the channel (phx_leave); the channel can be subscribed again.
    void unsubscribe();

Q_SIGNALS:
    void stateChanged(RealtimeChannel::State state);

private:
    friend class RealtimeClient;
    RealtimeChannel(RealtimeClient *socket, QString name);

    struct ChangeBinding {
        QString event, schema, table, filter;
        qint64 serverId = -1;
        ChangeCallback callback;
    };
    struct BroadcastBinding {
        QString event;
        BroadcastCallback callback;
    };

    QJsonObject joinPayload() const;
    void sendJoin();
    void rejoinAfter(int delayMs);
    void onMessage(const QString &event, const QJsonObject &payload, const QString &joinRef);
    void onSocketClosed();
    void onSocketOpened();
    void handleJoinReply(const QJsonObject &payload);
    void setState(State state);
    void report(Status status, const QString &error = {});
    void sendAccessToken(const QString &token);

    RealtimeClient *m_socket;
    QString m_name;
    State m_state = State::Closed;
    bool m_wanted = false;        // subscribe() called and not unsubscribed
    bool m_broadcastSelf = false;
    bool m_broadcastAck = false;
    bool m_private = false;
    QString m_joinRef;
    int m_rejoinTries = 0;
    QTimer m_joinTimer;
    QTimer m_rejoinTimer;
    QList<ChangeBinding> m_changes;
    QList<BroadcastBinding> m_broadcasts;
    StatusCallback m_status;
};
