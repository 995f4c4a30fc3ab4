#pragma once

#include "AuthClient.h"
#include "BackendError.h"
#include "BackendOptions.h"
#include "HttpExchange.h"
#include "JsonReply.h"
#include "QueryBuilder.h"
#include "RealtimeChannel.h"
#include "RealtimeClient.h"
#include "StorageClient.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <qcoro/qcorotask.h>

// The client of the hosted backend's HTTP interfaces: REST over tables and functions
// ("/rest/v1"), authentication ("/auth/v1"), file storage ("/storage/v1") and the realtime
// socket ("/realtime/v1/websocket"). One per process, set up by the app's entry routine with
// initialize(); everything runs on the thread that created it.
class BackendClient : public QObject {
    Q_OBJECT
public:
    // `baseUrl` like "https://abc.example.co" or "http://127.0.0.1:54321" (trailing "/" ignored).
    // The stored session is restored synchronously here.
    BackendClient(const QString &baseUrl, const QString &publishableKey, const BackendOptions &options = {},
                  QObject *parent = nullptr);
    ~BackendClient() override;

    // The process-wide client: initialize() creates (or replaces) it, instance() answers it
    // (it must have been initialised).
    static BackendClient &initialize(const QString &baseUrl, const QString &publishableKey,
                                     const BackendOptions &options = {});
    static BackendClient &instance();
    static bool isInitialized();
    static void shutdown();

    const QUrl &baseUrl() const { return m_baseUrl; }
    const QString &publishableKey() const { return m_publishableKey; }
    const BackendOptions &options() const { return m_options; }

    AuthClient &auth() { return *m_auth; }
    StorageClient &storage() { return *m_storage; }
    RealtimeClient &realtime() { return *m_realtime; }

    // A query on table `table` of schema "public".
    QueryBuilder from(const QString &table) { return QueryBuilder(this, table); }
    // A call of database function `name` with named parameters, as a query (filters,
    // single() and count() apply to functions that answer rows).
    QueryBuilder rpcQuery(const QString &name, const QJsonObject &params = {});
    // Calls database function `name`; answers its JSON value (null for none).
    QCoro::Task<QJsonValue> rpc(const QString &name, const QJsonObject &params = {});
    // The same, with the reply's JSON type checked (ReplyTypeError otherwise).
    template <typename T>
    QCoro::Task<T> rpcAs(QString name, QJsonObject params = {})
    {
        const QJsonValue value = co_await rpc(name, params);
        if constexpr (std::is_void_v<T>) {
            co_return;
        } else {
            co_return JsonReply::to<T>(value);
        }
    }

    // A realtime channel (see RealtimeClient::channel).
    RealtimeChannel *channel(const QString &name) { return m_realtime->channel(name); }
    void removeChannel(RealtimeChannel *channel) { m_realtime->removeChannel(channel); }

    // The address of a path under the base address ("/rest/v1/items").
    QUrl endpoint(const QString &path) const;

    // Sends one request with the apikey header and the bearer of the current session (renewed
    // first when about to expire), unless `exchange` already carries an Authorization header.
    QCoro::Task<HttpAnswer> send(HttpExchange exchange);
    // Sends one request as it is, adding only the apikey header.
    QCoro::Task<HttpAnswer> sendRaw(HttpExchange exchange);

private:
    QUrl m_baseUrl;
    QString m_publishableKey;
    BackendOptions m_options;
    QNetworkAccessManager m_network;
    std::unique_ptr<AuthClient> m_auth;
    std::unique_ptr<StorageClient> m_storage;
    std::unique_ptr<RealtimeClient> m_realtime;
};
