#include "HttpConnection.h"

#include "HttpServer.h"

#include <QJsonObject>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connection that stalls halfway through a request, or idles between requests, is closed.
constexpr int kStalledRequestMs = 30'000;
constexpr int kIdleConnectionMs = 120'000;
// What one read takes from the socket at most.
constexpr qsizetype kReadChunk = 16 * 1024;
// What is read ahead of the next request while one is being answered; beyond it, reading
// pauses and TCP pushes back on the client.
constexpr qsizetype kReadAhead = 256 * 1024;
// After a last answer, how long what the client still sends is read and dropped, so that
// closing with unread bytes does not reset the connection before the client reads the answer.
constexpr int kLingerMs = 2'000;

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

} // namespace

HttpWorker::HttpWorker(HttpServer &server, int index) : m_server(server), m_index(index) {}

void HttpWorker::adopt(qintptr descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    const int flags = ::fcntl(int(descriptor), F_GETFL);
    if (flags < 0 || ::fcntl(int(descriptor), F_SETFL, flags | O_NONBLOCK) < 0
        || ::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&address), &length) < 0) {
        ::close(int(descriptor));
        return;
    }
    const int noDelay = 1;
    ::setsockopt(int(descriptor), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
    const quint64 id = m_nextId++;
    auto *connection = new HttpConnection(*this, id, descriptor, QHostAddress(reinterpret_cast<sockaddr *>(&address)));
    m_connections.insert(id, connection);
    if (m_stopping)
        connection->stop();
}

void HttpWorker::forget(quint64 id)
{
    m_connections.remove(id);
    reportStoppedOnceEmpty();
}

void HttpWorker::stop()
{
    m_stopping = true;
    // stop() may close a connection, which forgets it.
    const QList<HttpConnection *> connections = m_connections.values();
    for (HttpConnection *connection : connections)
        connection->stop();
    reportStoppedOnceEmpty();
}

void HttpWorker::reportStoppedOnceEmpty()
{
    if (!m_stopping || m_reportedStopped || !m_connections.isEmpty())
        return;
    m_reportedStopped = true;
    HttpServer *server = &m_server;
    QMetaObject::invokeMethod(server, [server] { server->workerStopped(); }, Qt::QueuedConnection);
}

HttpConnection::HttpConnection(HttpWorker &worker, quint64 id, qintptr descriptor, const QHostAddress &peer)
    : QObject(&worker), m_worker(worker), m_id(id), m_descriptor(descriptor), m_peer(peer),
      m_readNotifier(descriptor, QSocketNotifier::Read), m_writeNotifier(descriptor, QSocketNotifier::Write),
      m_reader(HttpRequestReader::Limits{})
{
    HttpServer &server = worker.server();
    m_reader.bodyLimit = [&server](const HttpRequest &head) { return server.bodyLimitFor(head); };
    m_received.resize(kReadChunk);
    m_writeNotifier.setEnabled(false);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_state == State::Closing)
            return closeNow();
        if (m_state != State::Reading)
            return;
        if (m_partial)
            refuse(408, "Request Timeout");
        else
            closeNow();
    });
    connect(&m_readNotifier, &QSocketNotifier::activated, this, &HttpConnection::readable);
    connect(&m_writeNotifier, &QSocketNotifier::activated, this, &HttpConnection::writable);
    m_freshStart = true;
    m_partial = false;
    m_timer.start(kIdleConnectionMs);
}

HttpConnection::~HttpConnection()
{
    m_readNotifier.setEnabled(false);
    m_writeNotifier.setEnabled(false);
    if (m_descriptor >= 0)
        ::close(int(m_descriptor));
}

void HttpConnection::startRequest()
{
    m_reader.startNext();
    m_partial = !m_reader.unread().isEmpty();
    m_freshStart = !m_partial;
    m_continueSent = false;
    m_state = State::Reading;
    m_timer.start(m_partial ? kStalledRequestMs : kIdleConnectionMs);
    if (!m_readNotifier.isEnabled())
        m_readNotifier.setEnabled(true);
}

void HttpConnection::readable()
{
    const ssize_t got = ::recv(int(m_descriptor), m_received.data(), size_t(m_received.size()), 0);
    if (got == 0 || (got < 0 && !wouldBlock(errno))) {
        closeNow(); // the client has gone, or the connection broke
        return;
    }
    if (got < 0 || m_state == State::Closing)
        return;
    const QByteArrayView bytes(m_received.constData(), got);
    if (m_state == State::Waiting) {
        // The next request, early: kept until this answer is written, within a bound.
        m_reader.feed(bytes);
        if (m_reader.unread().size() >= kReadAhead)
            m_readNotifier.setEnabled(false);
        return;
    }
    m_reader.feed(bytes);
    m_partial = true;
    // Most requests arrive whole in one read: the stall timer is armed only for one that has not.
    const quint64 before = m_serial;
    process();
    if (m_serial == before && m_state == State::Reading)
        m_timer.start(kStalledRequestMs);
}

