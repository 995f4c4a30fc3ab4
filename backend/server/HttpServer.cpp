/*
 * Accepts TCP connections and deals them out in turn to workers, each living on its own QThread.
 * Requests are matched against m_routes; dispatchToMain posts a request to this object's thread,
 * runs the handler there and posts the answer back to the worker. Websocket clients reach
 * adoptWebSocket as raw descriptors and go on through a QWebSocketServer, while serialize turns
 * responses into bytes. Worker count and start work must be set before listen, which builds the
 * threads from them.
 */
#include "HttpServer.h"

#include "HttpConnection.h"

#include <QJsonObject>
#include <QMetaMethod>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>
#include <charconv>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {

// Set on a socket handed to the websocket server: the client as the worker worked it out.
constexpr char kClientAddressProperty[] = "zentuClientAddress";

const QList<QPair<QByteArray, QByteArray>> kCorsHeaders = {
    {"Access-Control-Allow-Origin", "*"},
    {"Access-Control-Expose-Headers", "Content-Range, Content-Location, X-Total-Count"},
};

// listen sets both on each worker thread as it starts; other threads keep -1 and nullptr, which
// tells them apart from workers.
thread_local int t_workerIndex = -1;
thread_local QObject *t_workerObject = nullptr;

const char *reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
    }
}

// Hands each accepted connection to the server, which gives it to a worker.
class Acceptor : public QTcpServer {
public:
    explicit Acceptor(std::function<void(qintptr)> take, QObject *parent) : QTcpServer(parent), m_take(std::move(take)) {}

protected:
    // Overriding this keeps QTcpServer from creating a QTcpSocket on the accepting thread. The
    // bare descriptor is passed on, and with it the duty to close it.
    void incomingConnection(qintptr descriptor) override { m_take(descriptor); }

private:
    std::function<void(qintptr)> m_take;
};

} // namespace

HttpResponse HttpServer::internalError()
{
    return HttpResponse::json(500, QJsonObject{{"message", "Internal server error"}});
}

HttpServer::HttpServer(QObject *parent) : QObject(parent)
{
    m_webSockets = new QWebSocketServer(QStringLiteral("zentu-backend"), QWebSocketServer::NonSecureMode, this);
    connect(m_webSockets, &QWebSocketServer::newConnection, this, &HttpServer::newWebSocketConnection);
}

HttpServer::~HttpServer()
{
    // Closing first means no further descriptor is posted to a worker. quit() only asks an event
    // loop to end, so wait() is needed: the workers hold a reference to this server.
    if (m_tcp)
        m_tcp->close();
    for (QThread *thread : m_threads) {
        thread->quit();
        thread->wait();
    }
}

void HttpServer::setWorkerCount(int count)
{
    // distribute takes a remainder by the number of workers, so 0 or less becomes 1.
    m_workerCount = qMax(1, count);
}

int HttpServer::workerCount() const
{
    return m_workerCount;
}

int HttpServer::currentWorker()
{
    return t_workerIndex;
}

QObject *HttpServer::currentWorkerObject()
{
    return t_workerObject;
}

void HttpServer::route(const QByteArray &method, const QString &pathPrefix, Handler handler, qint64 bodyLimit)
{
    m_routes.push_back({method, pathPrefix, std::move(handler), {}, bodyLimit});
}

void HttpServer::routeInWorkers(const QByteArray &method, const QString &pathPrefix, WorkerHandler handler, qint64 bodyLimit)
{
    m_routes.push_back({method, pathPrefix, {}, std::move(handler), bodyLimit});
}

QFuture<HttpResponse> HttpServer::ready(HttpResponse response)
{
    return QtFuture::makeReadyFuture(std::move(response));
}

quint16 HttpServer::listen(const QHostAddress &address, quint16 port)
{
    for (int i = 0; i < m_workerCount; ++i) {
        auto *thread = new QThread(this);
        thread->setObjectName(QStringLiteral("http-%1").arg(i));
        auto *worker = new HttpWorker(*this, i);
        worker->moveToThread(thread);
        // started is emitted on the new thread, where the worker already lives, so the lambda sets
        // that thread's own copies. It runs before the event loop does, hence before the queued
        // start work below.
        connect(thread, &QThread::started, worker, [i, worker] {
            t_workerIndex = i;
            t_workerObject = worker;
        });
        connect(thread, &QThread::finished, worker, &QObject::deleteLater);
        thread->start();
        m_threads.push_back(thread);
        m_workers.push_back(worker);
    }
    // Every worker's start work runs at once, on its own thread; no client is taken before all is done.
    QSemaphore started;
    // Each worker releases one permit per start function: 4 workers with 2 starts make acquire
    // wait for 8, and with no starts it returns at once. The captured references stay valid
    // because listen blocks until then. The once_flag keeps a repeated done call from adding
    // permits. A start that never calls done, or that waits for this thread's event loop, would
    // block listen for good.
    for (HttpWorker *worker : m_workers)
        for (const WorkerStart &start : m_workerStarts)
            QMetaObject::invokeMethod(worker, [&started, &start] {
                start([&started, once = std::make_shared<std::once_flag>()] {
                    std::call_once(*once, [&started] { started.release(); });
                });
            }, Qt::QueuedConnection);
    started.acquire(int(m_workers.size() * m_workerStarts.size()));
    m_tcp = new Acceptor([this](qintptr descriptor) { distribute(descriptor); }, this);
    if (!m_tcp->listen(address, port))
        return 0;
    return m_tcp->serverPort();
}

