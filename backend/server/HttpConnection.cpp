#include "HttpConnection.h"

#include "HttpServer.h"

#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>

namespace {

// A connection that stalls halfway through a request, or idles between requests, is closed.
constexpr int kStalledRequestMs = 30'000;
constexpr int kIdleConnectionMs = 120'000;
// What a socket buffers unread while its request is being answered; beyond it, TCP pushes
// back on the client.
constexpr qint64 kSocketReadBuffer = 256 * 1024;

} // namespace

HttpWorker::HttpWorker(HttpServer &server, int index) : m_server(server), m_index(index) {}

void HttpWorker::adopt(qintptr descriptor)
{
    auto *socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setReadBufferSize(kSocketReadBuffer);
    const quint64 id = m_nextId++;
    m_connections.insert(id, new HttpConnection(*this, id, socket));
}

HttpConnection::HttpConnection(HttpWorker &worker, quint64 id, QTcpSocket *socket)
    : QObject(&worker), m_worker(worker), m_id(id), m_socket(socket)
{
    m_socket->setParent(this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_state != State::Reading)
            return;
        if (m_partial)
            refuse(408, "Request Timeout");
        else
            closeNow();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::readMore);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnection::closeNow);
    startRequest({});
    readMore();
}

void HttpConnection::startRequest(QByteArray leftover)
{
    HttpRequestReader::Limits limits;
    m_reader = std::make_unique<HttpRequestReader>(limits);
    HttpServer &server = m_worker.server();
    m_reader->bodyLimit = [&server](const HttpRequest &head) { return server.bodyLimitFor(head); };
    m_freshStart = leftover.isEmpty();
    m_partial = !leftover.isEmpty();
    m_continueSent = false;
    m_state = State::Reading;
    m_timer.start(m_partial ? kStalledRequestMs : kIdleConnectionMs);
    if (!leftover.isEmpty())
        m_reader->feed(leftover);
}

void HttpConnection::readMore()
{
    if (m_state != State::Reading)
        return; // the unread bytes wait in the socket until the answer is written
    if (m_socket->bytesAvailable() > 0) {
        // The head is read inside a transaction, so that a websocket upgrade can be given the
        // socket with its handshake still unread.
        if (!m_inTransaction && m_reader->state() == HttpRequestReader::State::Head) {
            m_socket->startTransaction();
            m_inTransaction = true;
        }
        m_reader->feed(m_socket->readAll());
        m_partial = true;
        m_timer.start(kStalledRequestMs);
    }
    process();
}

void HttpConnection::process()
{
    if (m_state != State::Reading)
        return;
    const HttpRequestReader::State state = m_reader->state();
    if (state == HttpRequestReader::State::Failed) {
        if (m_inTransaction) {
            m_socket->commitTransaction();
            m_inTransaction = false;
        }
        refuse(m_reader->failureStatus(), m_reader->failureMessage());
        return;
    }
    if (m_reader->headRead() && m_inTransaction) {
        const bool webSocket = m_reader->isWebSocketUpgrade() && m_freshStart && m_worker.server().acceptsWebSockets();
        if (webSocket && m_reader->isCompleteWebSocketHandshake()) {
            handOffWebSocket();
            return;
        }
        m_socket->commitTransaction();
        m_inTransaction = false;
        if (webSocket) {
            // The websocket server would close such a handshake without a word.
            refuse(400, "Bad Request: incomplete websocket handshake");
            return;
        }
    }
    if (state == HttpRequestReader::State::Body && m_reader->expectsContinue() && !m_continueSent) {
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        m_continueSent = true;
    }
    if (state != HttpRequestReader::State::Complete)
        return;
    m_timer.stop();
    m_keepAlive = m_reader->keepAlive();
    HttpRequest request = m_reader->takeRequest();
    request.remote = m_socket->peerAddress();
    dispatch(std::move(request));
}

void HttpConnection::dispatch(HttpRequest request)
{
    m_state = State::Waiting;
    const quint64 serial = ++m_serial;
    m_headRequest = request.method == "HEAD";
    HttpServer &server = m_worker.server();

    if (request.method == "OPTIONS") {
        HttpResponse preflight = HttpResponse::empty(204);
        const QByteArray asked = request.header("access-control-request-headers");
        preflight.withHeader("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS")
            .withHeader("Access-Control-Allow-Headers", asked.isEmpty() ? QByteArray("*") : asked)
            .withHeader("Access-Control-Max-Age", "86400");
        respond(serial, preflight);
        return;
    }
    const HttpServer::Route *route = server.match(request);
    if (!route) {
        respond(serial, HttpResponse::json(404, QJsonObject{{"message", "no route matches " + request.path.left(200)}}));
        return;
    }
    request.subPath = request.path.mid(route->prefix.size());
    if (route->workerHandler) {
        QPointer<HttpConnection> self(this);
        try {
            route->workerHandler(request, [self, serial](const HttpResponse &response) {
                if (self)
                    self->respond(serial, response);
            });
        } catch (const std::exception &error) {
            qWarning() << "request failed:" << error.what();
            respond(serial, HttpServer::internalError());
        }
        return;
    }
    server.dispatchToMain(route, std::move(request), &m_worker, m_id, serial);
}

void HttpConnection::respond(quint64 serial, const HttpResponse &response)
{
    if (serial != m_serial || m_state != State::Waiting)
        return;
    m_socket->write(HttpServer::serialize(response, m_headRequest, m_keepAlive));
    m_socket->flush(); // now, not on the loop's next turn
    if (!m_keepAlive) {
        m_state = State::Closing;
        m_socket->disconnectFromHost();
        return;
    }
    // A next request that is already here is read on a fresh turn of the loop, so a client
    // that pipelines many requests never deepens this call stack; otherwise its bytes will
    // announce themselves.
    startRequest(m_reader->takeRest());
    if (m_partial || m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::readMore, Qt::QueuedConnection);
}

void HttpConnection::refuse(int status, const QByteArray &message)
{
    m_state = State::Waiting;
    m_keepAlive = false;
    m_headRequest = false;
    const quint64 serial = ++m_serial;
    respond(serial, HttpResponse::json(status, QJsonObject{{"message", QString::fromUtf8(message)}}));
}

void HttpConnection::handOffWebSocket()
{
    // The handshake goes back into the socket's buffer, and the socket to the main thread,
    // where the websocket server reads it.
    m_socket->rollbackTransaction();
    m_inTransaction = false;
    m_timer.stop();
    m_state = State::Closing;
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->setParent(nullptr);
    HttpServer *server = &m_worker.server();
    // Moved only once the socket's own readyRead has returned: a socket moved from inside it
    // would have its read notifier switched back on from this thread, where it no longer lives.
    QMetaObject::invokeMethod(&m_worker, [socket, server] {
        socket->moveToThread(server->thread());
        QMetaObject::invokeMethod(server, [server, socket] { server->adoptWebSocket(socket); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
    m_worker.forget(m_id);
    deleteLater();
}

void HttpConnection::closeNow()
{
    if (!m_socket)
        return;
    m_timer.stop();
    m_state = State::Closing;
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    m_worker.forget(m_id);
    deleteLater();
}
