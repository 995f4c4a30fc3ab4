/*
 * Accepts the websockets of the realtime service, keeps their connections in one set and delivers
 * topic messages to them. Database broadcasts, HTTP broadcasts and messages relayed from other
 * processes all end in sendOnTopic(), which collects the local readers, asks the database for
 * rights where the send is checked, shares what is not relayed with the other processes, and calls
 * back when done. Table changes go from the listener to the dispatcher, with followsTable() as the
 * filter. A timer drops silent connections and rechecks the others. stop() refuses new sockets and
 * sends the connections away.
 */
#include "RealtimeServer.h"

#include "ChangeDispatcher.h"
#include "ChangeListener.h"
#include "Database.h"
#include "HttpServer.h"
#include "JoinedChannel.h"
#include "Jwt.h"
#include "RealtimeAuthorizer.h"
#include "RealtimeConnection.h"
#include "RealtimePeers.h"
#include "RequestAuth.h"
#include "SocketThreads.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QPromise>
#include <QUrlQuery>
#include <QWebSocket>
#include <memory>

namespace {

constexpr int kHousekeepingMs = 5000;
const QString kStoppingReason = QStringLiteral("server stopping");
constexpr int kMaxHttpMessages = 100;

// Refuses a websocket after its upgrade (the upgrade itself is Qt's): a close frame with the
// reason, and the socket let go if the client does not answer.
void refuse(std::unique_ptr<QWebSocket> socket, QWebSocketProtocol::CloseCode code, const QString &reason,
            QObject *owner)
{
    // The socket leaves the unique_ptr here; from now on its parent or deleteLater ends it. The
    // signal is connected before close(), so a disconnect during the call is not missed.
    QWebSocket *raw = socket.release();
    raw->setParent(owner);
    QObject::connect(raw, &QWebSocket::disconnected, raw, &QObject::deleteLater);
    raw->close(code, reason);
    QTimer::singleShot(5000, raw, [raw] {
        raw->abort();
        raw->deleteLater();
    });
}

struct HttpBroadcast {
    QString topic;
    QString event;
    QJsonValue payload;
    QByteArray binaryPayload;
    bool isBinary = false;
    bool isPrivate = false;
};

HttpResponse badRequest(const QString &message)
{
    return HttpResponse::json(400, QJsonObject{{"message", message}});
}

} // namespace

RealtimeServer *RealtimeServer::install(HttpServer &server, Database &database, const Settings &settings)
{
    // The HttpServer becomes the QObject parent and so owns the returned object.
    return new RealtimeServer(server, database, settings);
}

// Half the cores carry sockets, with at least one thread and at most four: 1 core gives 1, 6 give
// 3, 16 give 4. RealtimePeers reads the settings and the database through this object, so both
// must be initialised before m_peers.
RealtimeServer::RealtimeServer(HttpServer &server, Database &database, const Settings &settings)
    : QObject(&server), m_http(server), m_database(database), m_settings(settings),
      m_socketThreads(std::make_unique<SocketThreads>(qBound(1, QThread::idealThreadCount() / 2, 4))),
      m_listener(new ChangeListener(settings.databaseUrl, database,
                                    [this](const QString &schema, const QString &table) { return followsTable(schema, table); },
                                    this)), m_dispatcher(new ChangeDispatcher(*this)),
      m_peers(new RealtimePeers(*this, this))
{
    // Where the event trigger that follows the publication could not be made, the change
    // triggers are brought in step here.
    m_database.runNow([](PgConnection &connection) {
        connection.exec("SELECT realtime.sync_publication()");
        return HttpResponse::empty(204);
    });
    // The signals are connected before start(), so the first change already finds its receivers.
    // The flow is held back by asking: the listener asks whether the dispatcher has room, and
    // roomMade sets it shaping again.
    connect(m_listener, &ChangeListener::changed, m_dispatcher, &ChangeDispatcher::enqueue);
    m_listener->setRoom([this](qsizetype count) { return m_dispatcher->hasRoomFor(count); });
    connect(m_dispatcher, &ChangeDispatcher::roomMade, m_listener, &ChangeListener::shapeNext);
    connect(m_listener, &ChangeListener::broadcastSent, this, &RealtimeServer::relayDatabaseBroadcast);
    m_listener->start();
    m_peers->start();
    connect(&server, &HttpServer::newWebSocketConnection, this, &RealtimeServer::acceptSockets);
    server.route("POST", "/realtime/v1/api/broadcast",
                 [this](const HttpRequest &request) { return postBroadcast(request); });
    connect(&m_housekeeping, &QTimer::timeout, this, &RealtimeServer::housekeeping);
    m_housekeeping.start(kHousekeepingMs);
    m_lastRecheckMs = QDateTime::currentMSecsSinceEpoch();
}

