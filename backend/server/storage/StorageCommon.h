#pragma once

#include "HttpTypes.h"
#include "PgConnection.h"
#include "RequestAuth.h"

#include <QJsonObject>
#include <QString>
#include <optional>

struct Settings;

// Pieces every storage operation shares.
namespace StorageCommon {

struct ObjectAddress {
    QString bucket;
    QString name;
};

// "<bucket>/<name>" from what follows a route; throws StorageError for a malformed one.
ObjectAddress addressFrom(const QString &subPath);
// Checks a bucket id and an object name given in a body; throws StorageError.
ObjectAddress checkedAddress(const QString &bucket, const QString &name);

// The caller's role and claims, or the storage answer that refuses the request.
std::optional<HttpResponse> authorize(const HttpRequest &request, const Settings &settings, RequestAuth *auth);

// Takes on the caller's role and claims for the rest of the transaction.
void actAs(PgConnection &pg, const RequestAuth &auth);

// Whether a transaction that failed with `error` may still have committed: its connection was
// lost or ended, so the answer to COMMIT never came. A file put in place for it must stay.
bool mayHaveCommitted(const PgError &error);

// Whether `contentType` fits a bucket's allowed_mime_types (a PostgreSQL array text).
bool mimeAllowed(const QString &contentType, const QString &allowedArray);

// The body as a JSON object; throws StorageError 400 otherwise.
QJsonObject bodyObject(const HttpRequest &request);

// The object's bytes with its headers, from its row (id, content type, cache control, eTag,
// last modified) and file. `ifNoneMatch` may answer 304. Throws StorageError.
HttpResponse serveObject(const PgResult &row, const QString &bucket, const QString &storageDir,
                         const QByteArray &ifNoneMatch);

} // namespace StorageCommon
