#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <chrono>
#include <optional>

class QNetworkReply;

// The client of the system's own REST service ("/api/v1"): businesses, members, account deletion.
// Success is 200 or 201 for post and only 200 for put and delete; an empty body answers an empty
// object; any other status fails with the body's "message" or "Request failed".
class ApiService {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    static constexpr std::chrono::milliseconds defaultTimeout{10000};

    // "Content-Type: application/json" and, while signed in, the bearer token read now.
    static Headers headers();
    static QString baseUrl();
    // One path segment with every reserved character escaped; ids put into paths go through
    // this, so an id can never reach another path ("../account/delete"); an empty id, "." and
    // ".." fail.
    static QString segment(const QString &value);

    static QCoro::Task<QJsonObject> post(QString path, std::optional<QJsonObject> body = std::nullopt,
                                         std::chrono::milliseconds timeout = defaultTimeout);
    static QCoro::Task<QJsonObject> put(QString path, QJsonObject body);
    static QCoro::Task<QJsonObject> delete_(QString path, QList<QPair<QString, QString>> query = {});

private:
    static QCoro::Task<QJsonObject> _send(QByteArray method, QString path, QList<QPair<QString, QString>> query,
                                          std::optional<QByteArray> body, std::chrono::milliseconds timeout,
                                          QList<int> successStatuses);
    static QJsonObject _decodeSuccess(const QByteArray &body);
    static QString _failureMessage(const QByteArray &body);
};
