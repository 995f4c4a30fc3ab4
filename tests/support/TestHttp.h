#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QString>

// A blocking HTTP client for tests: one request, its status, headers and body.
struct TestReply {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
};

class TestHttp {
public:
    // Requests carry the publishable key; `bearer` adds the Authorization header.
    explicit TestHttp(QByteArray bearer = {});

    TestHttp &header(const QByteArray &name, const QByteArray &value);
    TestReply request(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body = {});
    TestReply get(const QString &pathAndQuery) { return request("GET", pathAndQuery); }
    TestReply post(const QString &pathAndQuery, const QByteArray &body) { return request("POST", pathAndQuery, body); }

private:
    QByteArray m_bearer;
    QList<QPair<QByteArray, QByteArray>> m_headers;
};
