#include "RealtimeConnection.h"

#include "ChangeEvent.h"
#include "Database.h"
#include "RealtimeAuthorizer.h"
#include "RealtimeServer.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace {

const QString kTopicPrefix = QStringLiteral("realtime:");

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }
qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// Runs an authorisation on a worker; the answer is the refusal reason, empty when allowed.
QFuture<HttpResponse> authorize(Database &database, const QJsonObject &claims, const QString &name, bool isPrivate,
                                const QList<ChangeBinding> &bindings)
{
    return database.run([claims, name, isPrivate, bindings](PgConnection &connection) {
        const QString reason = RealtimeAuthorizer::check(connection, claims, name, isPrivate, bindings);
        return HttpResponse::json(200, QJsonObject{{"reason", reason}});
    });
}

QString refusalOf(const HttpResponse &response)
{
    const QJsonObject body = QJsonDocument::fromJson(response.body).object();
    if (response.status != 200)
        return QStringLiteral("authorization check failed: ") + body.value("message").toString();
    return body.value("reason").toString();
}

} // namespace

RealtimeConnection::RealtimeConnection(std::unique_ptr<QWebSocket> socket, PhoenixCodec::Version version,
                                       QByteArray defaultToken, RealtimeServer &server)
    : m_socket(std::move(socket)), m_version(version), m_defaultToken(std::move(defaultToken)), m_server(server),
      m_lastHeardMs(nowMs())
{
    m_socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &RealtimeConnection::receiveText);
    connect(m_socket.get(), &QWebSocket::binaryMessageReceived, this, &RealtimeConnection::receiveBinary);
    connect(m_socket.get(), &QWebSocket::bytesWritten, this,
            [this](qint64 bytes) { m_pendingBytes = qMax<qint64>(0, m_pendingBytes - bytes); });
    connect(m_socket.get(), &QWebSocket::disconnected, this, &RealtimeConnection::finish);
}

RealtimeConnection::~RealtimeConnection()
{
    if (m_socket)
        m_socket->disconnect(this);
}

void RealtimeConnection::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_channels.clear();
    m_inbox.clear();
    emit closed(this);
}

void RealtimeConnection::abort(const QString &why)
{
    if (m_finished)
        return;
    qInfo() << "realtime: dropping a client:" << why;
    m_socket->abort();
    finish();
}

// ---- receiving ----------------------------------------------------------------------------

void RealtimeConnection::receiveText(const QString &text)
{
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
    m_lastHeardMs = nowMs();
    const auto message = m_version == PhoenixCodec::Version::V2 ? PhoenixCodec::decodeBinary(frame) : std::nullopt;
    if (!message) {
        qInfo() << "realtime: ignoring a malformed binary message";
        return;
    }
    m_inbox.push_back(*message);
    pump();
}

void RealtimeConnection::pump()
{
    while (!m_busy && !m_finished && !m_inbox.empty()) {
        const PhoenixMessage message = m_inbox.front();
        m_inbox.pop_front();
        handle(message);
    }
}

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
        reply(message, "ok", {});   // presence is not tracked; accepted so the client goes on
    else
        replyError(message, QStringLiteral("unknown event %1").arg(message.event));
}

