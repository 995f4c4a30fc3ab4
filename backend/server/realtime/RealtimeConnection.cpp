/*
 * Carries one client's WebSocket: decodes its messages, keeps the channels it has joined, and
 * sends it replies, table changes, broadcasts and presence. Received messages go into m_inbox, and
 * pump() hands them to handle() one at a time; a step that must wait for the database or the
 * server sets m_busy, and its continuation calls resume(). The socket lives on another thread, so
 * work on it is posted there. Outgoing frames pass makeRoom(), which drops a client that reads too
 * slowly. finish() ends the connection once, and later calls see m_finished.
 */
#include "RealtimeConnection.h"

#include "ChangeDispatcher.h"
#include "ChangeEvent.h"
#include "Database.h"
#include "HttpServer.h"
#include "LingeringClose.h"
#include "RealtimeAuthorizer.h"
#include "RealtimeServer.h"
#include "SocketThreads.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QUuid>

namespace {

const QString kTopicPrefix = QStringLiteral("realtime:");

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }
qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// Runs a join check on a worker; the answer is {"refusal", "rights"}.
QFuture<HttpResponse> authorizeJoin(Database &database, const QJsonObject &claims, const QString &name, bool checked,
                                    const QList<ChangeBinding> &bindings)
{
    // Everything is captured by value, because the work runs later on another thread, when the
    // caller's arguments may be gone. The verdict travels as a JSON response, the form
    // database.run() returns, and verdictOf() reads it back.
    return database.run([claims, name, checked, bindings](PgConnection &connection) {
        const auto verdict = RealtimeAuthorizer::checkJoin(connection, claims, name, checked, bindings);
        return HttpResponse::json(
            200, QJsonObject{{"refusal", verdict.refusal}, {"rights", QJsonArray::fromStringList(verdict.rights)}});
    });
}

RealtimeAuthorizer::JoinVerdict verdictOf(const HttpResponse &response)
{
    const QJsonObject body = QJsonDocument::fromJson(response.body).object();
    RealtimeAuthorizer::JoinVerdict verdict;
    // A check that could not be made becomes a refusal, so a database error does not let a join
    // through.
    if (response.status != 200) {
        verdict.refusal = QStringLiteral("authorization check failed: ") + body.value("message").toString();
        return verdict;
    }
    verdict.refusal = body.value("refusal").toString();
    for (const QJsonValue &right : body.value("rights").toArray())
        verdict.rights << right.toString();
    return verdict;
}

QJsonObject presenceList(const QString &key, const QJsonObject &meta)
{
    return QJsonObject{{key, QJsonObject{{"metas", QJsonArray{meta}}}}};
}

} // namespace

// Takes the socket over from the unique_ptr and hands it to one of the server's socket threads.
// From the move on, the socket's signals come from that thread and are queued to this object, so
// its slots may still run for messages received before a disconnect.
RealtimeConnection::RealtimeConnection(std::unique_ptr<QWebSocket> socket, PhoenixCodec::Version version,
                                       QByteArray defaultToken, RealtimeServer &server)
    : m_socket(socket.release()), m_socketThread(server.socketThreads().next()),
      m_peerAddress(HttpServer::clientAddressOf(*m_socket).toString()), m_version(version),
      m_defaultToken(std::move(defaultToken)), m_server(server), m_lastHeardMs(nowMs())
{
    m_socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &RealtimeConnection::receiveText);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &RealtimeConnection::receiveBinary);
    // m_pendingBytes grows in makeRoom() and shrinks here. The floor of zero covers bytes the
    // socket reports beyond those counted, such as frame headers.
    connect(m_socket, &QWebSocket::bytesWritten, this,
            [this](qint64 bytes) { m_pendingBytes = qMax<qint64>(0, m_pendingBytes - bytes); });
    connect(m_socket, &QWebSocket::disconnected, this, &RealtimeConnection::finish);
    // An object with a parent cannot be moved to another thread.
    m_socket->setParent(nullptr);
    m_socket->moveToThread(m_server.socketThreads().thread(m_socketThread));
}

RealtimeConnection::~RealtimeConnection()
{
    // The socket belongs to another thread, so deleteLater() leaves the deletion to that thread.
    // m_socket is null when closeAfterBacklog() has already given the socket away.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->deleteLater();
    }
}

// Posts `work` to the socket's thread. The pointer is copied into the call, so closeAfterBacklog()
// may set m_socket to null right after posting.
void RealtimeConnection::onSocket(std::function<void(QWebSocket *)> work)
{
    if (!m_socket)
        return;
    QMetaObject::invokeMethod(m_socket, [socket = m_socket, work = std::move(work)] { work(socket); },
                              Qt::QueuedConnection);
}

// Ends the connection's part in the server once: the socket's signal, abort() and
// closeAfterBacklog() may each lead here. The channels are taken out of m_channels before their
// leaves are announced, so this client is no longer found as a recipient or as present while the
// others are told.
void RealtimeConnection::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    const QList<JoinedChannel> channels = m_channels.values();
    m_channels.clear();
    m_server.noteSubscriptionsChanged();
    m_inbox.clear();
    for (const JoinedChannel &channel : channels) {
        m_server.releaseSubscriptions(channel.subscriptionIdentity, int(channel.bindings.size()));
        announceLeave(channel);
    }
    emit closed(this);
}

