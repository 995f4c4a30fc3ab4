#pragma once

#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

// The pictures a document prints (logo, signature, stamp), read from the address a profile
// stores. Never fails: anything that does not give a decodable picture gives none.
//
// The stored texts come from whoever edits the profile, so they are read carefully: only http(s)
// addresses are fetched, with a time limit and a size cap; any other text is a local file only
// when it is a regular file inside one of the app's own folders (never a device, a pipe or a
// file elsewhere), within the same size cap.
class DocumentImages {
public:
    static inline int timeoutMs = 10000;
    static inline qint64 maxBytes = 8 * 1024 * 1024;
    static inline int maxSide = 8000; // pixels, either side

    static QCoro::Task<std::optional<QImage>> loadImageSafely(QString stored);

    // The folders local pictures may come from: the app's data and cache folders and the
    // signatures folder in the documents folder.
    static QStringList localFolders();
    static void setLocalFoldersForTesting(std::optional<QStringList> folders);

    static std::optional<QByteArray> _readLocalFile(const QString &path);
    static std::optional<QImage> _decode(const QByteArray &bytes);
};
