#pragma once

#include <QAbstractHttpServer>
#include <QHttpServerResponder>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <functional>
#include <memory>
#include <optional>

// A stand-in backend whose answers a test writes: each path gets a handler; a handler that
// answers nothing holds the request until the test releases it. It signs the user into a
// business "b-1" through "get_app_context".
class FakePartyBackend : public QAbstractHttpServer {
public:
    struct Request {
        QString path;
        QString query;
        QJsonObject body;
    };
    struct Reply {
        int status = 200;
        QJsonValue body;
    };
    using Handler = std::function<std::optional<Reply>(const Request &)>;

    static inline const QString businessId = QStringLiteral("b-1");
    static inline const QString userId = QStringLiteral("11111111-1111-1111-1111-111111111111");

    FakePartyBackend();
    ~FakePartyBackend() override;
    QString url() const;

    // Handlers by path, e.g. "/rest/v1/rpc/search_customers_paginated".
    void on(const QString &path, Handler handler) { m_handlers.insert(path, std::move(handler)); }
    QList<Request> received(const QString &path) const;
    int heldCount() const { return int(m_held.size()); }
    // Answers the oldest held request.
    void releaseOldest(const Reply &reply);
    // Answers the newest held request.
    void releaseNewest(const Reply &reply);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    static void answer(QHttpServerResponder &responder, const Reply &reply);

    quint16 m_port = 0;
    QMap<QString, Handler> m_handlers;
    QList<Request> m_received;
    std::vector<std::unique_ptr<QHttpServerResponder>> m_held;
};

// A party row as the backend sends it.
QJsonObject partyRow(qint64 id, const QString &name, bool archived = false);
// A search reply: rows `from`..`to` (1-based, inclusive) named "<prefix> NNN", and the total.
QJsonObject searchPage(const QString &prefix, int from, int to, qint64 total);
