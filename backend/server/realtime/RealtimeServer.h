#pragma once

#include "HttpTypes.h"
#include "Settings.h"
#include "TopicSend.h"

#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

struct ChangeBinding;
class ChangeDispatcher;
class ChangeListener;
class Database;
class HttpServer;
class RealtimeConnection;
class RealtimePeers;
struct RealtimeToken;
class SocketThreads;
struct JoinedChannel;

// The realtime service of zentu-backend: accepts the websockets that arrive on
// "/realtime/v1/websocket", hands table changes heard from the database to the subscribers
// allowed to see them, relays broadcasts (also those posted to "/realtime/v1/api/broadcast")
// and presence, and now and then checks joined channels' rights again and drops silent sockets.
// Broadcasts and presence reach the clients of every server process on the database
// (RealtimePeers); table changes and the database's own broadcasts each process hears itself.
class RealtimeServer : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kSocketPath = "/realtime/v1/websocket";
    static constexpr int kRecheckSeconds = 30;
    static constexpr int kIdleSeconds = 90;
    // Table-change subscriptions one user (the anonymous role: one address) may hold across
    // sockets: each is judged on every change of its table.
    static constexpr int kMaxSubscriptionsPerIdentity = 300;

    // Hooks the service into `server` (which owns it).
    static RealtimeServer *install(HttpServer &server, Database &database, const Settings &settings);
    ~RealtimeServer() override;

    const Settings &settings() const { return m_settings; }
    Database &database() { return m_database; }
    // The threads the clients' sockets live on.
    SocketThreads &socketThreads() { return *m_socketThreads; }
    const QSet<RealtimeConnection *> &connections() const { return m_connections; }
    qint64 nextBindingId() { return ++m_lastBindingId; }
    // Counts the tokens channels took in place of the one they joined with: a change judged
    // while the count stood still was judged for every channel's current token.
    quint64 tokensTaken() const { return m_tokensTaken; }
    void noteTokenTaken()
    {
        ++m_tokensTaken;
        ++m_subscriptionsChanged;
    }
    // Counts every change to who is subscribed to what: a channel joined or left, took a new
    // token, or its connection ended. While it stands still, the subscriptions collected for a
    // table's changes are still the subscriptions.
    quint64 subscriptionsChanged() const { return m_subscriptionsChanged; }
    void noteSubscriptionsChanged() { ++m_subscriptionsChanged; }
    // Whether any channel follows changes of `schema`.`table`: the changes of a table nobody
    // follows are not shaped or judged.
    bool followsTable(const QString &schema, const QString &table);
    // A channel joined with these table subscriptions: the sessions that will judge their changes
    // get ready for them.
    void readyJudging(const QList<ChangeBinding> &bindings, const RealtimeToken &token);
    // The process stops: the other server processes are told that its presences go with it,
    // and every client is sent a close frame ("going away"). `done` runs once each client's
    // machine has its close frame (or its socket ended).
    void stop(std::function<void()> done);
    bool isStopping() const { return m_stopping; }
    // Sends what is still to go to the other server processes; returns once it went.
    void finishSharing();
    // Unique among the server processes too: clients match a leaving presence by it.
    QString nextPresenceRef();

    // Sends on a topic. `prepare` makes the message once the send may go ahead (on a checked
    // topic: once the database granted the sender's write right) and may answer nothing to
    // send; then it goes to every channel of the topic that may read it, and a checked channel
    // that may no longer read is closed. `done` gets the refusal (empty when sent) and runs
    // after the message went out.
    void sendOnTopic(const TopicSend &send, std::function<std::optional<TopicOutgoing>()> prepare,
                     std::function<void(const QString &refusal)> done = {});

    // Takes `count` subscriptions of `identity`'s allowance; false (taking none) when that
    // would exceed it. An empty identity (the service role) has no bound.
    bool reserveSubscriptions(const QString &identity, int count);
    void releaseSubscriptions(const QString &identity, int count);

    // The presences tracked on a topic, here and by the other processes, as presence_state
    // lists them ({key: {metas: [...]}}).
    QJsonObject presenceState(const QString &topic, bool isPrivate) const;
    // The channels of this process's clients that track a presence.
    QList<JoinedChannel> trackedChannels() const;

private:
    RealtimeServer(HttpServer &server, Database &database, const Settings &settings);

    void acceptSockets();
    void housekeeping();
    QFuture<HttpResponse> postBroadcast(const HttpRequest &request);
    // A broadcast the database sent ({topic, event, payload, private}), to the channels of the
    // topic whose users may read it.
    void relayDatabaseBroadcast(const QJsonObject &message);
    void relayNextDatabaseBroadcast();

    HttpServer &m_http;
    Database &m_database;
    Settings m_settings;
    std::unique_ptr<SocketThreads> m_socketThreads;
    ChangeListener *m_listener;
    ChangeDispatcher *m_dispatcher;
    RealtimePeers *m_peers;
    QSet<RealtimeConnection *> m_connections;
    QHash<QString, int> m_subscriptionsByIdentity;
    QTimer m_housekeeping;
    qint64 m_lastBindingId = 0;
    quint64 m_tokensTaken = 0;
    quint64 m_subscriptionsChanged = 0;
    QHash<QString, bool> m_followedTables;   // as of m_followedAt
    quint64 m_followedAt = 0;
    qint64 m_lastPresenceRef = 0;
    qint64 m_lastRecheckMs = 0;
    std::deque<QJsonObject> m_databaseBroadcasts;
    bool m_relaying = false;
    bool m_stopping = false;
};