bool RealtimeServer::followsTable(const QString &schema, const QString &table)
{
    // Answers, negative ones too, are kept per table until m_subscriptionsChanged moves on. Code
    // that changes what a connection follows must move it, or a table keeps its old answer.
    if (m_followedAt != m_subscriptionsChanged) {
        m_followedTables.clear();
        m_followedAt = m_subscriptionsChanged;
    }
    const QString key = schema + QLatin1Char('.') + table;
    const auto known = m_followedTables.constFind(key);
    if (known != m_followedTables.cend())
        return *known;
    const bool followed = std::any_of(m_connections.cbegin(), m_connections.cend(), [&](RealtimeConnection *connection) {
        return connection->followsTable(schema, table);
    });
    m_followedTables.insert(key, followed);
    return followed;
}

RealtimeServer::~RealtimeServer()
{
    // The connections hand their sockets to deleteLater on the socket threads, which carry
    // that out as they stop.
    const QSet<RealtimeConnection *> connections = m_connections;
    m_connections.clear();
    qDeleteAll(connections);
}

// Each pending socket passes the same checks in order: stopping, path, API key, version. A refused
// one is handed to refuse() and the loop goes on, so it does not hold up those queued behind it.
void RealtimeServer::acceptSockets()
{
    while (m_http.hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = m_http.nextPendingWebSocketConnection();
        if (!socket)
            break;
        const QUrl url = socket->requestUrl();
        const QUrlQuery query(url);
        if (m_stopping) {
            refuse(std::move(socket), QWebSocketProtocol::CloseCodeGoingAway, kStoppingReason, this);
            continue;
        }
        if (url.path() != QLatin1String(kSocketPath)) {
            refuse(std::move(socket), QWebSocketProtocol::CloseCodePolicyViolated, "no websocket at this path", this);
            continue;
        }
        // The query comes first because browsers cannot set headers on a websocket request; the
        // header serves other clients.
        QByteArray apiKey = query.queryItemValue("apikey", QUrl::FullyDecoded).toUtf8();
        if (apiKey.isEmpty())
            apiKey = socket->request().rawHeader("apikey");
        // Stays empty for the publishable key, so only a verified signed key gives the connection
        // a default token.
        QByteArray defaultToken;
        if (apiKey.isEmpty()) {
            refuse(std::move(socket), QWebSocketProtocol::CloseCodePolicyViolated, "No API key found in request", this);
            continue;
        }
        if (apiKey != m_settings.publishableKey.toUtf8()) {
            // A key signed with our secret (a service key) is accepted too, and speaks for its role.
            if (!Jwt::verify(apiKey, m_settings.jwtSecret, QDateTime::currentSecsSinceEpoch()).ok()) {
                refuse(std::move(socket), QWebSocketProtocol::CloseCodePolicyViolated, "Invalid API key", this);
                continue;
            }
            defaultToken = apiKey;
        }
        const auto version = PhoenixCodec::versionFromText(query.queryItemValue("vsn"));
        if (!version) {
            refuse(std::move(socket), QWebSocketProtocol::CloseCodeProtocolError, "unsupported vsn", this);
            continue;
        }
        auto *connection = new RealtimeConnection(std::move(socket), *version, defaultToken, *this);
        connection->setParent(this);
        m_connections.insert(connection);
        // Queued: a connection may end while the service walks the set of connections.
        connect(connection, &RealtimeConnection::closed, this, [this](RealtimeConnection *closed) {
            m_connections.remove(closed);
            closed->deleteLater();
        }, Qt::QueuedConnection);
    }
}

