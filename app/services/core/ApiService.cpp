#include "ApiService.h"

#include "services/core/SignedInUser.h"
#include "utils/AppConfig.h"
#include "utils/AppException.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QJsonArray>
#include <QCoroNetworkReply>
#include <memory>

namespace {
QNetworkAccessManager &network()
{
    // One manager for the UI thread, owned by the application so it goes before Qt does.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}
} // namespace

ApiService::Headers ApiService::headers()
{
    Headers result{{"Content-Type", "application/json"}};
    const QString token = SignedInUser::accessToken();
    if (!token.isEmpty())
        result.append({"Authorization", "Bearer " + token.toUtf8()});
    return result;
}

QString ApiService::baseUrl()
{
    return AppConfig::apiBaseUrl();
}

QString ApiService::segment(const QString &value)
{
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String(".."))
        throw AppException(QStringLiteral("Invalid identifier in a request path"));
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QCoro::Task<QJsonObject> ApiService::post(QString path, std::optional<QJsonObject> body,
                                          std::chrono::milliseconds timeout)
{
    std::optional<QByteArray> bytes;
    if (body)
        bytes = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    // Locals, not braced temporaries: GCC 12 mishandles initializer lists inside co_await.
    const QList<int> success{200, 201};
    co_return co_await _send(QByteArray("POST"), path, QList<QPair<QString, QString>>(), bytes, timeout, success);
}

QCoro::Task<QJsonObject> ApiService::put(QString path, QJsonObject body)
{
    const QList<int> success{200};
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    co_return co_await _send(QByteArray("PUT"), path, QList<QPair<QString, QString>>(), bytes, defaultTimeout, success);
}

QCoro::Task<QJsonObject> ApiService::delete_(QString path, QList<QPair<QString, QString>> query)
{
    const QList<int> success{200};
    co_return co_await _send(QByteArray("DELETE"), path, query, std::nullopt, defaultTimeout, success);
}

QCoro::Task<QJsonObject> ApiService::_send(QByteArray method, QString path, QList<QPair<QString, QString>> query,
                                           std::optional<QByteArray> body, std::chrono::milliseconds timeout,
                                           QList<int> successStatuses)
{
    QUrl url(baseUrl() + path);
    if (!query.isEmpty()) {
        // Every reserved character of a name or value is escaped, so a value cannot add parameters.
        QStringList parts;
        for (const auto &[name, value] : query)
            parts.append(QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value)));
        url.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers())
        request.setRawHeader(name, value);
    request.setTransferTimeout(int(timeout.count()));

    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        network().sendCustomRequest(request, method, body.value_or(QByteArray())),
        [](QNetworkReply *r) { r->deleteLater(); });
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) // no answer: time-out or connection failure, passed on as the client says
        throw AppException(reply->errorString());

    const QByteArray bytes = reply->readAll();
    if (successStatuses.contains(status.toInt()))
        co_return _decodeSuccess(bytes);
    throw AppException(_failureMessage(bytes));
}

QJsonObject ApiService::_decodeSuccess(const QByteArray &body)
{
    if (body.isEmpty())
        return {};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw TypeError(QStringLiteral("The service answered text that is not JSON: ") + parseError.errorString());
    if (!document.isObject())
        throw TypeError(QStringLiteral("The service answered a JSON %1 where an object was expected")
                            .arg(document.isArray() ? QStringLiteral("array") : QStringLiteral("value")));
    return document.object();
}

QString ApiService::_failureMessage(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonValue message = document.object().value(QStringLiteral("message"));
        if (!message.isNull() && !message.isUndefined()) {
            if (message.isString())
                return message.toString();
            if (message.isDouble() || message.isBool())
                return message.toVariant().toString();
            const QJsonDocument nested = message.isArray() ? QJsonDocument(message.toArray())
                                                           : QJsonDocument(message.toObject());
            return QString::fromUtf8(nested.toJson(QJsonDocument::Compact));
        }
    }
    return QStringLiteral("Request failed");
}