void RealtimeConnection::abort(const QString &why)
{
    if (m_finished)
        return;
    qInfo() << "realtime: dropping a client:" << why;
    // The abort runs later, on the socket's thread; finish() is called now, so that nothing more
    // is delivered, and a disconnected signal that follows finds m_finished set.
    onSocket([](QWebSocket *socket) { socket->abort(); });
    finish();
}

void RealtimeConnection::dropTooSlow()
{
    if (m_finished)
        return;
    const QString why = slowClientReason();
    qInfo() << "realtime: dropping a client:" << why;
    // The close frame says why.
    closeAfterBacklog(QWebSocketProtocol::CloseCodePolicyViolated, why, m_server.settings().realtimeCloseGraceMs);
}

void RealtimeConnection::goAway(const QString &why, std::function<void()> delivered)
{
    if (m_finished || !m_socket) {
        delivered();
        return;
    }
    closeAfterBacklog(QWebSocketProtocol::CloseCodeGoingAway, why, m_server.settings().realtimeCloseGraceMs,
                      [delivered = std::move(delivered)] {
                          // The closing work runs on the socket's thread; the caller's function is
                          // sent back to the continuation context.
                          QMetaObject::invokeMethod(continuationContext(), delivered, Qt::QueuedConnection);
                      });
}

void RealtimeConnection::closeAfterBacklog(QWebSocketProtocol::CloseCode code, const QString &why, int graceMs,
                                           std::function<void()> delivered)
{
    // The socket outlives this connection until the client has read the close frame and hung
    // up, or for the grace at most.
    m_socket->disconnect(this);
    onSocket([code, why, graceMs, delivered = std::move(delivered)](QWebSocket *socket) {
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            socket->deleteLater();
            if (delivered)
                delivered();
        } else {
            LingeringClose::start(socket, code, why, graceMs, delivered);
        }
    });
    // From here the socket is no longer this object's, so the destructor leaves it alone; finish()
    // sets m_finished, which keeps makeRoom() from letting a frame go to the null pointer.
    m_socket = nullptr;
    finish();
}

QString RealtimeConnection::slowClientReason()
{
    return QStringLiteral("too slow: more than %1 MB of messages unread").arg(kMaxPendingBytes / (1024 * 1024));
}

// ---- receiving ----------------------------------------------------------------------------

void RealtimeConnection::receiveText(const QString &text)
{
    if (m_finished)
        return;   // queued before the socket was let go
    m_lastHeardMs = nowMs();
    const auto message = PhoenixCodec::decodeText(m_version, text.toUtf8());
    if (!message) {
        // Nothing to answer to: without a topic and ref there is no reply the client could match.
        qInfo() << "realtime: ignoring a malformed message";
        return;
    }
    m_inbox.push_back(*message);
    pump();
}

void RealtimeConnection::receiveBinary(const QByteArray &frame)
{
    if (m_finished)
        return;
    m_lastHeardMs = nowMs();
    // Binary frames belong to version 2; from a version 1 client they are treated as malformed.
    const auto message = m_version == PhoenixCodec::Version::V2 ? PhoenixCodec::decodeBinary(frame) : std::nullopt;
    if (!message) {
        qInfo() << "realtime: ignoring a malformed binary message";
        return;
    }
    m_inbox.push_back(*message);
    pump();
}

// Handles waiting messages in the order they came, and stops while one is under way. A handler may
// finish at once and call resume() from inside handle(); m_pumping turns that inner call away, and
// the loop here goes on because m_busy is false again. This keeps a long inbox from nesting calls.
void RealtimeConnection::pump()
{
    if (m_pumping)
        return;
    m_pumping = true;
    while (!m_busy && !m_finished && !m_inbox.empty()) {
        const PhoenixMessage message = m_inbox.front();
        m_inbox.pop_front();
        handle(message);
    }
    m_pumping = false;
}

void RealtimeConnection::resume()
{
    m_busy = false;
    // A step that finished at once is inside pump(), which goes on by itself.
    pump();
}

// Topic phoenix is the connection's own and needs no join. Joining and leaving come before the
// lookup, as neither requires the topic to be joined; the other events do.
void RealtimeConnection::handle(const PhoenixMessage &message)
{
    if (message.topic == QLatin1String("phoenix")) {
        if (message.event == QLatin1String("heartbeat"))
            reply(message, "ok", {});
        else
            replyError(message, "unknown event on topic phoenix");
        return;
    }
    if (message.event == QLatin1String("phx_join")) {
        join(message);
        return;
    }
    if (message.event == QLatin1String("phx_leave")) {
        leave(message);
        return;
    }
    auto channel = m_channels.find(message.topic);
    if (channel == m_channels.end()) {
        replyError(message, "unmatched topic");
        return;
    }
    if (message.event == QLatin1String("access_token"))
        updateToken(message, *channel);
    else if (message.event == QLatin1String("broadcast"))
        broadcast(message, *channel);
    else if (message.event == QLatin1String("presence"))
        presence(message, *channel);
    else
        replyError(message, QStringLiteral("unknown event %1").arg(message.event));
}

