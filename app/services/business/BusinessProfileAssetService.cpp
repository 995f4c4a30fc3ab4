#include "BusinessProfileAssetService.h"

#include "BackendClient.h"
#include "services/core/BusinessGateway.h"
#include "utils/AppException.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

QCoro::Task<QString> BusinessProfileAssetService::uploadSignature(QString localPath)
{
    co_return co_await _uploadAsset(QStringLiteral("signature"), localPath);
}

QCoro::Task<QString> BusinessProfileAssetService::uploadStamp(QString localPath)
{
    co_return co_await _uploadAsset(QStringLiteral("stamp"), localPath);
}

QString BusinessProfileAssetService::_extension(const QString &localPath)
{
    // Only the file's own name counts, and only letters and digits: a folder name with a dot
    // or a file without an extension must not carry path text into the object name.
    const QString fileName = QFileInfo(localPath).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,10}$"));
    return plain.match(extension).hasMatch() ? extension : QStringLiteral("png");
}

QString BusinessProfileAssetService::_objectName(const QString &businessId, const QString &kind, qint64 milliseconds,
                                                 const QString &localPath)
{
    return businessId + QLatin1Char('/') + kind + QLatin1Char('/') + kind + QLatin1Char('_')
           + QString::number(milliseconds) + QLatin1Char('.') + _extension(localPath);
}

QCoro::Task<QString> BusinessProfileAssetService::_uploadAsset(QString kind, QString localPath)
{
    const QString businessId = BusinessGateway::activeBusinessId();
    if (businessId.isEmpty())
        throw AppException(QStringLiteral("Active business not found"));
    QFile file(localPath);
    if (!QFileInfo(localPath).isFile() || !file.open(QIODevice::ReadOnly))
        throw AppException(kind.left(1).toUpper() + kind.mid(1) + QStringLiteral(" file not found"));
    const QByteArray bytes = file.readAll();
    file.close();

    const QString name = _objectName(businessId, kind, QDateTime::currentMSecsSinceEpoch(), localPath);
    const QString contentType = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
    BackendClient &client = BackendClient::instance();
    co_await client.storage().upload(bucket, name, bytes, contentType);
    co_return client.storage().publicUrl(bucket, name);
}