QList<quint16> HttpServer::serverPorts() const
{
    if (!m_tcp || !m_tcp->isListening())
        return {};
    return {m_tcp->serverPort()};
}

void HttpServer::stop(std::function<void()> done)
{
    if (m_stopping.exchange(true))
        return;
    if (m_tcp)
        m_tcp->close();
    m_stopped = std::move(done);
    m_workersBusy = int(m_workers.size());
    // With no workers nobody would report back, so one report is queued. It takes the count from 0
    // to -1, which passes the test in workerStopped, and done still runs.
    if (m_workersBusy == 0)
        QMetaObject::invokeMethod(this, &HttpServer::workerStopped, Qt::QueuedConnection);
    for (HttpWorker *worker : m_workers)
        QMetaObject::invokeMethod(worker, [worker] { worker->stop(); }, Qt::QueuedConnection);
}

void HttpServer::workerStopped()
{
    if (--m_workersBusy > 0 || !m_stopped)
        return;
    // m_stopped is emptied before the callback runs, so a further report cannot run it again.
    std::exchange(m_stopped, nullptr)();
}

void HttpServer::distribute(qintptr descriptor)
{
    // With 3 workers the indexes go 0, 1, 2, 0. The call is queued so that adopt runs on the
    // worker's own thread.
    HttpWorker *worker = m_workers.at(m_next++ % m_workers.size());
    QMetaObject::invokeMethod(worker, [worker, descriptor] { worker->adopt(descriptor); }, Qt::QueuedConnection);
}

const HttpServer::Route *HttpServer::match(const HttpRequest &request) const
{
    // The longest matching prefix wins, and on equal length the route added first. With "/" and
    // "/api" registered, "/api/x" goes to the second; prefixes are plain text, so "/apix" does
    // too. An empty method matches every method. The result may be nullptr; otherwise it points
    // into m_routes, whose entries must stay put while requests are under way.
    const Route *best = nullptr;
    for (const Route &route : m_routes) {
        if (!route.method.isEmpty() && route.method != request.method)
            continue;
        if (!request.path.startsWith(route.prefix))
            continue;
        if (!best || route.prefix.size() > best->prefix.size())
            best = &route;
    }
    return best;
}

void HttpServer::setBodyLimit(const QString &pathPrefix, qint64 bytes)
{
    m_prefixBodyLimits.append({pathPrefix, bytes});
}

qint64 HttpServer::bodyLimitFor(const HttpRequest &request) const
{
    const Route *route = match(request);
    if (route && route->bodyLimit > 0)
        return route->bodyLimit;
    // Unlike in match, the first fitting entry is used and not the longest, so a narrower prefix
    // has to be set before a wider one.
    for (const auto &[prefix, bytes] : m_prefixBodyLimits)
        if (request.path.startsWith(prefix))
            return bytes;
    return m_defaultBodyLimit;
}

void HttpServer::dispatchToMain(const Route *route, HttpRequest request, HttpWorker *worker, quint64 connection, quint64 serial)
{
    // The connection travels as a number and not as a pointer, because it may be gone when the
    // answer is ready. The worker looks it up on its own thread and drops the answer if it finds
    // none.
    QMetaObject::invokeMethod(this, [this, route, request = std::move(request), worker, connection, serial] {
        auto deliver = [worker, connection, serial](const HttpResponse &response) {
            QMetaObject::invokeMethod(worker, [worker, connection, serial, response] {
                if (HttpConnection *target = worker->connection(connection))
                    target->respond(serial, response);
            }, Qt::QueuedConnection);
        };
        QFuture<HttpResponse> answer;
        // Catches handlers that throw before they return a future; a future that fails later goes
        // to onFailed. Both answer with the same 500.
        try {
            answer = route->handler(request);
        } catch (const std::exception &error) {
            qWarning() << "request failed:" << error.what();
            deliver(internalError());
            return;
        }
        answer.then(this, deliver).onFailed(this, [deliver] { deliver(internalError()); });
    }, Qt::QueuedConnection);
}

bool HttpServer::acceptsWebSockets() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&HttpServer::newWebSocketConnection));
}

