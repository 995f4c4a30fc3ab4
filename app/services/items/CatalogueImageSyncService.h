#pragma once

#include <QByteArray>
#include <QUrl>
#include <QCoroTask>
#include <QString>
#include <optional>

// Stores an item's product picture in file storage and records its public address on the item.
class CatalogueImageSyncService {
public:
    static inline const QString bucket = QStringLiteral("user-assets");

    // Answers the public address, or none when there is no such file or no active business.
    // Storage and database failures pass on unchanged.
    static QCoro::Task<std::optional<QString>> uploadLocalFile(qint64 itemId, QString localPath);

    // The bytes of a stored picture, or none when the download fails. Only pictures kept in our
    // own backend's public storage are fetched: the address is row data that another account may
    // have written, and must not make this machine reach elsewhere.
    static QCoro::Task<std::optional<QByteArray>> downloadStoredImage(QString address);
    static bool _isOwnStorageAddress(const QUrl &address);

    // The lower-cased extension of the file's own name when it is 1 to 5 letters or digits,
    // else "jpg": nothing of the folders or separators reaches the object name.
    static QString _extension(const QString &localPath);
    // "<business>/items/<item>_<ms>.<ext>".
    static QString _objectName(const QString &businessId, qint64 itemId, qint64 milliseconds,
                               const QString &localPath);
};