// `prepare` yields the message just before delivery, or nothing to send none; it does not run for
// a refused sender or a failed check. `done` gets an empty text on success and the refusal
// otherwise. It runs before this method returns when no rights are asked, and later when they are,
// so callers must cope with both.
void RealtimeServer::sendOnTopic(const TopicSend &send, std::function<std::optional<TopicOutgoing>()> prepare,
                                 std::function<void(const QString &refusal)> done)
{
    // The readers are fixed now: a channel joined while the rights are being asked does not get
    // this message.
    QList<TopicRecipient> recipients;
    for (RealtimeConnection *connection : std::as_const(m_connections))
        connection->collectRecipients(send, recipients);
    // Heard from elsewhere and nobody here to give it to: nothing to check or send.
    if (send.relayed && recipients.isEmpty()) {
        if (done)
            done({});
        return;
    }
    // A member removed from a business learns of it from the team broadcast that follows the
    // removal: that one message still reaches them, and their channel closes after it.
    const bool lastWordToRefused = send.extension == QLatin1String("broadcast") && JoinedChannel::isTeamTopic(send.name);
    QPointer<RealtimePeers> peers(m_peers);
    // Holds copies, as it may run after the database answer. `refused` holds positions in
    // `recipients`: with three readers and {1}, readers 0 and 2 get the message and 1 loses its
    // channel. On a team broadcast, 1 gets the message first and then loses the channel.
    const auto deliver = [send, recipients, lastWordToRefused, peers](const TopicOutgoing &outgoing,
                                                                      const QSet<int> &refused) {
        // The other processes check their own readers' rights.
        if (!send.relayed && peers)
            peers->share(send, outgoing);
        for (int i = 0; i < recipients.size(); ++i) {
            const TopicRecipient &recipient = recipients.at(i);
            if (!recipient.connection)
                continue;
            if (!refused.contains(i) || lastWordToRefused)
                recipient.connection->deliverOnTopic(send.topic, recipient.joinRef, outgoing);
            // Comes after the delivery, so the last message goes out while the channel is still
            // there.
            if (refused.contains(i) && recipient.connection)
                recipient.connection->revokeChannel(send.topic, recipient.joinRef,
                                                    RealtimeAuthorizer::unreadableTopic(send.name));
        }
    };
    if (!send.checked) {
        if (const auto outgoing = prepare())
            deliver(*outgoing, {});
        if (done)
            done({});
        return;
    }

    // One database call: the sender's write right and each distinct reader's read right.
    const QString readRight = send.extension + QStringLiteral("_read");
    const QString writeRight = send.extension + QStringLiteral("_write");
    QList<RealtimeAuthorizer::RightsCheck> checks;
    // Readers with equal claims share one check. With a sender and readers X, X and Y, `checks`
    // holds sender, X, Y and checkOfRecipient is 1, 1, 2.
    QHash<QByteArray, int> checkOfClaims;
    QList<int> checkOfRecipient;
    // The sender must be first: its answer is read at position 0 below.
    if (send.senderClaims)
        checks.append({*send.senderClaims, {writeRight}});
    for (const TopicRecipient &recipient : std::as_const(recipients)) {
        if (recipient.unchecked) {
            // -1 keeps the list in step with `recipients` for a reader that needs no check.
            checkOfRecipient << -1;
            continue;
        }
        // QJsonObject keeps its keys sorted, so equal claims give equal bytes whatever order they
        // were written in.
        const QByteArray key = QJsonDocument(recipient.claims).toJson(QJsonDocument::Compact);
        auto index = checkOfClaims.constFind(key);
        if (index == checkOfClaims.cend()) {
            index = checkOfClaims.insert(key, int(checks.size()));
            checks.append({recipient.claims, {readRight}});
        }
        checkOfRecipient << *index;
    }
    const QString name = send.name;
    const QString event = send.userEvent;
    const bool senderChecked = send.senderClaims.has_value();
    QPointer<RealtimeServer> self(this);
    m_database
        .run([name, event, checks](PgConnection &connection) {
            // The task yields an HttpResponse, so the rights travel as a JSON body: one array of
            // granted rights per check, read back below by the position in `checks`.
            QJsonArray answers;
            for (const QStringList &rights : RealtimeAuthorizer::topicRights(connection, name, event, checks))
                answers.append(QJsonArray::fromStringList(rights));
            return HttpResponse::json(200, QJsonDocument(answers));
        })
        .then(continuationContext(), [self, prepare, done, deliver, checkOfRecipient, senderChecked, readRight,
                     writeRight](HttpResponse response) {
            if (!self)
                return;
            // Without an answer nobody gets the message, and no channel is revoked.
            if (response.status != 200) {
                qWarning() << "realtime: topic rights could not be checked:" << response.body.left(300);
                if (done)
                    done(QStringLiteral("authorization check failed"));
                return;
            }
            const QJsonArray answers = QJsonDocument::fromJson(response.body).array();
            const auto granted = [&](int check, const QString &right) {
                // A position beyond the answers reads as an empty array, so a missing answer
                // counts as not granted.
                return answers.at(check).toArray().contains(right);
            };
            if (senderChecked && !granted(0, writeRight)) {
                if (done)
                    done(QStringLiteral("Unauthorized: You do not have permissions to write to this Channel topic"));
                return;
            }
            QSet<int> refused;
            for (int i = 0; i < checkOfRecipient.size(); ++i)
                if (checkOfRecipient.at(i) >= 0 && !granted(checkOfRecipient.at(i), readRight))
                    refused.insert(i);
            if (const auto outgoing = prepare())
                deliver(*outgoing, refused);
            if (done)
                done({});
        });
}