void HttpServer::adoptWebSocket(qintptr descriptor, const QByteArray &handshake, const QHostAddress &client)
{
    auto *socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        // The socket did not take the descriptor over, so it is closed separately here.
        delete socket;
        ::close(int(descriptor));
        return;
    }
    socket->setProperty(kClientAddressProperty, QVariant::fromValue(client));
    // The handshake goes back in front of what the socket reads, as if it had just arrived.
    for (qsizetype i = handshake.size() - 1; i >= 0; --i)
        socket->ungetChar(handshake.at(i));
    m_upgrading.removeIf([](const QPointer<QTcpSocket> &waiting) {
        return !waiting || waiting->state() != QAbstractSocket::ConnectedState;
    });
    m_upgrading.append(socket);
    m_webSockets->handleConnection(socket);
}

bool HttpServer::hasPendingWebSocketConnections() const
{
    return m_webSockets->hasPendingConnections();
}

std::unique_ptr<QWebSocket> HttpServer::nextPendingWebSocketConnection()
{
    std::unique_ptr<QWebSocket> webSocket(m_webSockets->nextPendingConnection());
    if (!webSocket)
        return webSocket;
    // The websocket is paired with its TCP socket by peer address, peer port and local port, to
    // reach the client address stored there. As a child, the TCP socket is then deleted together
    // with the websocket.
    for (qsizetype i = 0; i < m_upgrading.size(); ++i) {
        QTcpSocket *tcp = m_upgrading.at(i);
        if (tcp && tcp->peerPort() == webSocket->peerPort() && tcp->peerAddress() == webSocket->peerAddress() &&
            tcp->localPort() == webSocket->localPort()) {
            tcp->setParent(webSocket.get());
            webSocket->setProperty(kClientAddressProperty, tcp->property(kClientAddressProperty));
            m_upgrading.removeAt(i);
            break;
        }
    }
    return webSocket;
}

QHostAddress HttpServer::clientAddressOf(const QWebSocket &socket)
{
    const QVariant client = socket.property(kClientAddressProperty);
    // Without a stored address, as when no pair was found, the TCP peer is used.
    return client.isValid() ? client.value<QHostAddress>() : socket.peerAddress();
}

// Appends to out and leaves what it already holds. The first pass adds up sizes and the second
// copies without a bounds check, so whatever is written in the second must be counted in the
// first.
void HttpServer::serialize(QByteArray &out, const HttpResponse &response, bool headRequest, bool keepAlive)
{
    // Every answer passes here: its bytes are measured first and written into one reservation.
    const auto skipped = [](const QByteArray &name) {
        return name.compare("content-length", Qt::CaseInsensitive) == 0 || name.compare("connection", Qt::CaseInsensitive) == 0;
    };
    char status[16];
    const QByteArrayView statusText(status, std::to_chars(status, status + sizeof status, response.status).ptr - status);
    const QByteArrayView reason(reasonPhrase(response.status));
    char length[24];
    // 1xx and 204 answers carry no length. A HEAD answer does: the size of the body it leaves out.
    const bool sayLength = response.status != 204 && response.status >= 200;
    const QByteArrayView lengthText(length, std::to_chars(length, length + sizeof length, response.body.size()).ptr - length);
    const bool sendBody = !headRequest && response.status != 204;
    bool hasType = false;
    // The fixed text (status line words, separators, the length and connection lines) is under 64.
    qsizetype size = 64 + statusText.size() + reason.size() + lengthText.size() + (sendBody ? response.body.size() : 0);
    for (const auto &[name, value] : response.headers) {
        if (skipped(name))
            continue;
        // The 4 stands for ": " and CR LF: "Allow" with "GET" takes 5 + 3 + 4 = 12.
        size += name.size() + value.size() + 4;
        hasType |= name.compare("content-type", Qt::CaseInsensitive) == 0;
    }
    for (const auto &[name, value] : kCorsHeaders)
        size += name.size() + value.size() + 4;
    const QByteArrayView defaultType = "Content-Type: application/octet-stream\r\n";
    const bool sayType = !hasType && !response.body.isEmpty();
    size += sayType ? defaultType.size() : 0;

    const qsizetype start = out.size();
    out.resize(start + size);
    char *at = out.data() + start;
    const auto add = [&at](QByteArrayView text) {
        if (text.isEmpty())
            return;
        memcpy(at, text.data(), size_t(text.size()));
        at += text.size();
    };
    const auto addHeader = [&add](QByteArrayView name, QByteArrayView value) {
        add(name);
        add(": ");
        add(value);
        add("\r\n");
    };
    add("HTTP/1.1 ");
    add(statusText);
    add(" ");
    add(reason);
    add("\r\n");
    for (const auto &[name, value] : response.headers)
        if (!skipped(name))
            addHeader(name, value);
    for (const auto &[name, value] : kCorsHeaders)
        addHeader(name, value);
    if (sayType)
        add(defaultType);
    if (sayLength)
        addHeader("Content-Length", lengthText);
    add(keepAlive ? QByteArrayView("Connection: keep-alive\r\n") : QByteArrayView("Connection: close\r\n"));
    add("\r\n");
    if (sendBody)
        add(response.body);
    // size is an upper bound, since the 64 exceeds the fixed text, so the unused tail is cut off.
    out.truncate(at - out.constData());
}
