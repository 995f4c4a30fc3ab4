/*
 * Builds storage requests, sends them through the backend and turns each answer into JSON or a
 * thrown BackendError. Bucket and object names placed in an address are percent-encoded first. The
 * backend is not owned and must outlive this client.
 */
#include "StorageClient.h"

#include "BackendClient.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

BackendError failure(const HttpAnswer &answer)
{
    // Status 0 is handled as having no HTTP reply, so the network error text is used and the body
    // is not parsed.
    if (answer.status == 0)
        return BackendError(0, QString(), answer.networkError);
    return BackendError::fromReply(answer.status, answer.body);
}

} // namespace

QString StorageClient::encodeObjectPath(const QString &name)
{
    // Splitting first keeps the slashes, which encoding the whole name would turn into %2F: "a
    // b/c#1.png" becomes "a%20b/c%231.png".
    QStringList segments = name.split('/');
    for (QString &segment : segments)
        segment = QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return segments.join('/');
}

QCoro::Task<QJsonObject> StorageClient::upload(const QString &bucket, const QString &name, const QByteArray &bytes,
                                               const QString &contentType, bool upsert, const QString &cacheControl)
{
    HttpExchange exchange;
    exchange.method = "POST";
    exchange.url = m_backend->endpoint(QStringLiteral("/storage/v1/object/") + encodeObjectPath(bucket) + '/'
                                       + encodeObjectPath(name));
    // The default cacheControl "3600" is sent as "max-age=3600".
    exchange.headers = {{"Content-Type", contentType.toUtf8()},
                        {"x-upsert", upsert ? "true" : "false"},
                        {"cache-control", "max-age=" + cacheControl.toUtf8()}};
    exchange.body = bytes;
    // The reference parameters are read only before this suspension; the caller's objects may be
    // gone on resumption.
    const HttpAnswer answer = co_await m_backend->send(exchange);
    if (!answer.ok())
        throw failure(answer);
    // A successful reply that is not a JSON object yields an empty object, not an error.
    co_return QJsonDocument::fromJson(answer.body).object();
}

QCoro::Task<QJsonArray> StorageClient::remove(const QString &bucket, const QStringList &names)
{
    HttpExchange exchange;
    exchange.method = "DELETE";
    // Only the bucket goes in the address; the names travel unencoded in the JSON body, so one
    // request covers the whole list.
    exchange.url = m_backend->endpoint(QStringLiteral("/storage/v1/object/") + encodeObjectPath(bucket));
    exchange.headers = {{"Content-Type", "application/json"}};
    exchange.body = QJsonDocument(QJsonObject{{"prefixes", QJsonArray::fromStringList(names)}})
                        .toJson(QJsonDocument::Compact);
    const HttpAnswer answer = co_await m_backend->send(exchange);
    if (!answer.ok())
        throw failure(answer);
    co_return QJsonDocument::fromJson(answer.body).array();
}

QString StorageClient::publicUrl(const QString &bucket, const QString &name) const
{
    // FullyEncoded keeps the escapes; the default formatting would show %20 as a space again.
    return m_backend->endpoint(QStringLiteral("/storage/v1/object/public/") + encodeObjectPath(bucket) + '/'
                               + encodeObjectPath(name))
        .toString(QUrl::FullyEncoded);
}
