#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QString>

// What the server needs of one HTTP request, copied out of Qt's request object so it can
// travel to worker threads.
struct HttpRequest {
    QByteArray method;                         // "GET", "POST", ...
    QString path;                              // decoded path, e.g. "/rest/v1/items"
    QString subPath;                           // what follows the matched route prefix
    QList<QPair<QString, QString>> query;      // decoded, in order, repeats kept
    QByteArray rawQuery;                       // as sent (REST filters read '+' as a space)
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased
    QByteArray body;
    QHostAddress remote;                       // the client: the peer, or whom a trusted proxy forwarded for

    QByteArray header(QByteArrayView lowerName) const;
    // Every line of a header that may repeat, in order.
    QList<QByteArray> headerValues(QByteArrayView lowerName) const;
    QString queryValue(const QString &name) const;
    bool hasQuery(const QString &name) const;
};

struct HttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static HttpResponse json(int status, const QJsonDocument &document);
    static HttpResponse json(int status, const QJsonObject &object);
    static HttpResponse rawJson(int status, const QByteArray &json);
    static HttpResponse empty(int status);
    HttpResponse &withHeader(const QByteArray &name, const QByteArray &value);
};