void RealtimeServer::relayDatabaseBroadcast(const QJsonObject &message)
{
    // One after another, in commit order: each waits for its readers' rights.
    m_databaseBroadcasts.push_back(message);
    // While one is under way its callback takes the next. Starting here too would let two run at
    // once and lose the order.
    if (!m_relaying)
        relayNextDatabaseBroadcast();
}

void RealtimeServer::relayNextDatabaseBroadcast()
{
    if (m_databaseBroadcasts.empty()) {
        m_relaying = false;
        return;
    }
    m_relaying = true;
    const QJsonObject message = m_databaseBroadcasts.front();
    m_databaseBroadcasts.pop_front();
    const QString name = message.value(QLatin1String("topic")).toString();
    const QString event = message.value(QLatin1String("event")).toString();
    if (name.isEmpty() || event.isEmpty()) {
        relayNextDatabaseBroadcast();
        return;
    }
    TopicSend send;
    send.name = name;
    send.topic = QStringLiteral("realtime:") + name;
    // Without a "private" field the message counts as private, and a team topic is private even
    // where the field says false.
    send.isPrivate = message.value(QLatin1String("private")).toBool(true) || JoinedChannel::isTeamTopic(name);
    // Every process hears the database itself.
    send.relayed = true;
    // The database wrote it, so nobody's write right is asked; each reader's read right is.
    send.checked = send.isPrivate;
    send.extension = QStringLiteral("broadcast");
    send.userEvent = event;
    TopicOutgoing outgoing;
    outgoing.event = QStringLiteral("broadcast");
    outgoing.userEvent = event;
    outgoing.payload = QJsonObject{{"type", "broadcast"}, {"event", event},
                                   {"payload", message.value(QLatin1String("payload"))}};
    QPointer<RealtimeServer> self(this);
    // The refusal is ignored: if the rights cannot be checked, this message is dropped and the
    // next one follows.
    sendOnTopic(send, [outgoing] { return std::optional<TopicOutgoing>(outgoing); },
                [self](const QString &) {
                    if (self)
                        self->relayNextDatabaseBroadcast();
                });
}

// Each granted reservation must be given back through releaseSubscriptions() with the same
// identity and count. An empty identity is not counted.
bool RealtimeServer::reserveSubscriptions(const QString &identity, int count)
{
    if (identity.isEmpty() || count == 0)
        return true;
    // operator[] makes a zero entry for a new identity, which is removed again if the request is
    // refused. A request is granted whole or not at all: with 3 places left, a request for 4
    // changes nothing.
    int &held = m_subscriptionsByIdentity[identity];
    if (held + count > kMaxSubscriptionsPerIdentity) {
        if (held == 0)
            m_subscriptionsByIdentity.remove(identity);
        return false;
    }
    held += count;
    return true;
}

void RealtimeServer::releaseSubscriptions(const QString &identity, int count)
{
    if (identity.isEmpty() || count == 0)
        return;
    const auto held = m_subscriptionsByIdentity.find(identity);
    if (held == m_subscriptionsByIdentity.end())
        return;
    *held -= count;
    // An entry at zero or below is erased, so giving back too much cannot leave a negative count.
    if (*held <= 0)
        m_subscriptionsByIdentity.erase(held);
}

