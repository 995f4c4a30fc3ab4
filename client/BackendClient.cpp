/*
 * Wires the sign-in, storage and realtime services to one base address and carries their HTTP
 * requests. A request enters through send(), which picks the bearer token, and goes on to
 * sendRaw(), which performs the exchange and turns the reply into an HttpAnswer. Error statuses
 * come back as answers, not exceptions, so callers must check them. One process-wide instance is
 * held in g_instance and replaced or dropped by the static functions.
 */
#include "BackendClient.h"
#include "SessionStore.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <qcoro/qcoronetworkreply.h>

namespace {
std::unique_ptr<BackendClient> g_instance;

QUrl socketUrlFor(const QUrl &base, const QString &key)
{
    // The scheme follows the base address, https to wss and anything else to ws. The key is
    // percent-encoded so that a "&" or "=" inside it cannot split the query.
    QUrl url = base;
    url.setScheme(base.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(base.path() + QStringLiteral("/realtime/v1/websocket"));
    url.setQuery(QStringLiteral("apikey=%1&vsn=1.0.0").arg(QString::fromLatin1(QUrl::toPercentEncoding(key))));
    return url;
}
} // namespace

BackendClient::BackendClient(const QString &baseUrl, const QString &publishableKey, const BackendOptions &options,
                             QObject *parent)
    : QObject(parent), m_publishableKey(publishableKey), m_options(options)
{
    QString base = baseUrl;
    // Paths appended later begin with "/", so a trailing one here would double it. The default
    // storage key is derived from the trimmed text too.
    while (base.endsWith('/'))
        base.chop(1);
    m_baseUrl = QUrl(base);
    if (m_options.storageKey.isEmpty())
        m_options.storageKey = SessionStore::defaultKey(base);

    m_storage = std::make_unique<StorageClient>(this);
    // The options are copied out only after storageKey has been filled in above. The sign-in
    // client must also exist before the realtime client, which takes its first token from it.
    m_auth = std::make_unique<AuthClient>(this, m_options);
    m_realtime = std::make_unique<RealtimeClient>(socketUrlFor(m_baseUrl, m_publishableKey), m_auth->bearerToken(),
                                                  m_options.heartbeatIntervalMs);
    // Channels are authorised with the current access token, renewed with every refresh.
    connect(m_auth.get(), &AuthClient::authStateChanged, this,
            [this](AuthClient::Event) { m_realtime->setAccessToken(m_auth->bearerToken()); });
}

BackendClient::~BackendClient()
{
    // Channels go before the session they were joined with.
    m_realtime.reset();
    m_auth.reset();
}

BackendClient &BackendClient::initialize(const QString &baseUrl, const QString &publishableKey,
                                         const BackendOptions &options)
{
    // The old client is destroyed before its successor is built, so the two never overlap.
    // References obtained from instance() earlier are dangling after this.
    g_instance.reset();
    g_instance = std::make_unique<BackendClient>(baseUrl, publishableKey, options);
    return *g_instance;
}

BackendClient &BackendClient::instance()
{
    Q_ASSERT_X(g_instance, "BackendClient::instance", "BackendClient::initialize() was not called");
    return *g_instance;
}

bool BackendClient::isInitialized() { return bool(g_instance); }

void BackendClient::shutdown() { g_instance.reset(); }

QueryBuilder BackendClient::rpcQuery(const QString &name, const QJsonObject &params)
{
    QueryBuilder query(this, name);
    query.m_kind = QueryBuilder::Kind::Rpc;
    query.m_body = params;
    return query;
}

QCoro::Task<QJsonValue> BackendClient::rpc(const QString &name, const QJsonObject &params)
{
    // The temporary query dies when this function returns; data() has by then handed a copy of it
    // to the request.
    return rpcQuery(name, params).data();
}

QUrl BackendClient::endpoint(const QString &path) const
{
    QUrl url = m_baseUrl;
    // StrictMode takes the path as already encoded: "my%20table" stays as it is, where the default
    // mode would turn "%" into "%25".
    url.setPath(m_baseUrl.path() + path, QUrl::StrictMode);
    return url;
}

QCoro::Task<HttpAnswer> BackendClient::send(HttpExchange exchange)
{
    bool hasAuthorization = false;
    for (const auto &header : exchange.headers)
        hasAuthorization = hasAuthorization || header.first.compare("authorization", Qt::CaseInsensitive) == 0;
    if (!hasAuthorization) {
        // Without a valid session the publishable key itself serves as the bearer.
        QString bearer = m_publishableKey;
        if (const auto session = co_await m_auth->validSession())
            bearer = session->accessToken;
        exchange.headers.append({"Authorization", "Bearer " + bearer.toUtf8()});
    }
    co_return co_await sendRaw(std::move(exchange));
}

QCoro::Task<HttpAnswer> BackendClient::sendRaw(HttpExchange exchange)
{
    QNetworkRequest request(exchange.url);
    request.setRawHeader("apikey", m_publishableKey.toUtf8());
    request.setRawHeader("X-Client-Info", "zentu-client/1.0");
    for (const auto &[name, value] : exchange.headers)
        request.setRawHeader(name, value);
    if (m_options.requestTimeoutMs > 0)
        request.setTransferTimeout(m_options.requestTimeoutMs);

    // An empty POST or PATCH still goes through the overload that takes a body; other methods with
    // nothing to send use the one without.
    const bool bodyless = exchange.body.isEmpty() && exchange.method != "POST" && exchange.method != "PATCH";
    QPointer<QNetworkReply> reply = bodyless ? m_network.sendCustomRequest(request, exchange.method)
                                             : m_network.sendCustomRequest(request, exchange.method, exchange.body);
    co_await reply.data();

    HttpAnswer answer;
    // The manager deletes its replies when the client goes away.
    if (!reply) {
        answer.networkError = QStringLiteral("The backend client was closed");
        co_return answer;
    }
    // Deletion waits for the event loop, so the reply stays readable for the rest of this
    // function, which does not suspend again.
    reply->deleteLater();
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A missing status attribute converts to 0, which marks a request that got no HTTP answer.
    if (answer.status == 0) {
        answer.networkError = reply->errorString();
        co_return answer;
    }
    for (const auto &[name, value] : reply->rawHeaderPairs())
        answer.headers.append({name.toLower(), value});
    answer.body = reply->readAll();
    co_return answer;
}