void RealtimeConnection::join(const PhoenixMessage &message)
{
    if (!message.topic.startsWith(kTopicPrefix) || message.topic.size() == kTopicPrefix.size() ||
        message.topic.size() > 255) {
        replyError(message, "topic must be realtime:<name>");
        return;
    }
    if (m_channels.size() >= kMaxChannels && !m_channels.contains(message.topic)) {
        replyError(message, "too many channels on one connection");
        return;
    }
    const QJsonObject payload = message.payload.toObject();
    const QJsonObject config = payload.value("config").toObject();

    JoinedChannel channel;
    channel.topic = message.topic;
    channel.name = message.topic.mid(kTopicPrefix.size());
    channel.joinRef = message.joinRef.isNull() || message.joinRef.isUndefined() ? message.ref : message.joinRef;
    channel.broadcastSelf = config.value("broadcast").toObject().value("self").toBool();
    channel.broadcastAck = config.value("broadcast").toObject().value("ack").toBool();
    channel.isPrivate = config.value("private").toBool();

    const QJsonValue accessToken = payload.value("access_token");
    channel.token = RealtimeToken::resolve(accessToken.isString() ? accessToken.toString().toUtf8() : m_defaultToken,
                                           m_server.settings());
    if (!channel.token.ok()) {
        replyError(message, channel.token.problem);
        return;
    }

    const QJsonArray requested = config.value("postgres_changes").toArray();
    if (requested.size() > kMaxBindingsPerChannel) {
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
        if (binding.schema.isEmpty() || binding.table.isEmpty()) {
            replyError(message, QStringLiteral("postgres_changes needs a schema and a table"));
            return;
        }
        QString problem;
        const auto filter = ChangeFilter::parse(binding.filterText, &problem);
        if (!filter) {
            replyError(message, problem);
            return;
        }
        binding.filter = *filter;
        channel.bindings.append(binding);
    }

    m_busy = true;
    QPointer<RealtimeConnection> self(this);
    authorize(m_server.database(), channel.token.claims, channel.name, channel.isPrivate, channel.bindings)
        .then(this, [self, message, channel](HttpResponse response) mutable {
            if (!self || self->m_finished)
                return;
            const QString refusal = refusalOf(response);
            if (!refusal.isEmpty()) {
                self->replyError(message, refusal);
            } else {
                // A second join of a joined topic replaces the first, as Phoenix does.
                if (self->m_channels.contains(channel.topic)) {
                    const JoinedChannel old = self->m_channels.take(channel.topic);
                    self->push(old.topic, "phx_close", {}, old.joinRef, old.joinRef);
                }
                QJsonArray answered;
                for (ChangeBinding &binding : channel.bindings) {
                    binding.id = self->m_server.nextBindingId();
                    QJsonObject echo{{"id", binding.id}, {"event", binding.event}, {"schema", binding.schema},
                                     {"table", binding.table}};
                    if (!binding.filterText.isEmpty())
                        echo.insert("filter", binding.filterText);
                    answered.append(echo);
                }
                self->m_channels.insert(channel.topic, channel);
                self->reply(message, "ok", QJsonObject{{"postgres_changes", answered}});
                if (!channel.bindings.isEmpty())
                    self->push(channel.topic, "system",
                               QJsonObject{{"status", "ok"}, {"message", "Subscribed to PostgreSQL"},
                                           {"extension", "postgres_changes"}, {"channel", channel.name}});
            }
            self->m_busy = false;
            self->pump();
        });
}

void RealtimeConnection::leave(const PhoenixMessage &message)
{
    reply(message, "ok", {});
    const auto channel = m_channels.find(message.topic);
    if (channel == m_channels.end())
        return;
    const QJsonValue joinRef = channel->joinRef;
    m_channels.erase(channel);
    push(message.topic, "phx_close", {}, joinRef, joinRef);
}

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
    const QString topic = channel.topic;
    const QJsonValue joinRef = channel.joinRef;
    authorize(m_server.database(), token.claims, channel.name, channel.isPrivate, channel.bindings)
        .then(this, [self, topic, joinRef, token](HttpResponse response) {
            if (!self || self->m_finished)
                return;
            const auto channel = self->m_channels.find(topic);
            if (channel != self->m_channels.end() && channel->joinRef == joinRef) {
                const QString refusal = refusalOf(response);
                if (refusal.isEmpty())
                    channel->token = token;
                else
                    self->closeChannel(topic, refusal);
            }
            self->m_busy = false;
            self->pump();
        });
}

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
    if (!channel.isPrivateTopic() || channel.isServiceRole()) {
        relay(message, channel);
        return;
    }
    // Sending on a private topic is checked each time: a member removed since the join may
    // no longer speak on it.
    m_busy = true;
    QPointer<RealtimeConnection> self(this);
    const QString topic = channel.topic;
    authorize(m_server.database(), channel.token.claims, channel.name, channel.isPrivate, {})
        .then(this, [self, message, topic](HttpResponse response) {
            if (!self || self->m_finished)
                return;
            const auto channel = self->m_channels.find(topic);
            const QString refusal = refusalOf(response);
            if (channel == self->m_channels.end())
                self->replyError(message, "unmatched topic");
            else if (!refusal.isEmpty())
                self->replyError(message, refusal);
            else
                self->relay(message, *channel);
            self->m_busy = false;
            self->pump();
        });
}

void RealtimeConnection::relay(const PhoenixMessage &message, const JoinedChannel &channel)
{
    const QJsonObject payload = message.payload.toObject();
    m_server.relayBroadcast(channel.topic, payload.value("event").toString(), payload.value("payload"),
                            message.binaryPayload, message.isBinary, this);
    if (channel.broadcastAck)
        reply(message, "ok", {});
}

// ---- delivering ---------------------------------------------------------------------------