void RealtimeServer::readyJudging(const QList<ChangeBinding> &bindings, const RealtimeToken &token)
{
    m_dispatcher->readyJudging(bindings, token);
    for (const ChangeBinding &binding : bindings)
        m_listener->readyShaping(binding.schema, binding.table);
}

// A second call returns at once, and its `done` is not run. The first one's `done` may run before
// the return, as it does when there are no connections.
void RealtimeServer::stop(std::function<void()> done)
{
    if (m_stopping)
        return;
    m_stopping = true;
    m_housekeeping.stop();
    // The others first, in one word: every presence of this process leaves there at once.
    m_peers->sayGoodbye();
    // Counted from one so that the close frames delivered at once do not finish it early.
    auto waiting = std::make_shared<int>(1);
    const auto oneDelivered = [waiting, done = std::move(done)] {
        if (--*waiting == 0)
            done();
    };
    const QSet<RealtimeConnection *> connections = m_connections;
    for (RealtimeConnection *connection : connections) {
        ++*waiting;
        connection->goAway(kStoppingReason, oneDelivered);
    }
    // Takes back the initial one. With two connections the count goes from 1 to 3, and whichever
    // of the three calls comes last runs `done`.
    oneDelivered();
}

void RealtimeServer::finishSharing()
{
    m_peers->finishSharing();
}

QString RealtimeServer::nextPresenceRef()
{
    // The start of the process id keeps the refs of different processes apart. Plain counters
    // would give two processes the same ref 7, and Phoenix clients match a leave to its presence
    // by phx_ref.
    return m_peers->id().left(8) + QLatin1Char('.') + QString::number(++m_lastPresenceRef);
}

QJsonObject RealtimeServer::presenceState(const QString &topic, bool isPrivate) const
{
    QJsonObject state;
    for (const RealtimeConnection *connection : m_connections)
        connection->collectPresence(topic, isPrivate, state);
    m_peers->collectPresence(topic, isPrivate, state);
    return state;
}

QList<JoinedChannel> RealtimeServer::trackedChannels() const
{
    QList<JoinedChannel> channels;
    for (const RealtimeConnection *connection : m_connections)
        connection->collectTracked(channels);
    return channels;
}

void RealtimeServer::housekeeping()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool recheck = now - m_lastRecheckMs >= kRecheckSeconds * 1000;
    if (recheck)
        m_lastRecheckMs = now;
    // The live set can be walked although abort() may end connections, because their removal is
    // queued until the loop is over. An aborted connection is not rechecked.
    for (RealtimeConnection *connection : std::as_const(m_connections)) {
        // Clients send a heartbeat every 25 to 30 seconds; silence means the peer is gone.
        if (connection->idleSeconds(now) > kIdleSeconds)
            connection->abort(QStringLiteral("no heartbeat"));
        else if (recheck)
            connection->recheckChannels();
    }
}

