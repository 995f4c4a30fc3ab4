#pragma once

#include "HttpTypes.h"
#include "TrustedProxies.h"

#include <QFuture>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QThread;
class QWebSocket;
class QWebSocketServer;
class HttpWorker;

// The HTTP/1.1 front of zentu-backend. Connections are spread over worker threads, each with
// its own event loop, and read there (HttpConnection): a slow or hostile request occupies its
// own connection, never the loop that serves realtime and the other services.
//
// Two kinds of routes:
// - route(): the handler runs on the server's own (main) thread and answers a future, so
//   services that keep main-thread state need no locks; the answer goes back to the worker.
// - routeInWorkers(): the handler runs on the connection's worker thread and answers through
//   a callback on that same thread: no thread hop at all. It may leave behind what to do when
//   its client goes before the answer, so that work nobody awaits stops.
// A websocket upgrade is handed to the main thread and announced by newWebSocketConnection().
class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QFuture<HttpResponse>(const HttpRequest &)>;
    using Reply = std::function<void(HttpResponse)>;
    // Runs on the worker thread if the client goes before the request is answered; never after.
    using ClientGone = std::function<void()>;
    using WorkerHandler = std::function<void(const HttpRequest &, const Reply &, ClientGone &onClientGone)>;

    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    // Worker threads (at least one); set before listen().
    void setWorkerCount(int count);
    int workerCount() const;
    // The body size a route accepts unless it says otherwise, and the size every route under
    // a path prefix accepts.
    void setDefaultBodyLimit(qint64 bytes) { m_defaultBodyLimit = bytes; }
    void setBodyLimit(const QString &pathPrefix, qint64 bytes);
    // Proxies whose X-Forwarded-For names a request's client (HttpRequest::remote); set
    // before listen().
    void setTrustedProxies(const TrustedProxies &proxies) { m_trustedProxies = proxies; }

    // `method` empty matches every method; the longest matching prefix wins. `bodyLimit` 0:
    // the default. Routes are fixed before listen().
    void route(const QByteArray &method, const QString &pathPrefix, Handler handler, qint64 bodyLimit = 0);
    void routeInWorkers(const QByteArray &method, const QString &pathPrefix, WorkerHandler handler, qint64 bodyLimit = 0);

    // Work each worker thread does once it has started and before the server listens, such as
    // opening its database connections: it calls `ready` (on that thread) when done, and
    // listen() waits for every worker's. Added before listen().
    using WorkerStart = std::function<void(std::function<void()> ready)>;
    void onWorkerStart(WorkerStart start) { m_workerStarts.push_back(std::move(start)); }

    // Answers the port listened on, 0 on failure.
    quint16 listen(const QHostAddress &address, quint16 port);
    QList<quint16> serverPorts() const;
    // Takes no more connections: the listening socket closes and so do the connections that
    // wait for a request; each request already taken is still answered, with "Connection:
    // close", and its connection closes after it. `done` runs on this thread once no
    // connection is left.
    void stop(std::function<void()> done);
    bool isStopping() const { return m_stopping.load(std::memory_order_relaxed); }

    bool hasPendingWebSocketConnections() const;
    // The websocket owns (as its child) the TCP socket it speaks over, so that a server closing
    // it can still reach the socket itself (LingeringClose).
    std::unique_ptr<QWebSocket> nextPendingWebSocketConnection();
    // The client of a websocket from nextPendingWebSocketConnection(): its peer, or behind a
    // trusted proxy whom the proxy forwarded for.
    static QHostAddress clientAddressOf(const QWebSocket &socket);

    static QFuture<HttpResponse> ready(HttpResponse response);
    static HttpResponse internalError();
    // Appends the answer's bytes to `out`: status line, headers (with CORS and Content-Length)
    // and body.
    static void serialize(QByteArray &out, const HttpResponse &response, bool headRequest, bool keepAlive);

    // The worker thread's index (0..workerCount-1) when called on one, else -1; and the object
    // that lives as long as that worker (a parent for what a route keeps per worker).
    static int currentWorker();
    static QObject *currentWorkerObject();

signals:
    void newWebSocketConnection();

private:
    friend class HttpConnection;
    friend class HttpWorker;
    struct Route {
        QByteArray method;
        QString prefix;
        Handler handler;
        WorkerHandler workerHandler;
        qint64 bodyLimit = 0;
    };
    const Route *match(const HttpRequest &request) const;
    qint64 bodyLimitFor(const HttpRequest &request) const;
    // From a worker thread: runs a main-thread route and hands the answer back.
    void dispatchToMain(const Route *route, HttpRequest request, HttpWorker *worker, quint64 connection, quint64 serial);
    bool acceptsWebSockets() const;
    // On the main thread: a socket whose websocket handshake the worker has read.
    void adoptWebSocket(qintptr descriptor, const QByteArray &handshake, const QHostAddress &client);
    void distribute(qintptr descriptor);
    // On this thread: a worker has no connection left since the stop.
    void workerStopped();

    std::vector<Route> m_routes;
    std::vector<WorkerStart> m_workerStarts;
    std::vector<HttpWorker *> m_workers;
    std::vector<QThread *> m_threads;
    int m_workerCount = 1;
    size_t m_next = 0;
    qint64 m_defaultBodyLimit = 1024 * 1024;
    QList<QPair<QString, qint64>> m_prefixBodyLimits;
    TrustedProxies m_trustedProxies;
    QTcpServer *m_tcp = nullptr;
    QWebSocketServer *m_webSockets = nullptr;
    QList<QPointer<QTcpSocket>> m_upgrading;   // handed to m_webSockets, not yet taken
    std::atomic<bool> m_stopping = false;
    int m_workersBusy = 0;                     // since the stop: workers with connections left
    std::function<void()> m_stopped;
};
