/*
 * Sets up the users, businesses and connections that team tests run on, against the local backend.
 * A Session signs the app's own client in as a Person, while a TeamPeer is a second client beside
 * it that listens and sends on the private channel of a business. joinBusiness() makes a member by
 * inviting as the owner and claiming the code as the member. FunctionOutageProxy can stand between
 * a Session and the backend when its url() is passed as the base address: it answers chosen
 * database functions itself and forwards the other requests.
 */
#include "TeamTestSupport.h"

#include "AwaitTask.h"
#include "BusinessWorld.h"
#include "SessionStore.h"
#include "TestBackend.h"
#include "services/core/RealtimeService.h"
#include "services/team/TeamService.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

Person Person::create()
{
    Person person;
    person.id = BusinessWorld::newUser(&person.email);
    return person;
}

// The API address is taken from TestBackend even when baseUrl names another server, so a proxy
// given there is used by the client but not through this variable. It is set before the client is
// made.
Session::Session(const Person &person, const QString &baseUrl)
{
    qputenv("ZENTU_API_URL", (TestBackend::url() + QStringLiteral("/api/v1")).toUtf8());
    m_client = std::make_unique<SignedInClient>(
        baseUrl.isEmpty() ? TestBackend::url() : baseUrl, QString::fromLatin1(TestBackend::publishableKey()),
        person.id, person.email, QString::fromLatin1(TestBackend::tokenFor(person.id, person.email)));
}

// The order matters: the listener and the channels are closed and the stored state is cleared
// while the client still exists, and the client goes last.
Session::~Session()
{
    TeamService::stopListening();
    RealtimeService::unsubscribeAll();
    TeamService::clearPersistedState();
    m_client.reset();
}

QString createBusiness(const Person &owner, const QString &name)
{
    return BusinessWorld::createBusiness(owner.id, name);
}

// A failed claim marks the test as failed but does not stop it, and the id from the invitation is
// returned all the same. Both conditions are needed because the function can report a refusal in
// its JSON without an SQL error.
qint64 joinBusiness(const Person &owner, const QString &businessId, const Person &member,
                    const QStringList &permissions)
{
    qint64 memberId = 0;
    const QString code = BusinessWorld::invite(owner.id, businessId, member.email, permissions, &memberId);
    const SqlOutcome claimed = runAs(member.id, "SELECT claim_business_invite_code($1)::text", {code.toUtf8()});
    EXPECT_TRUE(claimed.ok && claimed.json().value("success").toBool()) << claimed.first.toStdString();
    return memberId;
}

// ---- TeamPeer --------------------------------------------------------------------------------

TeamPeer::TeamPeer(const Person &person, const QString &businessId)
{
    // Its own settings file and storage key keep the peer's session apart from that of the app's
    // client in the same process.
    BackendOptions options;
    options.settingsFile = m_dir.filePath(QStringLiteral("peer.ini"));
    options.storageKey = QStringLiteral("peer-session");
    // The refresh token below is a fixed text, so the peer lives on its access token, entered as
    // valid for one hour, and no automatic refresh is tried.
    options.autoRefreshToken = false;
    AuthSession session;
    session.accessToken = QString::fromLatin1(TestBackend::tokenFor(person.id, person.email));
    session.refreshToken = QStringLiteral("peer-refresh-token");
    session.expiresIn = 3600;
    session.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
    session.user = AuthUser::fromMap(QJsonObject{{"id", person.id}, {"email", person.email}});
    // The session is not handed to the client directly: the client gets the same file and key
    // through its options, so the session must be saved before the client is made.
    SessionStore(options.storageKey, options.settingsFile).save(session);
    m_client = std::make_unique<BackendClient>(TestBackend::url(), QString::fromLatin1(TestBackend::publishableKey()),
                                               options);

    // The privacy setting, the broadcast options and the handler are all in place before
    // subscribe(), so the join is made with them and no early message is missed.
    m_channel = m_client->channel(QStringLiteral("business_") + businessId);
    m_channel->setPrivate(true);
    // Sends wait for the server's answer, so what a test sends next arrives after it.
    m_channel->setBroadcastOptions(false, true);
    // A message whose action is missing or not a text is recorded as "unknown", so it still counts
    // as received.
    m_channel->onBroadcast(QStringLiteral("team_change"), [this](const QJsonObject &payload) {
        actions.append(payload.value(QStringLiteral("action")).toString(QStringLiteral("unknown")));
    });
    // m_refused stays set after the first channel error; nothing here clears it.
    m_channel->subscribe([this](RealtimeChannel::Status status, const QString &) {
        if (status == RealtimeChannel::Status::ChannelError)
            m_refused = true;
    });
}

// The client is destroyed in the body, while the members that its channel callbacks write to,
// actions and m_refused, still exist.
TeamPeer::~TeamPeer()
{
    m_client.reset();
}

