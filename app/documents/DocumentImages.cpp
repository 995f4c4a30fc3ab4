/*
 * Turns a stored picture address into a decoded image, or into nothing. loadImageSafely picks the
 * route from the URL's scheme: http and https go to fetch, a text with no scheme or a one-letter
 * one goes to _readLocalFile, and the rest is refused. Both routes hand raw bytes to _decode, and
 * each step reports failure as an empty optional. The size and time limits are static members,
 * read at the moment of use.
 */
#include "DocumentImages.h"

#include "DocumentFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QCoroNetworkReply>
#include <memory>

namespace {
std::optional<QStringList> &foldersOverride()
{
    static std::optional<QStringList> folders;
    return folders;
}

// `canonicalFile` must already be canonical, since only the folder is resolved here. A folder that
// does not exist resolves to an empty text and contains nothing.
bool isInside(const QString &canonicalFile, const QString &folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return false;
    // The added slash makes the match end at a folder boundary: with root "/data/app", the file
    // "/data/app-old/x.png" is outside.
    return canonicalFile.startsWith(root + QLatin1Char('/'));
}

// The URL is taken by value because the coroutine outlives the caller's expression while it is
// suspended.
QCoro::Task<std::optional<QByteArray>> fetch(QUrl url)
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    // Redirects from https down to http are refused, and at most five are followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply *raw = network.get(request);
    // Declared after the manager, so the reply is destroyed first; the manager is its parent and
    // would otherwise delete it a second time.
    std::unique_ptr<QNetworkReply> reply(raw);
    bool tooLarge = false;
    // A server that stalls or sends without end costs at most the time limit and the cap.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, raw, &QNetworkReply::abort);
    // Checks both the bytes so far and the announced total, so an oversized body is dropped early
    // when the server states its length. `total` is -1 when unknown, which passes. The flag lives
    // in the coroutine frame, which outlasts the reply.
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, &tooLarge](qint64 received, qint64 total) {
        if (received > DocumentImages::maxBytes || total > DocumentImages::maxBytes) {
            tooLarge = true;
            raw->abort();
        }
    });
    deadline.start(DocumentImages::timeoutMs);
    co_await qCoro(raw).waitForFinished();
    deadline.stop();
    // A timeout arrives here as well, since abort() sets an error on the reply.
    if (tooLarge || raw->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The reply's URL is checked, not the requested one, because redirects may have changed it.
    const QString scheme = raw->url().scheme();
    if (status < 200 || status > 299 || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return std::nullopt;
    QByteArray body = raw->readAll();
    if (body.isEmpty() || body.size() > DocumentImages::maxBytes)
        co_return std::nullopt;
    co_return body;
}
} // namespace

QStringList DocumentImages::localFolders()
{
    // An override replaces the whole list, so an empty one allows no folder.
    if (foldersOverride())
        return *foldersOverride();
    QStringList folders{QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation),
                        QStandardPaths::writableLocation(QStandardPaths::CacheLocation)};
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty())
        folders.append(documents + QStringLiteral("/signatures"));
    // writableLocation gives an empty text when a location cannot be determined; such entries are
    // dropped.
    folders.removeAll(QString());
    return folders;
}

void DocumentImages::setLocalFoldersForTesting(std::optional<QStringList> folders)
{
    foldersOverride() = std::move(folders);
}

std::optional<QByteArray> DocumentImages::_readLocalFile(const QString &path)
{
    const QFileInfo info(path);
    // Canonical: a link that leads out of the app's folders is judged by where it leads.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    const QFileInfo target(canonical);
    if (!target.isFile() || target.size() <= 0 || target.size() > maxBytes)
        return std::nullopt;
    bool allowed = false;
    for (const QString &folder : localFolders())
        allowed = allowed || isInside(canonical, folder);
    if (!allowed)
        return std::nullopt;
    // Opens the resolved path that was just checked, not the text that was passed in.
    QFile file(canonical);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asks for one byte beyond the cap, so a file that grew after the size check is noticed and
    // refused without being read whole.
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.isEmpty() || bytes.size() > maxBytes)
        return std::nullopt;
    return bytes;
}

std::optional<QImage> DocumentImages::_decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The size comes from the image header, so a small file that declares huge dimensions is
    // refused before its pixels are decoded. A format that reports no size is refused as well.
    // Auto-rotation may swap the sides later, which does not matter as both have the same limit.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxSide || size.height() > maxSide)
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

QCoro::Task<std::optional<QImage>> DocumentImages::loadImageSafely(QString stored)
{
    const QString trimmed = stored.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    std::optional<QByteArray> bytes;
    if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty()) {
        bytes = co_await fetch(url);
    } else if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1) {
        // Another scheme (file:, ftp:, data: ...) is not read. A one-letter "scheme" is a
        // Windows drive and falls through to the local path.
        co_return std::nullopt;
    } else {
        bytes = _readLocalFile(stored);
    }
    if (!bytes)
        co_return std::nullopt;
    co_return _decode(*bytes);
}
