#pragma once

#include <QCoroTask>
#include <QString>

// Uploads the business's signature and stamp images to the file storage (bucket
// "user-assets", under the business id) and answers their public addresses.
class BusinessProfileAssetService {
public:
    static inline const QString bucket = QStringLiteral("user-assets");

    static QCoro::Task<QString> uploadSignature(QString localPath);
    static QCoro::Task<QString> uploadStamp(QString localPath);
    // `kind` is "signature" or "stamp".
    static QCoro::Task<QString> _uploadAsset(QString kind, QString localPath);
    // "<business id>/<kind>/<kind>_<milliseconds>.<extension>".
    static QString _objectName(const QString &businessId, const QString &kind, qint64 milliseconds,
                               const QString &localPath);
    // The file's extension in lower case, "png" when it has none usable.
    static QString _extension(const QString &localPath);
};