void RealtimeConnection::deliverChange(const ChangeEvent &change)
{
    if (m_finished)
        return;
    const qint64 now = nowSeconds();
    QStringList expired;
    for (auto channel = m_channels.begin(); channel != m_channels.end(); ++channel) {
        QJsonArray ids;
        bool recordVisible = false;
        bool oldVisible = false;
        for (const ChangeBinding &binding : std::as_const(channel->bindings)) {
            if (binding.table != change.table() || binding.schema != change.schema() || !binding.wantsEvent(change.type()))
                continue;
            const bool matchesNew = !change.record().isEmpty() && binding.filter.matches(change.record());
            const bool matchesOld = !change.oldRecord().isEmpty() && binding.filter.matches(change.oldRecord());
            if (!matchesNew && !matchesOld)
                continue;
            ids.append(binding.id);
            recordVisible |= matchesNew;
            oldVisible |= matchesOld;
        }
        if (ids.isEmpty())
            continue;
        if (channel->token.isExpired(now)) {
            expired << channel->topic;
            continue;
        }
        const QByteArray payload = "{\"data\":" + change.data(recordVisible, oldVisible) + ",\"ids\":" +
                                   QJsonDocument(ids).toJson(QJsonDocument::Compact) + '}';
        sendText(PhoenixCodec::encodeText(m_version, QJsonValue::Null, QJsonValue::Null, channel->topic,
                                          "postgres_changes", payload));
        if (m_finished)
            return;
    }
    for (const QString &topic : expired)
        closeChannel(topic, "Token has expired");
}

void RealtimeConnection::deliverBroadcast(const QString &topic, const QString &userEvent, const QJsonValue &payload,
                                          const QByteArray &binaryPayload, bool isBinary,
                                          const RealtimeConnection *sender)
{
    if (m_finished)
        return;
    const auto channel = m_channels.constFind(topic);
    if (channel == m_channels.cend() || (sender == this && !channel->broadcastSelf))
        return;
    if (isBinary) {
        // Raw bytes exist only in the binary frames of protocol 2.0.0.
        if (m_version == PhoenixCodec::Version::V2)
            sendBinary(PhoenixCodec::encodeBroadcastBinary(topic, userEvent, binaryPayload, false));
        return;
    }
    push(topic, "broadcast", QJsonObject{{"type", "broadcast"}, {"event", userEvent}, {"payload", payload}});
}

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
        bool isPrivate;
        QList<ChangeBinding> bindings;
    };
    QList<Check> checks;
    QStringList expired;
    for (const JoinedChannel &channel : std::as_const(m_channels)) {
        if (channel.token.isExpired(now))
            expired << channel.topic;
        else if (channel.needsRecheck())
            checks.append({channel.topic, channel.joinRef, channel.token.claims, channel.name, channel.isPrivate,
                           channel.bindings});
    }
    for (const QString &topic : expired)
        closeChannel(topic, "Token has expired");
    if (checks.isEmpty())
        return;
    QPointer<RealtimeConnection> self(this);
    m_server.database()
        .run([checks](PgConnection &connection) {
            QJsonObject refusals;
            for (const Check &check : checks) {
                const QString reason =
                    RealtimeAuthorizer::check(connection, check.claims, check.name, check.isPrivate, check.bindings);
                if (!reason.isEmpty())
                    refusals.insert(check.topic, QJsonArray{check.joinRef, reason});
            }
            return HttpResponse::json(200, refusals);
        })
        .then(this, [self](HttpResponse response) {
            if (!self || self->m_finished || response.status != 200)
                return;
            const QJsonObject refusals = QJsonDocument::fromJson(response.body).object();
            for (auto it = refusals.begin(); it != refusals.end(); ++it) {
                const auto channel = self->m_channels.constFind(it.key());
                if (channel != self->m_channels.cend() && channel->joinRef == it.value().toArray().at(0))
                    self->closeChannel(it.key(), it.value().toArray().at(1).toString());
            }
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

void RealtimeConnection::closeChannel(QString topic, const QString &reason)
{
    const auto channel = m_channels.find(topic);
    if (channel == m_channels.end())
        return;
    const QJsonValue joinRef = channel->joinRef;
    const QString name = channel->name;
    m_channels.erase(channel);
    push(topic, "system",
         QJsonObject{{"status", "error"}, {"message", reason}, {"extension", "system"}, {"channel", name}});
    push(topic, "phx_close", {}, joinRef, joinRef);
}

void RealtimeConnection::push(const QString &topic, const QString &event, const QJsonObject &payload,
                              const QJsonValue &joinRef, const QJsonValue &ref)
{
    sendText(PhoenixCodec::encodeText(m_version, joinRef.isUndefined() ? QJsonValue::Null : joinRef,
                                      ref.isUndefined() ? QJsonValue::Null : ref, topic, event, payload));
}

bool RealtimeConnection::makeRoom(qint64 bytes)
{
    if (m_finished)
        return false;
    if (m_pendingBytes + bytes > kMaxPendingBytes) {
        abort(QStringLiteral("it does not read what it is sent"));
        return false;
    }
    m_pendingBytes += bytes;
    return true;
}

void RealtimeConnection::sendText(const QByteArray &frame)
{
    if (makeRoom(frame.size()))
        m_socket->sendTextMessage(QString::fromUtf8(frame));
}

void RealtimeConnection::sendBinary(const QByteArray &frame)
{
    if (makeRoom(frame.size()))
        m_socket->sendBinaryMessage(frame);
}