// Builds the channel from the message first, asks the database whether its claims allow it, and
// only then puts it into m_channels. A request refused by the checks or by the database leaves an
// earlier join of the topic in place. `channel` is a local copy until then, so no other method
// sees a half-joined topic.
void RealtimeConnection::join(const PhoenixMessage &message)
{
    // The prefix has 9 characters: "realtime:room" gives the name "room", and "realtime:" alone is
    // refused for its empty name.
    if (!message.topic.startsWith(kTopicPrefix) || message.topic.size() == kTopicPrefix.size() ||
        message.topic.size() > 255) {
        replyError(message, "topic must be realtime:<name>");
        return;
    }
    // At the limit a topic already joined may still be joined again, since that replaces a channel
    // and adds none.
    if (m_channels.size() >= kMaxChannels && !m_channels.contains(message.topic)) {
        replyError(message, "too many channels on one connection");
        return;
    }
    const QJsonObject payload = message.payload.toObject();
    const QJsonObject config = payload.value("config").toObject();

    JoinedChannel channel;
    channel.topic = message.topic;
    channel.name = message.topic.mid(kTopicPrefix.size());
    // Without a join_ref the message's own ref stands for the join. Later steps compare it to tell
    // this join from another of the same topic.
    channel.joinRef = message.joinRef.isNull() || message.joinRef.isUndefined() ? message.ref : message.joinRef;
    // The same for each change sent on this channel, so it is built once here and prepareChange()
    // only adds the payload.
    channel.changeHead = PhoenixCodec::textHead(m_version, QJsonValue::Null, QJsonValue::Null, channel.topic,
                                                QStringLiteral("postgres_changes"));
    channel.broadcastSelf = config.value("broadcast").toObject().value("self").toBool();
    channel.broadcastAck = config.value("broadcast").toObject().value("ack").toBool();
    channel.isPrivate = config.value("private").toBool();
    const QJsonObject presenceConfig = config.value("presence").toObject();
    channel.presenceEnabled = presenceConfig.value("enabled").toBool();
    channel.presenceKey = presenceConfig.value("key").toString().left(255);
    // A client that gives no key gets a random one, so that it does not share an entry with others
    // who gave none.
    if (channel.presenceKey.isEmpty())
        channel.presenceKey = QUuid::createUuid().toString(QUuid::WithoutBraces);

    const QJsonValue accessToken = payload.value("access_token");
    channel.token = RealtimeToken::resolve(accessToken.isString() ? accessToken.toString().toUtf8() : m_defaultToken,
                                           m_server.settings());
    if (!channel.token.ok()) {
        replyError(message, channel.token.problem);
        return;
    }

    const QJsonArray requested = config.value("postgres_changes").toArray();
    // The topic's present bindings are left out of the count, because a second join replaces them.
    // Were the limit 100, with 40 on this topic and 70 on others, a join asking for 30 would fit.
    if (requested.size() > kMaxBindingsPerChannel ||
        bindingsBesides(channel.topic) + requested.size() > kMaxBindingsPerConnection) {
        replyError(message, "too many postgres_changes subscriptions");
        return;
    }
    for (const QJsonValue &entry : requested) {
        const QJsonObject object = entry.toObject();
        ChangeBinding binding;
        binding.event = object.value("event").toString();
        binding.schema = object.value("schema").toString();
        binding.table = object.value("table").toString();
        binding.filterText = object.value("filter").toString();
        static const QStringList kEvents{"*", "INSERT", "UPDATE", "DELETE"};
        if (!kEvents.contains(binding.event, Qt::CaseInsensitive)) {
            replyError(message, QStringLiteral("postgres_changes event must be *, INSERT, UPDATE or DELETE"));
            return;
        }
        if (binding.schema.isEmpty()) {
            replyError(message, QStringLiteral("postgres_changes needs a schema"));
            return;
        }
        QString problem;
        const auto filter = ChangeFilter::parse(binding.filterText, &problem);
        if (!filter) {
            replyError(message, problem);
            return;
        }
        binding.filter = *filter;
        binding.filterJson = QJsonDocument(binding.filter.toJson()).toJson(QJsonDocument::Compact);
        const QJsonArray select = object.value("select").toArray();
        // Names that repeat or are not strings are left out here, which makes the sizes differ
        // below: ["id","id"] keeps one of two and is refused. No select at all passes, and
        // prepareChange() then sends the columns the role can read.
        for (const QJsonValue &column : select)
            if (column.isString() && !binding.select.contains(column.toString()))
                binding.select << column.toString();
        if (binding.select.size() != select.size()) {
            replyError(message, QStringLiteral("postgres_changes select must list distinct column names"));
            return;
        }
        channel.bindings.append(binding);
    }

    // Set before the check starts: messages that follow the join, such as a broadcast on the same
    // topic, wait in m_inbox until resume().
    m_busy = true;
    QPointer<RealtimeConnection> self(this);
    authorizeJoin(m_server.database(), channel.token.claims, channel.name, channel.isChecked(), channel.bindings)
        .then(continuationContext(), [self, message, channel](HttpResponse response) mutable {
            // The connection may have been deleted or ended during the check. Then there is nobody
            // to answer and no inbox to resume.
            if (!self || self->m_finished)
                return;
            const auto verdict = verdictOf(response);
            if (!verdict.refusal.isEmpty()) {
                self->replyError(message, verdict.refusal);
                self->resume();
                return;
            }
            // A second join of a joined topic replaces the first, as Phoenix does.
            if (self->m_channels.contains(channel.topic)) {
                // forget() also gives back the old channel's subscriptions, so this must come
                // before the reservation below, or a second join would count twice against the
                // user.
                const JoinedChannel old = self->forget(channel.topic);
                self->push(old.topic, "phx_close", {}, old.joinRef, old.joinRef);
            }
            channel.rights = verdict.rights;
            channel.subscriptionIdentity = self->subscriptionIdentity(channel.token);
            if (!self->m_server.reserveSubscriptions(channel.subscriptionIdentity, int(channel.bindings.size()))) {
                self->replyError(message, QStringLiteral("too many postgres_changes subscriptions for one user"));
                self->resume();
                return;
            }
            QJsonArray answered;
            // The ids are given before the channel is copied into m_channels, since verdicts are
            // matched to the stored bindings by id. The client gets them in the order in which it
            // asked.
            for (ChangeBinding &binding : channel.bindings) {
                binding.id = self->m_server.nextBindingId();
                answered.append(binding.echo());
            }
            self->m_channels.insert(channel.topic, channel);
            self->m_server.noteSubscriptionsChanged();
            if (!channel.bindings.isEmpty())
                self->m_server.readyJudging(channel.bindings, channel.token);
            self->reply(message, "ok", QJsonObject{{"postgres_changes", answered}});
            if (!channel.bindings.isEmpty())
                self->push(channel.topic, "system",
                           QJsonObject{{"status", "ok"}, {"message", "Subscribed to PostgreSQL"},
                                       {"extension", "postgres_changes"}, {"channel", channel.name}});
            if (channel.mayReceivePresence())
                self->push(channel.topic, "presence_state",
                           self->m_server.presenceState(channel.topic, channel.isPrivateTopic()));
            self->resume();
        });
}