// The whole request is checked for form before the first send, so a malformed entry means nothing
// goes out. A refused right is found only while sending: the messages before it stay sent.
QFuture<HttpResponse> RealtimeServer::postBroadcast(const HttpRequest &request)
{
    RequestAuth::Problem problem;
    const RequestAuth auth = RequestAuth::resolve(request, m_settings, &problem);
    if (problem != RequestAuth::Problem::None)
        return HttpServer::ready(RequestAuth::restProblem(problem));

    QList<HttpBroadcast> messages;
    const QString subPath = request.subPath;
    if (subPath.isEmpty() || subPath == QLatin1String("/")) {
        // {"messages": [{topic, event, payload, private}]}
        const QJsonDocument body = QJsonDocument::fromJson(request.body);
        const QJsonArray list = body.object().value("messages").toArray();
        if (!body.isObject() || list.isEmpty())
            return HttpServer::ready(badRequest("the body must be {\"messages\": [{topic, event, payload}]}"));
        if (list.size() > kMaxHttpMessages)
            return HttpServer::ready(badRequest("too many messages"));
        for (const QJsonValue &entry : list) {
            const QJsonObject object = entry.toObject();
            // Without a "private" field the message is public here, unlike one from the database.
            HttpBroadcast message{object.value("topic").toString(), object.value("event").toString(),
                                  object.value("payload"), {}, false, object.value("private").toBool()};
            if (message.topic.isEmpty() || message.event.isEmpty())
                return HttpServer::ready(badRequest("each message needs a topic and an event"));
            messages.append(message);
        }
    } else {
        // "/<topic>/events/<event>" with the payload as the body.
        const int split = subPath.lastIndexOf(QLatin1String("/events/"));
        // The last "/events/" splits, so a topic may hold that text itself. For
        // "/room1/events/ping" split is 6: the topic is the 5 characters from 1, "room1", and the
        // event starts at 6 + 8 = 14, "ping".
        HttpBroadcast message;
        message.topic = subPath.mid(1, split - 1);
        message.event = split > 0 ? subPath.mid(split + 8) : QString();
        message.isPrivate = request.queryValue("private") == QLatin1String("true");
        // split is -1 without the separator, 0 with nothing before it and 1 with an empty topic;
        // all three get 404, as does an event with a further slash.
        if (split <= 1 || message.event.isEmpty() || message.event.contains('/'))
            return HttpServer::ready(HttpResponse::json(404, QJsonObject{{"message", "not found"}}));
        if (request.header("content-type").startsWith("application/octet-stream")) {
            message.isBinary = true;
            message.binaryPayload = request.body;
        } else {
            QJsonParseError error;
            const QJsonDocument body = QJsonDocument::fromJson(request.body, &error);
            if (error.error != QJsonParseError::NoError)
                return HttpServer::ready(badRequest("the body must be JSON"));
            message.payload = body.isArray() ? QJsonValue(body.array()) : QJsonValue(body.object());
        }
        messages.append(message);
    }

    // The messages go out one after another; the first refused one ends the request.
    auto promise = std::make_shared<QPromise<HttpResponse>>();
    // The promise is shared because QPromise can only be moved, while the std::function holding it
    // must be copyable.
    promise->start();
    QFuture<HttpResponse> future = promise->future();
    const QJsonObject claims = auth.claims;
    const bool serviceRole = claims.value("role").toString() == QLatin1String("service_role");
    // The step holds itself weakly; each pending send holds it until it has run.
    auto next = std::make_shared<std::function<void(int)>>();
    // Captured strongly, the function would own itself and never be freed.
    std::weak_ptr<std::function<void(int)>> weakNext = next;
    *next = [this, promise, messages, claims, serviceRole, weakNext](int index) {
        if (index == messages.size()) {
            promise->addResult(HttpResponse::empty(202));
            promise->finish();
            return;
        }
        const HttpBroadcast &message = messages.at(index);
        TopicSend send;
        send.name = message.topic;
        send.topic = QStringLiteral("realtime:") + message.topic;
        send.isPrivate = message.isPrivate || JoinedChannel::isTeamTopic(message.topic);
        // A service role skips the rights query. For others on a private topic, the claims set
        // below make the write right the first check in sendOnTopic().
        send.checked = send.isPrivate && !serviceRole;
        send.extension = QStringLiteral("broadcast");
        send.userEvent = message.event;
        if (send.checked)
            send.senderClaims = claims;
        TopicOutgoing outgoing;
        outgoing.event = QStringLiteral("broadcast");
        outgoing.userEvent = message.event;
        outgoing.payload = QJsonObject{{"type", "broadcast"}, {"event", message.event}, {"payload", message.payload}};
        outgoing.binaryPayload = message.binaryPayload;
        outgoing.isBinary = message.isBinary;
        // lock() succeeds because whoever calls the step holds it: the local `next` for the first,
        // the previous callback after that. Messages that need no rights query call back at once,
        // so the steps nest, no deeper than kMaxHttpMessages lets the list grow.
        sendOnTopic(send, [outgoing] { return std::optional<TopicOutgoing>(outgoing); },
                    [promise, next = weakNext.lock(), index](const QString &refusal) {
                        if (!refusal.isEmpty()) {
                            promise->addResult(HttpResponse::json(403, QJsonObject{{"message", refusal}}));
                            promise->finish();
                            return;
                        }
                        (*next)(index + 1);
                    });
    };
    (*next)(0);
    return future;
}
