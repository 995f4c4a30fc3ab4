#pragma once

#include "HttpTypes.h"

#include <QAbstractHttpServer>
#include <QFuture>
#include <functional>
#include <vector>

// The HTTP front of zentu-backend: routes by method and path prefix to handlers that answer
// a future response, so database work runs off the event loop; the answer is written when it
// is ready, and dropped if the client went away meanwhile.
class HttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<QFuture<HttpResponse>(const HttpRequest &)>;

    explicit HttpServer(QObject *parent = nullptr);

    // `method` empty matches every method; the longest matching prefix wins.
    void route(const QByteArray &method, const QString &pathPrefix, Handler handler);

    static QFuture<HttpResponse> ready(HttpResponse response);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Route {
        QByteArray method;
        QString prefix;
        Handler handler;
    };
    static HttpRequest copyRequest(const QHttpServerRequest &request);
    static void write(QHttpServerResponder &responder, const HttpResponse &response);
    const Route *match(const HttpRequest &request) const;

    std::vector<Route> m_routes;
};