void RealtimeConnection::leave(const PhoenixMessage &message)
{
    reply(message, "ok", {});
    if (!m_channels.contains(message.topic))
        return;
    const JoinedChannel channel = forget(message.topic);
    push(message.topic, "phx_close", {}, channel.joinRef, channel.joinRef);
}

// Swaps the token of a joined channel once the database has checked the topic and the bindings
// against the new claims. A token that does not resolve or is refused closes the channel instead
// of leaving the old one in use. Success sends no reply.
void RealtimeConnection::updateToken(const PhoenixMessage &message, JoinedChannel &channel)
{
    const QJsonValue value = message.payload.toObject().value("access_token");
    RealtimeToken token = RealtimeToken::resolve(value.isString() ? value.toString().toUtf8() : QByteArray(),
                                                 m_server.settings());
    if (!token.ok()) {
        closeChannel(channel.topic, token.problem);
        return;
    }
    m_busy = true;
    QPointer<RealtimeConnection> self(this);
    // Copied, because `channel` refers to an entry of m_channels that may be gone when the answer
    // arrives.
    const QString topic = channel.topic;
    const QJsonValue joinRef = channel.joinRef;
    // channel.token is still the old one here, so whether a check is needed is worked out from the
    // new token's role.
    const bool checked = channel.isPrivateTopic() && token.role() != QLatin1String("service_role");
    authorizeJoin(m_server.database(), token.claims, channel.name, checked, channel.bindings)
        .then(continuationContext(), [self, topic, joinRef, token](HttpResponse response) {
            if (!self || self->m_finished)
                return;
            const auto channel = self->m_channels.find(topic);
            // m_busy holds back the client's own messages, but an expiry or a revocation can close
            // the channel in the meantime; the answer then applies to nothing.
            if (channel != self->m_channels.end() && channel->joinRef == joinRef) {
                const auto verdict = verdictOf(response);
                // A new identity is reserved before the old one is released. When that fails, the
                // channel still carries the old identity, so closeChannel() gives back the right
                // one; a token of the same user changes no counts.
                const QString identity = self->subscriptionIdentity(token);
                const int count = int(channel->bindings.size());
                if (!verdict.refusal.isEmpty()) {
                    self->closeChannel(topic, verdict.refusal);
                } else if (identity != channel->subscriptionIdentity &&
                           !self->m_server.reserveSubscriptions(identity, count)) {
                    self->closeChannel(topic, QStringLiteral("too many postgres_changes subscriptions for one user"));
                } else {
                    if (identity != channel->subscriptionIdentity)
                        self->m_server.releaseSubscriptions(channel->subscriptionIdentity, count);
                    channel->subscriptionIdentity = identity;
                    channel->token = token;
                    channel->rights = verdict.rights;
                    self->m_server.noteTokenTaken();
                }
            }
            self->resume();
        });
}

TopicSend RealtimeConnection::topicSend(const JoinedChannel &channel, const QString &extension) const
{
    TopicSend send;
    send.topic = channel.topic;
    send.name = channel.name;
    send.isPrivate = channel.isPrivateTopic();
    send.checked = channel.isChecked();
    send.extension = extension;
    send.sender = this;
    send.senderJoinRef = channel.joinRef;
    return send;
}

