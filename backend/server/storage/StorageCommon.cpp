/*
 * Supplies the steps that storage handlers combine: reading an address or body, resolving the
 * caller, taking on its role, and building the answer for an object. Malformed input and missing
 * objects are thrown as StorageError, so a handler needs one catch to turn them into a response.
 * authorize() differs and returns the refusal, which the handler sends as it is.
 */
#include "StorageCommon.h"

#include "ObjectFiles.h"
#include "ObjectName.h"
#include "Settings.h"
#include "StorageError.h"

#include <QJsonDocument>

namespace StorageCommon {

ObjectAddress addressFrom(const QString &subPath)
{
    // The first slash divides the two: "photos/2024/a.png" gives "photos" and "2024/a.png".
    // Without a slash, left(-1) keeps the whole text as the bucket and the empty name is then
    // refused.
    const qsizetype slash = subPath.indexOf(u'/');
    return checkedAddress(subPath.left(slash), slash < 0 ? QString() : subPath.mid(slash + 1));
}

ObjectAddress checkedAddress(const QString &bucket, const QString &name)
{
    // A malformed bucket id gets the same 404 as an unknown one.
    if (!ObjectName::isValidBucket(bucket))
        throw StorageError::bucketNotFound();
    if (const QString problem = ObjectName::problem(name); !problem.isEmpty())
        throw StorageError::invalidKey(problem);
    return {bucket, name};
}

std::optional<HttpResponse> authorize(const HttpRequest &request, const Settings &settings, RequestAuth *auth)
{
    RequestAuth::Problem problem;
    *auth = RequestAuth::resolve(request, settings, &problem);
    // `auth` is filled in even on refusal, because the answer's wording draws on its tokenCheck.
    if (problem != RequestAuth::Problem::None)
        return StorageError::fromAuth(problem, auth->tokenCheck).response();
    return std::nullopt;
}

void actAs(PgConnection &pg, const RequestAuth &auth)
{
    // The `true` arguments limit both settings to the current transaction, so this must be called
    // inside one; the next user of the connection does not inherit the role.
    pg.exec("SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true)",
            {auth.role, auth.claimsJson()});
}

bool mimeAllowed(const QString &contentType, const QString &allowedArray)
{
    // allowed_mime_types arrives as a PostgreSQL array text: {image/png,image/*}.
    if (allowedArray.isEmpty())
        return true;
    // Parameters and case are dropped: "Image/PNG; q=1" is compared as "image/png".
    const QString type = contentType.section(u';', 0, 0).trimmed().toLower();
    QString list = allowedArray;
    list.remove(u'{').remove(u'}').remove(u'"');
    for (const QString &allowed : list.split(u',', Qt::SkipEmptyParts)) {
        const QString pattern = allowed.trimmed().toLower();
        if (pattern == type || (pattern.endsWith(u"/*") && type.startsWith(pattern.chopped(1))))
            return true;
    }
    return false;
}

QJsonObject bodyObject(const HttpRequest &request)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw StorageError(400, QStringLiteral("InvalidRequest"), QStringLiteral("The body must be a JSON object"));
    return document.object();
}

HttpResponse serveObject(const PgResult &row, const QString &bucket, const QString &storageDir,
                         const QByteArray &ifNoneMatch)
{
    const ObjectFiles files(storageDir);
    // Read before the eTag test, so a row whose file is gone gives a 404 and not a 304.
    const std::optional<QByteArray> bytes = files.read(files.pathFor(bucket, row.text(0, 0), false));
    if (!bytes)
        throw StorageError::objectNotFound();

    const QByteArray eTag = row.value(0, 3);
    HttpResponse response = HttpResponse::empty(200);
    if (!eTag.isEmpty() && ifNoneMatch == eTag) {
        response.status = 304;
    } else {
        response.body = *bytes;
        response.withHeader("Content-Type", row.value(0, 1));
    }
    response.withHeader("Cache-Control", row.value(0, 2))
        .withHeader("Last-Modified", row.value(0, 4))
        // Uploaded bytes are served as their declared type, never sniffed or run as a page.
        .withHeader("X-Content-Type-Options", "nosniff")
        .withHeader("Content-Security-Policy", "default-src 'none'; sandbox");
    if (!eTag.isEmpty())
        response.withHeader("ETag", eTag);
    return response;
}

bool mayHaveCommitted(const PgError &error)
{
    // Class 08 is a lost connection and 57P a server shutting down or ending the session. Other
    // errors are the server's own reply that the transaction failed.
    return error.sqlState.startsWith("08") || error.sqlState.startsWith("57P");
}

} // namespace StorageCommon
