#include "RealtimeServer.h"

#include "ChangeEvent.h"
#include "ChangeListener.h"
#include "Database.h"
#include "HttpServer.h"
#include "Jwt.h"
#include "RealtimeAuthorizer.h"
#include "RealtimeConnection.h"
#include "RequestAuth.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUrlQuery>
#include <QWebSocket>

namespace {

constexpr int kHousekeepingMs = 5000;
constexpr int kMaxHttpMessages = 100;

// Refuses a websocket after its upgrade (the upgrade itself is Qt's): a close frame with the
// reason, and the socket let go if the client does not answer.
void refuse(std::unique_ptr<QWebSocket> socket, QWebSocketProtocol::CloseCode code, const QString &reason,
            QObject *owner)
{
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
    return new RealtimeServer(server, database, settings);
}

RealtimeServer::RealtimeServer(HttpServer &server, Database &database, const Settings &settings)
    : QObject(&server), m_http(server), m_database(database), m_settings(settings),
      m_listener(new ChangeListener(settings.databaseUrl, database, this))
{
    connect(m_listener, &ChangeListener::changed, this, &RealtimeServer::fanOut);
    m_listener->start();
    connect(&server, &QAbstractHttpServer::newWebSocketConnection, this, &RealtimeServer::acceptSockets);
    server.route("POST", "/realtime/v1/api/broadcast",
                 [this](const HttpRequest &request) { return postBroadcast(request); });
    connect(&m_housekeeping, &QTimer::timeout, this, &RealtimeServer::housekeeping);
    m_housekeeping.start(kHousekeepingMs);
    m_lastRecheckMs = QDateTime::currentMSecsSinceEpoch();
}

void RealtimeServer::acceptSockets()
{
    while (m_http.hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = m_http.nextPendingWebSocketConnection();
        if (!socket)
            break;
        const QUrl url = socket->requestUrl();
        const QUrlQuery query(url);
        if (url.path() != QLatin1String(kSocketPath)) {
            refuse(std::move(socket), QWebSocketProtocol::CloseCodePolicyViolated, "no websocket at this path", this);
            continue;
        }
        QByteArray apiKey = query.queryItemValue("apikey", QUrl::FullyDecoded).toUtf8();
        if (apiKey.isEmpty())
            apiKey = socket->request().rawHeader("apikey");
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

void RealtimeServer::fanOut(const QJsonObject &change)
{
    const ChangeEvent event(change);
    if (!event.isValid())
        return;
    for (RealtimeConnection *connection : std::as_const(m_connections))
        connection->deliverChange(event);
}

void RealtimeServer::relayBroadcast(const QString &topic, const QString &userEvent, const QJsonValue &payload,
                                    const QByteArray &binaryPayload, bool isBinary, const RealtimeConnection *sender)
{
    for (RealtimeConnection *connection : std::as_const(m_connections))
        connection->deliverBroadcast(topic, userEvent, payload, binaryPayload, isBinary, sender);
}

void RealtimeServer::housekeeping()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool recheck = now - m_lastRecheckMs >= kRecheckSeconds * 1000;
    if (recheck)
        m_lastRecheckMs = now;
    for (RealtimeConnection *connection : std::as_const(m_connections)) {
        // Clients send a heartbeat every 25 to 30 seconds; silence means the peer is gone.
        if (connection->idleSeconds(now) > kIdleSeconds)
            connection->abort(QStringLiteral("no heartbeat"));
        else if (recheck)
            connection->recheckChannels();
    }
}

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
            HttpBroadcast message{object.value("topic").toString(), object.value("event").toString(),
                                  object.value("payload"), {}, false, object.value("private").toBool()};
            if (message.topic.isEmpty() || message.event.isEmpty())
                return HttpServer::ready(badRequest("each message needs a topic and an event"));
            messages.append(message);
        }
    } else {
        // "/<topic>/events/<event>" with the payload as the body.
        const int split = subPath.lastIndexOf(QLatin1String("/events/"));
        HttpBroadcast message;
        message.topic = subPath.mid(1, split - 1);
        message.event = split > 0 ? subPath.mid(split + 8) : QString();
        message.isPrivate = request.queryValue("private") == QLatin1String("true");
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

    const QJsonObject claims = auth.claims;
    return m_database.run([this, claims, messages](PgConnection &connection) {
        for (const HttpBroadcast &message : messages) {
            const QString reason = RealtimeAuthorizer::check(connection, claims, message.topic, message.isPrivate, {});
            if (!reason.isEmpty())
                return HttpResponse::json(403, QJsonObject{{"message", reason}});
        }
        QMetaObject::invokeMethod(this, [this, messages] {
            for (const HttpBroadcast &message : messages)
                relayBroadcast(QStringLiteral("realtime:") + message.topic, message.event, message.payload,
                               message.binaryPayload, message.isBinary, nullptr);
        }, Qt::QueuedConnection);
        return HttpResponse::empty(202);
    });
}
