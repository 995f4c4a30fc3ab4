/*
 * Puts an item's picture from disk into file storage, records its public address on the item, and
 * reads stored pictures back. An upload first checks the file and the active business, then names
 * and stores the object, and calls ItemService last, so the item gets an address only once the
 * upload has succeeded. A download starts from an address and compares it with the backend's base
 * URL before any request goes out.
 */
#include "CatalogueImageSyncService.h"

#include "BackendClient.h"
#include "ItemImageStorageError.h"
#include "ItemService.h"
#include "services/core/BusinessGateway.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <qcoronetworkreply.h>
#include <QRegularExpression>
#include <memory>

QString CatalogueImageSyncService::_extension(const QString &localPath)
{
    // The folders are cut off first, so a dot in a folder does not count: "/a.b/photo" has no
    // extension and becomes "jpg", while "Front.PNG" gives "png".
    const QString fileName = QFileInfo(localPath).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,5}$"));
    return plain.match(extension).hasMatch() ? extension : QStringLiteral("jpg");
}

QString CatalogueImageSyncService::_objectName(const QString &businessId, qint64 itemId, qint64 milliseconds,
                                               const QString &localPath)
{
    // Item 42 of business "b1" with a PNG gives "b1/items/42_1700000000000.png"; a later upload
    // gets another time and so another name.
    return businessId + QStringLiteral("/items/") + QString::number(itemId) + QLatin1Char('_')
           + QString::number(milliseconds) + QLatin1Char('.') + _extension(localPath);
}

QCoro::Task<std::optional<QString>> CatalogueImageSyncService::uploadLocalFile(qint64 itemId, QString localPath)
{
    QFile file(localPath);
    if (!QFileInfo(localPath).isFile())
        co_return std::nullopt;
    const QString businessId = BusinessGateway::activeBusinessId();
    if (businessId.isEmpty() || !file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    const QByteArray bytes = file.readAll();
    file.close();

    const QString name = _objectName(businessId, itemId, QDateTime::currentMSecsSinceEpoch(), localPath);
    // Judged by the extension in the object name alone; the bytes are not looked at.
    const QString contentType = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
    BackendClient &client = BackendClient::instance();
    try {
        co_await client.storage().upload(bucket, name, bytes, contentType);
    } catch (const BackendError &error) {
        // Only the upload is wrapped: a failure while recording the address below keeps its own
        // type.
        throw ItemImageStorageError(error);
    }
    const QString address = client.storage().publicUrl(bucket, name);
    co_await ItemService::updateItemImageUrl(address, itemId);
    co_return address;
}

bool CatalogueImageSyncService::_isOwnStorageAddress(const QUrl &address)
{
    if (!BackendClient::isInitialized())
        return false;
    const QUrl base = BackendClient::instance().baseUrl();
    // port() is -1 when the address spells out no port, so both must name the same port or both
    // none.
    return address.scheme() == base.scheme() && address.host() == base.host() && address.port() == base.port()
           && address.path().startsWith(QStringLiteral("/storage/v1/object/public/"));
}

QCoro::Task<std::optional<QByteArray>> CatalogueImageSyncService::downloadStoredImage(QString address)
{
    const QUrl url(address);
    if (!_isOwnStorageAddress(url))
        co_return std::nullopt;
    QNetworkAccessManager network;
    // Declared after the manager, the reply is destroyed before it; the manager would otherwise
    // delete its child reply first and the pointer would delete it again.
    std::unique_ptr<QNetworkReply> reply(co_await network.get(QNetworkRequest(url)));
    if (reply->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    co_return reply->readAll();
}
