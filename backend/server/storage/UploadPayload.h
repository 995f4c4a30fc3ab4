#pragma once

#include "HttpTypes.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// What an upload request carries: the bytes and how they are to be served. Clients send
// either the raw bytes with the type in Content-Type, or a multipart form with the file part
// and a "cacheControl" field. Throws StorageError for a body that cannot be read or is too large.
struct UploadPayload {
    QByteArray bytes;
    QString contentType;
    QString cacheControl;
    std::optional<QJsonObject> userMetadata;

    static UploadPayload fromRequest(const HttpRequest &request, qint64 maxBytes);
    // "3600" -> "max-age=3600"; a plain directive list is kept; anything else the default.
    static QString normalisedCacheControl(const QString &value);
    static bool isValidContentType(const QString &value);
};