// Passes a client's broadcast to the server and holds the client's next message back until the
// server has answered, so that its broadcasts are handed over one after another. A refusal is
// reported in any case, success only when the channel asked for acks.
void RealtimeConnection::broadcast(const PhoenixMessage &message, JoinedChannel &channel)
{
    const QJsonObject payload = message.payload.toObject();
    if (payload.value("type").toString() != QLatin1String("broadcast") || !payload.value("event").isString() ||
        payload.value("event").toString().isEmpty()) {
        replyError(message, "a broadcast needs type \"broadcast\" and an event");
        return;
    }
    if (channel.token.isExpired(nowSeconds())) {
        closeChannel(channel.topic, "Token has expired");
        return;
    }
    TopicSend send = topicSend(channel, QStringLiteral("broadcast"));
    send.userEvent = payload.value("event").toString();
    send.toSender = channel.broadcastSelf;
    // Sending on a private topic is checked each time: a member removed since the join may
    // no longer speak on it.
    if (send.checked)
        send.senderClaims = channel.token.claims;
    TopicOutgoing outgoing;
    outgoing.event = QStringLiteral("broadcast");
    outgoing.userEvent = send.userEvent;
    outgoing.payload = QJsonObject{{"type", "broadcast"}, {"event", send.userEvent}, {"payload", payload.value("payload")}};
    outgoing.isBinary = message.isBinary;
    outgoing.binaryPayload = message.binaryPayload;
    const bool ack = channel.broadcastAck;
    m_busy = true;
    QPointer<RealtimeConnection> self(this);
    m_server.sendOnTopic(send, [outgoing] { return std::optional<TopicOutgoing>(outgoing); },
                         [self, message, ack](const QString &refusal) {
                             if (!self || self->m_finished)
                                 return;
                             if (!refusal.isEmpty())
                                 self->replyError(message, refusal);
                             else if (ack)
                                 self->reply(message, "ok", {});
                             self->resume();
                         });
}

// Tracks, updates or withdraws this client's presence on a channel. The checks are made now; the
// change itself is left to `prepare`, which is handed to the server and makes the new state and
// the presence_diff that tells of it in one step.
void RealtimeConnection::presence(const PhoenixMessage &message, JoinedChannel &channel)
{
    const QJsonObject payload = message.payload.toObject();
    const QString event = payload.value("event").toString();
    if (event != QLatin1String("track") && event != QLatin1String("untrack")) {
        replyError(message, "presence events are track and untrack");
        return;
    }
    if (channel.token.isExpired(nowSeconds())) {
        closeChannel(channel.topic, "Token has expired");
        return;
    }
    const bool track = event == QLatin1String("track");
    const QJsonObject meta = payload.value("payload").toObject();
    if (track && QJsonDocument(meta).toJson(QJsonDocument::Compact).size() > kMaxPresenceBytes) {
        replyError(message, "presence payload too large");
        return;
    }
    if (!track && !channel.presence) {
        reply(message, "ok", {});
        return;
    }
    // Only a new presence is counted, since an update replaces its own. A topic with two metas
    // under one key and one under another counts as 3.
    if (track && !channel.presence) {
        qsizetype tracked = 0;
        for (const QJsonValue &entry : m_server.presenceState(channel.topic, channel.isPrivateTopic()))
            tracked += entry.toObject().value("metas").toArray().size();
        if (tracked >= kMaxPresencesPerTopic) {
            replyError(message, "too many presences on this topic");
            return;
        }
    }
    TopicSend send = topicSend(channel, QStringLiteral("presence"));
    // The sender gets its own diff too, if its channel has presence enabled; collectRecipients()
    // tests both.
    send.toSender = true;
    send.presenceOnly = true;
    if (track && send.checked)
        send.senderClaims = channel.token.claims;
    m_busy = true;
    QPointer<RealtimeConnection> self(this);
    const QString topic = channel.topic;
    const QJsonValue joinRef = channel.joinRef;
    const auto prepare = [self, topic, joinRef, track, meta]() -> std::optional<TopicOutgoing> {
        if (!self)
            return std::nullopt;
        // Looked up again by topic and join_ref: between the request and this call the channel may
        // have been closed, and then nothing is sent or changed.
        const auto channel = self->m_channels.find(topic);
        if (channel == self->m_channels.end() || channel->joinRef != joinRef)
            return std::nullopt;
        QJsonObject joins, leaves;
        // A first track gives joins with the entry and empty leaves. An update lists the old entry
        // under leaves and the new one under joins, whose phx_ref_prev is the old phx_ref. An
        // untrack has leaves only.
        const std::optional<QJsonObject> previous = channel->presence;
        if (previous)
            leaves = presenceList(channel->presenceKey, *previous);
        if (track) {
            QJsonObject entry = meta;
            entry.insert("phx_ref", self->m_server.nextPresenceRef());
            if (previous)
                entry.insert("phx_ref_prev", previous->value("phx_ref"));
            channel->presence = entry;
            joins = presenceList(channel->presenceKey, entry);
        } else {
            channel->presence.reset();
        }
        TopicOutgoing outgoing;
        outgoing.event = QStringLiteral("presence_diff");
        outgoing.payload = QJsonObject{{"joins", joins}, {"leaves", leaves}};
        return outgoing;
    };
    m_server.sendOnTopic(send, prepare, [self, message](const QString &refusal) {
        if (!self || self->m_finished)
            return;
        if (refusal.isEmpty())
            self->reply(message, "ok", {});
        else
            self->replyError(message, refusal);
        self->resume();
    });
}

