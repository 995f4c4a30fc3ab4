/*
 * Makes Qt's asynchronous network client blocking: each request gets its own manager and runs a
 * local event loop until the reply finishes or 30 seconds pass. Headers and bearer set on a
 * TestHttp stay for its later requests, while connections are not shared between them.
 */
#include "TestHttp.h"

#include "TestBackend.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <memory>

namespace {

QCoreApplication *ensureApp()
{
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps references to argc and argv, so they are static and outlive this
        // call.
        static int argc = 1;
        static char name[] = "zentu-tests";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    return QCoreApplication::instance();
}

} // namespace

QByteArray TestReply::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

TestHttp::TestHttp(QByteArray bearer) : m_bearer(std::move(bearer)) {}

TestHttp &TestHttp::header(const QByteArray &name, const QByteArray &value)
{
    m_headers.append({name, value});
    return *this;
}

TestReply TestHttp::request(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body)
{
    ensureApp();
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(TestBackend::url() + pathAndQuery, QUrl::StrictMode));
    // Strict parsing refuses text such as a raw space in the path; the second, tolerant parse
    // percent-encodes it instead.
    if (!request.url().isValid())
        request.setUrl(QUrl(TestBackend::url() + pathAndQuery));
    bool hasKey = false;
    for (const auto &[name, value] : m_headers) {
        request.setRawHeader(name, value);
        hasKey |= name.compare("apikey", Qt::CaseInsensitive) == 0;
    }
    // A caller's own apikey header, whatever its case or value, keeps the default key out.
    if (!hasKey)
        request.setRawHeader("apikey", TestBackend::publishableKey());
    if (!m_bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + m_bearer);
    if (!body.isEmpty() && request.header(QNetworkRequest::ContentTypeHeader).isNull())
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");

    // The reply reads the body from this buffer while the loop runs, so it must stay open until
    // then.
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    QNetworkReply *reply = manager.sendCustomRequest(request, method, buffer.get());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();

    TestReply result;
    // With no response headers received, as after a refused connection, the attribute is invalid
    // and the status becomes 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto &pair : reply->rawHeaderPairs())
        result.headers.append(pair);
    result.body = reply->readAll();
    reply->deleteLater();
    return result;
}
