#include "HttpServer.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaMethod>
#include <QPointer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <memory>

namespace {

const QList<QPair<QByteArray, QByteArray>> kCorsHeaders = {
    {"Access-Control-Allow-Origin", "*"},
    {"Access-Control-Expose-Headers", "Content-Range, Content-Location, X-Total-Count"},
};

} // namespace

HttpServer::HttpServer(QObject *parent) : QAbstractHttpServer(parent) {}

void HttpServer::route(const QByteArray &method, const QString &pathPrefix, Handler handler)
{
    m_routes.push_back({method, pathPrefix, std::move(handler)});
}

QFuture<HttpResponse> HttpServer::ready(HttpResponse response)
{
    return QtFuture::makeReadyFuture(std::move(response));
}

HttpRequest HttpServer::copyRequest(const QHttpServerRequest &request)
{
    HttpRequest copy;
    copy.method = QVariant::fromValue(request.method()).toString().toUpper().toLatin1();
    copy.path = request.url().path(QUrl::FullyDecoded);
    const QUrlQuery query(request.url());
    copy.rawQuery = request.url().query(QUrl::FullyEncoded).toUtf8();
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        copy.query.append({key, value});
    for (const auto &[name, value] : request.headers())
        copy.headers.append({name.toLower(), value});
    copy.body = request.body();
    copy.remote = request.remoteAddress();
    return copy;
}

const HttpServer::Route *HttpServer::match(const HttpRequest &request) const
{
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

void HttpServer::write(QHttpServerResponder &responder, const HttpResponse &response)
{
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.status));
    bool hasType = false;
    for (const auto &[name, value] : response.headers) {
        responder.writeHeader(name, value);
        hasType |= name.compare("content-type", Qt::CaseInsensitive) == 0;
    }
    for (const auto &[name, value] : kCorsHeaders)
        responder.writeHeader(name, value);
    if (!hasType && !response.body.isEmpty())
        responder.writeHeader("Content-Type", "application/octet-stream");
    responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
    responder.writeBody(response.body);
}

bool HttpServer::handleRequest(const QHttpServerRequest &qtRequest, QTcpSocket *socket)
{
    // A websocket request is answered by Qt's upgrade once a handler reports it handled (and
    // wrote nothing); the socket then goes to whoever listens to newWebSocketConnection, which
    // checks its path.
    if (qtRequest.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0 &&
        isSignalConnected(QMetaMethod::fromSignal(&QAbstractHttpServer::newWebSocketConnection)))
        return true;

    HttpRequest request = copyRequest(qtRequest);
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(qtRequest, socket));

    if (request.method == "OPTIONS") {
        HttpResponse preflight = HttpResponse::empty(204);
        preflight.withHeader("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS")
            .withHeader("Access-Control-Allow-Headers", qtRequest.value("access-control-request-headers").isEmpty()
                                                            ? QByteArray("*")
                                                            : qtRequest.value("access-control-request-headers"))
            .withHeader("Access-Control-Max-Age", "86400");
        write(*responder, preflight);
        return true;
    }

    const Route *route = match(request);
    if (!route) {
        write(*responder, HttpResponse::json(404, QJsonObject{{"message", "no route matches " + request.path}}));
        return true;
    }
    request.subPath = request.path.mid(route->prefix.size());
    QFuture<HttpResponse> future = route->handler(request);
    QPointer<QTcpSocket> alive(socket);
    future.then(this, [responder, alive](HttpResponse response) {
        if (alive)
            write(*responder, response);
    });
    return true;
}

void HttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    auto responder = makeResponder(request, socket);
    write(responder, HttpResponse::json(404, QJsonObject{{"message", "not found"}}));
}