// ---- delivering ---------------------------------------------------------------------------

void RealtimeConnection::collectLiveBindings(ChangeSnapshot &snapshot,
                                             const std::function<bool(const ChangeBinding &, const RealtimeToken &)> &wanted) const
{
    if (m_finished)
        return;
    const qint64 now = nowSeconds();
    for (const JoinedChannel &channel : m_channels) {
        // Expired channels are passed over here and not closed, since this method is const;
        // sendChange() or recheckChannels() does the closing.
        if (channel.token.isExpired(now))
            continue;
        for (const ChangeBinding &binding : channel.bindings)
            if (wanted(binding, channel.token))
                snapshot.add(const_cast<RealtimeConnection *>(this), binding, channel.token);
    }
}

void RealtimeConnection::collectSubscriptions(const ChangeEvent &change, ChangeSnapshot &snapshot) const
{
    collectLiveBindings(snapshot, [&](const ChangeBinding &binding, const RealtimeToken &) {
        return binding.coversTable(change.schema(), change.table()) && binding.wantsEvent(change.type());
    });
}

bool RealtimeConnection::followsTable(const QString &schema, const QString &table) const
{
    if (m_finished)
        return false;
    for (const JoinedChannel &channel : m_channels)
        for (const ChangeBinding &binding : channel.bindings)
            if (binding.coversTable(schema, table))
                return true;
    return false;
}

// Finds bindings whose channel has taken a new token since `judged` was collected, so they can be
// judged again. Bindings not in `judged` were not asked about and are skipped. If binding 7 was
// asked with one claims key and its channel now holds another, 7 is collected.
void RealtimeConnection::collectRetokened(const ChangeSnapshot &judged, ChangeSnapshot &again) const
{
    collectLiveBindings(again, [&](const ChangeBinding &binding, const RealtimeToken &token) {
        const auto asked = judged.claimsKeyOf.constFind(binding.id);
        return asked != judged.claimsKeyOf.cend() && *asked != token.claimsKey;
    });
}

// Builds the frames of one change without sending or closing anything, as it is const;
// sendChange() does that with the result. Within a channel, bindings that see the same parts and
// columns share one frame: if ids 7 and 9 agree and 8 does not, the client gets one frame with
// "ids":[7,9] and one with "ids":[8].
RealtimeConnection::ChangeFrames RealtimeConnection::prepareChange(const ChangeEvent &change, const ChangeVerdict &verdict,
                                                                  qint64 nowSeconds) const
{
    ChangeFrames prepared;
    if (m_finished)
        return prepared;
    struct Group {
        bool record;
        bool oldRecord;
        QStringList columns;
        QByteArray ids;   // the subscription ids, as a JSON array without its brackets
    };
    for (const JoinedChannel &channel : m_channels) {
        QList<Group> groups;
        for (const ChangeBinding &binding : channel.bindings) {
            const auto visible = verdict.visible.constFind(binding.id);
            // Judged for the token the channel holds now, or not delivered.
            if (visible == verdict.visible.cend() || verdict.claimsKeyOf.value(binding.id) != channel.token.claimsKey)
                continue;
            const QStringList readable = verdict.roleColumns.value(channel.token.role());
            // The columns follow the order of `readable`, not of the client's select, so two
            // selects that differ only in order fall into one group.
            QStringList columns = binding.select.isEmpty() ? readable : QStringList();
            if (!binding.select.isEmpty())
                for (const QString &column : readable)
                    if (binding.select.contains(column))
                        columns << column;
            auto group = std::find_if(groups.begin(), groups.end(), [&](const Group &g) {
                return g.record == visible->record && g.oldRecord == visible->oldRecord && g.columns == columns;
            });
            if (group == groups.end())
                group = groups.insert(groups.end(), Group{visible->record, visible->oldRecord, columns, {}});
            if (!group->ids.isEmpty())
                group->ids += ',';
            group->ids += QByteArray::number(binding.id);
        }
        if (groups.isEmpty())
            continue;
        // Tested only for a channel that would have received something; the topic is noted here
        // and closed by sendChange().
        if (channel.token.isExpired(nowSeconds)) {
            prepared.expired << channel.topic;
            continue;
        }
        for (const Group &group : std::as_const(groups)) {
            const QByteArray &data = change.data(group.record, group.oldRecord, group.columns);
            QByteArray frame;
            // The fixed text comes to 8 + 8 + 2 + 1 = 19 bytes, within the 20 added.
            frame.reserve(channel.changeHead.size() + data.size() + group.ids.size() + 20);
            frame += channel.changeHead;
            frame += "{\"data\":";
            frame += data;
            frame += ",\"ids\":[";
            frame += group.ids;
            frame += "]}";
            frame += PhoenixCodec::textTail(m_version);
            prepared.frames.append(frame);
        }
    }
    return prepared;
}

