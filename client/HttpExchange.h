#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

// One HTTP request to the backend and its answer, as the client's services exchange them.
struct HttpExchange {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

struct HttpAnswer {
    int status = 0;                  // 0 when no answer arrived
    QString networkError;            // set when status is 0
    QList<QPair<QByteArray, QByteArray>> headers;   // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray &lowerName) const;
    bool ok() const { return status >= 200 && status < 300; }
};