void HttpConnection::process()
{
    if (m_state != State::Reading)
        return;
    const HttpRequestReader::State state = m_reader.state();
    if (state == HttpRequestReader::State::Failed) {
        refuse(m_reader.failureStatus(), m_reader.failureMessage());
        return;
    }
    if (state == HttpRequestReader::State::Head)
        return;
    if (m_reader.isWebSocketUpgrade() && m_freshStart && m_worker.server().acceptsWebSockets()) {
        if (m_reader.isCompleteWebSocketHandshake()) {
            handOffWebSocket();
            return;
        }
        // The websocket server would close such a handshake without a word.
        refuse(400, "Bad Request: incomplete websocket handshake");
        return;
    }
    if (state == HttpRequestReader::State::Body && m_reader.expectsContinue() && !m_continueSent) {
        send("HTTP/1.1 100 Continue\r\n\r\n");
        m_continueSent = true;
    }
    if (state != HttpRequestReader::State::Complete)
        return;
    // The timer may run on while the request is answered: it acts only on a connection that reads.
    m_keepAlive = m_reader.keepAlive();
    HttpRequest request = m_reader.takeRequest();
    request.remote = clientOf(request);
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
        HttpServer::ClientGone onClientGone;
        try {
            route->workerHandler(request, [self, serial](const HttpResponse &response) {
                if (self)
                    self->respond(serial, response);
            }, onClientGone);
        } catch (const std::exception &error) {
            qWarning() << "request failed:" << error.what();
            respond(serial, HttpServer::internalError());
        }
        // Kept only while the request is still unanswered.
        if (serial == m_serial && m_state == State::Waiting)
            m_onClientGone = std::move(onClientGone);
        return;
    }
    server.dispatchToMain(route, std::move(request), &m_worker, m_id, serial);
}

void HttpConnection::respond(quint64 serial, const HttpResponse &response)
{
    if (serial != m_serial || m_state != State::Waiting)
        return;
    m_onClientGone = nullptr;
    if (m_worker.server().isStopping())
        m_keepAlive = false;
    m_answer.truncate(0);
    HttpServer::serialize(m_answer, response, m_headRequest, m_keepAlive);
    send(m_answer);
    if (m_state == State::Closing)
        return; // the client has gone
    if (!m_keepAlive) {
        // A reading timer still running would close the connection halfway through the last
        // answer; the linger timer starts once it is written.
        m_timer.stop();
        m_state = State::Closing;
        if (m_unsent.isEmpty())
            finishWriting();
        return;
    }
    // A next request that is already here is read on a fresh turn of the loop, so a client
    // that pipelines many requests never deepens this call stack; otherwise its bytes will
    // announce themselves.
    startRequest();
    if (m_partial)
        QMetaObject::invokeMethod(this, [this] {
            m_reader.feed({});
            process();
        }, Qt::QueuedConnection);
}

void HttpConnection::stop()
{
    if (m_state != State::Reading || m_partial)
        return;
    // A request the client has already sent is read and answered; a connection with nothing
    // sent on it closes.
    readable();
    if (m_state == State::Reading && !m_partial)
        closeNow();
}

void HttpConnection::send(QByteArrayView bytes)
{
    if (m_descriptor < 0 || bytes.isEmpty())
        return;
    if (!m_unsent.isEmpty()) {
        m_unsent += bytes;
        return;
    }
    const ssize_t sent = ::send(int(m_descriptor), bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
    if (sent == bytes.size())
        return;
    if (sent < 0 && !wouldBlock(errno)) {
        m_state = State::Closing; // the client is gone; the connection closes once this returns
        QMetaObject::invokeMethod(this, &HttpConnection::closeNow, Qt::QueuedConnection);
        return;
    }
    m_unsent = bytes.sliced(qMax<ssize_t>(sent, 0)).toByteArray();
    m_writeNotifier.setEnabled(true);
}

void HttpConnection::writable()
{
    const ssize_t sent = ::send(int(m_descriptor), m_unsent.constData(), size_t(m_unsent.size()), MSG_NOSIGNAL);
    if (sent < 0) {
        if (!wouldBlock(errno))
            closeNow();
        return;
    }
    m_unsent.remove(0, sent);
    if (!m_unsent.isEmpty())
        return;
    m_writeNotifier.setEnabled(false);
    if (m_state == State::Closing)
        finishWriting();
}

void HttpConnection::finishWriting()
{
    if (m_descriptor < 0)
        return;
    ::shutdown(int(m_descriptor), SHUT_WR);
    if (!m_readNotifier.isEnabled())
        m_readNotifier.setEnabled(true);
    m_timer.start(kLingerMs);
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
    // The socket goes to the main thread with the handshake as read, where the websocket
    // server reads it; this side lets go of it first.
    m_timer.stop();
    m_state = State::Closing;
    m_readNotifier.setEnabled(false);
    m_writeNotifier.setEnabled(false);
    const qintptr descriptor = std::exchange(m_descriptor, -1);
    QByteArray handshake = m_reader.rawHead() + m_reader.unread();
    HttpServer *server = &m_worker.server();
    QMetaObject::invokeMethod(server, [server, descriptor, handshake = std::move(handshake),
                                       client = clientOf(m_reader.request())] {
        server->adoptWebSocket(descriptor, handshake, client);
    }, Qt::QueuedConnection);
    m_worker.forget(m_id);
    deleteLater();
}

QHostAddress HttpConnection::clientOf(const HttpRequest &request) const
{
    const TrustedProxies &proxies = m_worker.server().m_trustedProxies;
    return proxies.isEmpty() ? m_peer : proxies.clientOf(m_peer, request.headerValues("x-forwarded-for"));
}

void HttpConnection::closeNow()
{
    if (m_descriptor < 0)
        return;
    m_timer.stop();
    m_state = State::Closing;
    m_readNotifier.setEnabled(false);
    m_writeNotifier.setEnabled(false);
    ::close(int(std::exchange(m_descriptor, -1)));
    m_worker.forget(m_id);
    // The answer can no longer be given: the work for it stops.
    if (HttpServer::ClientGone gone = std::exchange(m_onClientGone, nullptr))
        gone();
    deleteLater();
}