void RealtimeConnection::sendChange(const ChangeFrames &prepared)
{
    for (const QByteArray &frame : prepared.frames) {
        sendText(frame);
        // Each send may drop a client that reads too slowly, which ends the connection.
        if (m_finished)
            return;
    }
    for (const QString &topic : prepared.expired)
        closeChannel(topic, "Token has expired");
}

void RealtimeConnection::reportUnjudged(const QString &schema, const QString &table, const QSet<qint64> &subscriptionIds)
{
    // Collected before the first push, because a push may end the connection and clear m_channels,
    // which must not happen during the loop over it.
    QList<std::pair<QString, QString>> told;   // topic and name of each channel concerned
    for (const JoinedChannel &channel : std::as_const(m_channels))
        if (std::any_of(channel.bindings.cbegin(), channel.bindings.cend(),
                        [&](const ChangeBinding &binding) { return subscriptionIds.contains(binding.id); }))
            told.append({channel.topic, channel.name});
    const QString message =
        QStringLiteral("Changes of %1.%2 could not be checked and were not sent: read the table again").arg(schema, table);
    for (const auto &[topic, name] : std::as_const(told)) {
        if (m_finished)
            return;
        push(topic, "system",
             QJsonObject{{"status", "error"}, {"extension", "postgres_changes"}, {"channel", name}, {"message", message}});
    }
}

void RealtimeConnection::collectRecipients(const TopicSend &send, QList<TopicRecipient> &recipients) const
{
    if (m_finished)
        return;
    const auto channel = m_channels.constFind(send.topic);
    // A public and a private channel of one topic name are separate audiences, so both sides must
    // agree.
    if (channel == m_channels.cend() || channel->isPrivateTopic() != send.isPrivate)
        return;
    if (send.sender == this && !send.toSender)
        return;
    if (send.presenceOnly && !channel->presenceEnabled)
        return;
    if (channel->token.isExpired(nowSeconds()))
        return;
    // The join_ref goes along so that deliverOnTopic() can tell whether the channel is still the
    // one chosen here. The last value is true for a channel that is not checked.
    recipients.append({const_cast<RealtimeConnection *>(this), channel->joinRef, channel->token.claims,
                       !channel->isChecked()});
}

void RealtimeConnection::deliverOnTopic(const QString &topic, const QJsonValue &joinRef, const TopicOutgoing &outgoing)
{
    if (m_finished)
        return;
    const auto channel = m_channels.constFind(topic);
    // Left or joined again since the recipients were collected: the message was meant for the
    // earlier join.
    if (channel == m_channels.cend() || channel->joinRef != joinRef)
        return;
    if (outgoing.isBinary) {
        // Raw bytes exist only in the binary frames of protocol 2.0.0.
        if (m_version == PhoenixCodec::Version::V2)
            sendBinary(PhoenixCodec::encodeBroadcastBinary(topic, outgoing.userEvent, outgoing.binaryPayload, false));
        return;
    }
    push(topic, outgoing.event, outgoing.payload);
}

void RealtimeConnection::revokeChannel(const QString &topic, const QJsonValue &joinRef, const QString &reason)
{
    const auto channel = m_channels.constFind(topic);
    if (!m_finished && channel != m_channels.cend() && channel->joinRef == joinRef)
        closeChannel(topic, reason);
}

void RealtimeConnection::collectPresence(const QString &topic, bool isPrivate, QJsonObject &state) const
{
    const auto channel = m_channels.constFind(topic);
    if (m_finished || channel == m_channels.cend() || !channel->presence || channel->isPrivateTopic() != isPrivate)
        return;
    // Several clients may use one key, so the entry is extended, not replaced: two connections
    // with key "k1" give one entry with two metas.
    QJsonObject entry = state.value(channel->presenceKey).toObject();
    QJsonArray metas = entry.value("metas").toArray();
    metas.append(*channel->presence);
    entry.insert("metas", metas);
    state.insert(channel->presenceKey, entry);
}

void RealtimeConnection::collectTracked(QList<JoinedChannel> &channels) const
{
    if (m_finished)
        return;
    for (const JoinedChannel &channel : m_channels)
        if (channel.presence)
            channels.append(channel);
}

// Closes channels whose token has expired and asks the database again about those that are
// checked. While a step is under way nothing is done, as a join or a token change may be about to
// alter what would be checked.
void RealtimeConnection::recheckChannels()
{
    if (m_finished || m_busy)
        return;
    const qint64 now = nowSeconds();
    struct Check {
        QString topic;
        QJsonValue joinRef;
        QJsonObject claims;
        QString name;
    };
    QList<Check> checks;
    QStringList expired;
    for (const JoinedChannel &channel : std::as_const(m_channels)) {
        if (channel.token.isExpired(now))
            expired << channel.topic;
        else if (channel.isChecked())
            checks.append({channel.topic, channel.joinRef, channel.token.claims, channel.name});
    }
    // Done after the loop, because closeChannel() takes the entry out of m_channels.
    for (const QString &topic : expired)
        closeChannel(topic, "Token has expired");
    if (checks.isEmpty())
        return;
    QPointer<RealtimeConnection> self(this);
    m_server.database()
        .run([checks](PgConnection &connection) {
            QJsonObject refusals;
            for (const Check &check : checks) {
                const QStringList rights = RealtimeAuthorizer::topicRights(
                    connection, check.name, {}, {{check.claims, {"broadcast_read", "presence_read"}}}).value(0);
                if (rights.isEmpty())
                    refusals.insert(check.topic,
                                    QJsonArray{check.joinRef, RealtimeAuthorizer::unreadableTopic(check.name)});
            }
            return HttpResponse::json(200, refusals);
        })
        .then(continuationContext(), [self](HttpResponse response) {
            // A check that failed revokes nothing, unlike a failed check at a join.
            if (!self || self->m_finished || response.status != 200)
                return;
            const QJsonObject refusals = QJsonDocument::fromJson(response.body).object();
            for (auto it = refusals.begin(); it != refusals.end(); ++it)
                self->revokeChannel(it.key(), it.value().toArray().at(0), it.value().toArray().at(1).toString());
        });
}