// The wait ends on a refusal too, so a refused peer does not use up the 15 seconds. The state is
// then checked again to tell a join from a refusal.
bool TeamPeer::waitUntilJoined()
{
    return QTest::qWaitFor([this] { return m_channel->state() == RealtimeChannel::State::Joined || m_refused; },
                           15000)
           && m_channel->state() == RealtimeChannel::State::Joined;
}

bool TeamPeer::waitForRefusal()
{
    return QTest::qWaitFor([this] { return m_refused; }, 15000);
}

// Blocks until the send has its result. The action travels under the same key that the handler of
// a receiving peer reads.
RealtimeChannel::SendResult TeamPeer::send(const QString &action)
{
    QJsonObject payload;
    payload.insert(QStringLiteral("action"), action);
    return awaitTask(m_channel->sendBroadcast(QStringLiteral("team_change"), payload));
}

// ---- FunctionOutageProxy ---------------------------------------------------------------------

FunctionOutageProxy::FunctionOutageProxy()
{
    // Port 0 lets the system pick a free port, and url() is built from the one returned, so
    // several proxies can run side by side.
    m_port = listen(QHostAddress::LocalHost, 0);
}

QString FunctionOutageProxy::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// Builds the answer PostgREST gives for a function it does not know: status 404 with the code
// PGRST202, and null for details and hint.
FunctionOutageProxy::Answer FunctionOutageProxy::missing(const QString &function)
{
    const QJsonObject body{{"code", "PGRST202"},
                           {"message", QStringLiteral("Could not find the function public.%1 in the schema cache").arg(function)},
                           {"details", QJsonValue()},
                           {"hint", QJsonValue()}};
    return {404, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

// Returns true on both paths, which tells the server that the request is taken, even though a
// forwarded one is answered later.
bool FunctionOutageProxy::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // The responder is shared because the finished handler below holds a copy of respond and uses
    // it after this method has returned.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    // The HTTP server deletes a socket it gave up on (a websocket upgrade it cannot serve)
    // while its forwarded request may still be answered.
    auto respond = [responder, alive = QPointer<QTcpSocket>(socket)](int status, const QByteArray &body,
                                                                    const QList<QPair<QByteArray, QByteArray>> &headers) {
        if (!alive)
            return;
        responder->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
        for (const auto &[name, value] : headers)
            responder->writeHeader(name, value);
        // The length is worked out from the body actually sent; it is not among the headers copied
        // from the backend's reply.
        responder->writeHeader("Content-Length", QByteArray::number(body.size()));
        responder->writeBody(body);
    };

    const QString path = request.url().path();
    const QString rpcPrefix = QStringLiteral("/rest/v1/rpc/");
    // For "/rest/v1/rpc/foo" the function is "foo". The call is recorded before the lookup, so
    // calledFunctions also holds the calls that are forwarded.
    if (path.startsWith(rpcPrefix)) {
        const QString function = path.mid(rpcPrefix.size());
        calledFunctions.append(function);
        if (m_answers.contains(function)) {
            const Answer answer = m_answers.value(function);
            respond(answer.status, answer.body, {{"Content-Type", "application/json"}});
            return true;
        }
    }

    // Keeps the backend's scheme, host and port and takes only path and query from the request.
    // The query stays percent-encoded throughout, so that escaped characters in filters keep their
    // meaning.
    QUrl target(TestBackend::url());
    target.setPath(path);
    target.setQuery(request.url().query(QUrl::FullyEncoded), QUrl::StrictMode);
    QNetworkRequest forward(target);
    for (const auto &[name, value] : request.headers()) {
        // These three belong to the connection between client and proxy: the host would name the
        // proxy, and the length and connection are set anew for the forwarded request. Header
        // names ignore case, hence the lower-case copy.
        const QByteArray lower = name.toLower();
        if (lower != "host" && lower != "content-length" && lower != "connection")
            forward.setRawHeader(name, value);
    }
    QByteArray method;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: method = "GET"; break;
    case QHttpServerRequest::Method::Post: method = "POST"; break;
    case QHttpServerRequest::Method::Patch: method = "PATCH"; break;
    case QHttpServerRequest::Method::Put: method = "PUT"; break;
    case QHttpServerRequest::Method::Delete: method = "DELETE"; break;
    case QHttpServerRequest::Method::Head: method = "HEAD"; break;
    default: method = "OPTIONS"; break;
    }
    QNetworkReply *reply = m_network.sendCustomRequest(forward, method, request.body());
    // Passing this as the context drops the handler if the proxy is destroyed before the reply
    // arrives.
    QObject::connect(reply, &QNetworkReply::finished, this, [reply, respond] {
        QList<QPair<QByteArray, QByteArray>> headers;
        // Content-Range is passed on because PostgREST reports row ranges and counts in it.
        for (const QByteArray &name : {QByteArray("Content-Type"), QByteArray("Content-Range")})
            if (reply->hasRawHeader(name))
                headers.append({name, reply->rawHeader(name)});
        respond(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), headers);
        // The reply is still emitting its signal here, so it is deleted later and not on the spot.
        reply->deleteLater();
    });
    return true;
}