// ---- sending ------------------------------------------------------------------------------

void RealtimeConnection::reply(const PhoenixMessage &to, const QString &status, const QJsonObject &response)
{
    push(to.topic, "phx_reply", QJsonObject{{"status", status}, {"response", response}}, to.joinRef, to.ref);
}

void RealtimeConnection::replyError(const PhoenixMessage &to, const QString &reason)
{
    reply(to, "error", QJsonObject{{"reason", reason}});
}

// Takes a channel out and settles what hangs on it: the reserved subscriptions and its presence.
// The topic must be joined, which each caller tests first. Removal comes before announceLeave(),
// so this client neither counts as present nor receives its own leave. Telling the client is left
// to the caller.
JoinedChannel RealtimeConnection::forget(const QString &topic)
{
    const JoinedChannel channel = m_channels.take(topic);
    m_server.noteSubscriptionsChanged();
    m_server.releaseSubscriptions(channel.subscriptionIdentity, int(channel.bindings.size()));
    announceLeave(channel);
    return channel;
}

// Whom the subscriptions are counted against: the token's sub, or the client's address when it has
// none, so that clients without a user share a count by address. The prefixes keep the two kinds
// apart: "user:42" cannot meet "address:42". The service role gets an empty identity.
QString RealtimeConnection::subscriptionIdentity(const RealtimeToken &token) const
{
    if (token.role() == QLatin1String("service_role"))
        return {};
    const QString user = token.claims.value("sub").toString();
    return user.isEmpty() ? QStringLiteral("address:") + m_peerAddress
                          : QStringLiteral("user:") + user;
}

int RealtimeConnection::bindingsBesides(const QString &topic) const
{
    int count = 0;
    for (const JoinedChannel &channel : m_channels)
        if (channel.topic != topic)
            count += int(channel.bindings.size());
    return count;
}

// Works on a channel already removed from m_channels, so it uses the copy it is given. No callback
// is passed, as nothing here waits for the outcome.
void RealtimeConnection::announceLeave(const JoinedChannel &channel)
{
    // A stopping server has told the other processes that all its presences leave.
    if (!channel.presence || m_server.isStopping())
        return;
    TopicSend send = topicSend(channel, QStringLiteral("presence"));
    send.presenceOnly = true;
    TopicOutgoing outgoing;
    outgoing.event = QStringLiteral("presence_diff");
    outgoing.payload = QJsonObject{{"joins", QJsonObject()}, {"leaves", presenceList(channel.presenceKey, *channel.presence)}};
    m_server.sendOnTopic(send, [outgoing] { return std::optional<TopicOutgoing>(outgoing); });
}

// Takes the topic by value: callers pass the topic of the very channel that forget() removes, and
// a reference would then dangle.
void RealtimeConnection::closeChannel(QString topic, const QString &reason)
{
    if (!m_channels.contains(topic))
        return;
    const JoinedChannel channel = forget(topic);
    push(topic, "system",
         QJsonObject{{"status", "error"}, {"message", reason}, {"extension", "system"}, {"channel", channel.name}});
    push(topic, "phx_close", {}, channel.joinRef, channel.joinRef);
}

void RealtimeConnection::push(const QString &topic, const QString &event, const QJsonObject &payload,
                              const QJsonValue &joinRef, const QJsonValue &ref)
{
    // A version 1 message may lack ref or join_ref, which decodes as undefined; the frame then
    // carries null.
    sendText(PhoenixCodec::encodeText(m_version, joinRef.isUndefined() ? QJsonValue::Null : joinRef,
                                      ref.isUndefined() ? QJsonValue::Null : ref, topic, event, payload));
}

// Books `bytes` as unsent before they are handed over, and drops the client when the sum would
// pass kMaxPendingBytes; exactly the limit still fits. On false nothing may be sent, as m_socket
// may be null by then.
bool RealtimeConnection::makeRoom(qint64 bytes)
{
    if (m_finished)
        return false;
    if (m_pendingBytes + bytes > kMaxPendingBytes) {
        dropTooSlow();
        return false;
    }
    m_pendingBytes += bytes;
    return true;
}

void RealtimeConnection::sendText(const QByteArray &frame)
{
    if (makeRoom(frame.size()))
        m_server.socketThreads().send(m_socketThread, m_socket, frame);
}

void RealtimeConnection::sendBinary(const QByteArray &frame)
{
    if (makeRoom(frame.size()))
        m_server.socketThreads().send(m_socketThread, m_socket, frame, true);
}
