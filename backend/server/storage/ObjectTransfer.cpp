/*
 * Moves or copies one stored object, changing its database row and its file together. The request
 * is checked before any database work; the rest runs in one transaction under the caller's role.
 * There the source row is looked up, the destination bucket's limits are tested, the row is
 * updated or inserted, and the file is placed last, since its path needs the row's id. Two paths
 * kept outside the transaction tell the code after it which file to undo and which to clear away.
 */
#include "ObjectTransfer.h"

#include "Database.h"
#include "HttpServer.h"
#include "ObjectFiles.h"
#include "Settings.h"
#include "StorageCommon.h"
#include "StorageError.h"

#include <QDebug>
#include <QFile>

using namespace StorageCommon;

namespace {

QString textMember(const QJsonObject &body, const char *name, bool required)
{
    // A missing or null optional member comes back empty, which handle() reads as "same bucket".
    // An optional member that is present must still be a non-empty text, so "destinationBucket":
    // "" gets a 400.
    const QJsonValue value = body.value(QLatin1String(name));
    if ((value.isUndefined() || value.isNull()) && !required)
        return {};
    if (!value.isString() || value.toString().isEmpty())
        throw StorageError(400, QStringLiteral("InvalidRequest"), QStringLiteral("%1 must be a text").arg(QLatin1String(name)));
    return value.toString();
}

void checkDestinationBucket(PgConnection &pg, const QString &bucket, qint64 size, const QString &contentType)
{
    const PgResult row = pg.exec("SELECT file_size_limit, allowed_mime_types FROM storage.buckets WHERE id = $1",
                                 {bucket.toUtf8()});
    if (row.rows() == 0)
        throw StorageError::bucketNotFound();
    // A null limit means no limit for this bucket, and a size equal to the limit passes: with 1000
    // allowed, 1000 is accepted and 1001 refused.
    if (!row.isNull(0, 0) && size > row.value(0, 0).toLongLong())
        throw StorageError::tooLarge();
    if (!row.isNull(0, 1) && !mimeAllowed(contentType, row.text(0, 1)))
        throw StorageError(415, QStringLiteral("invalid_mime_type"),
                           QStringLiteral("mime type %1 is not supported").arg(contentType));
}

} // namespace

namespace ObjectTransfer {

QFuture<HttpResponse> handle(const HttpRequest &request, Database &database, const Settings &settings, bool copy)
{
    RequestAuth auth;
    if (const auto refusal = authorize(request, settings, &auth))
        return HttpServer::ready(*refusal);
    ObjectAddress from;
    ObjectAddress to;
    bool keepMetadata = true;
    try {
        const QJsonObject body = bodyObject(request);
        // Both addresses pass the same checks as one taken from a request path, so the SQL and
        // file steps below work with well-formed names.
        from = checkedAddress(textMember(body, "bucketId", true), textMember(body, "sourceKey", true));
        QString destinationBucket = textMember(body, "destinationBucket", false);
        if (destinationBucket.isEmpty())
            destinationBucket = from.bucket;
        to = checkedAddress(destinationBucket, textMember(body, "destinationKey", true));
        // Anything but a JSON boolean, a missing member included, counts as true.
        keepMetadata = body.value("copyMetadata").toBool(true);
    } catch (const StorageError &error) {
        return HttpServer::ready(error.response());
    }
    // Built here so that the closure keeps its own copy and needs nothing from `settings` once
    // handle() has returned.
    const ObjectFiles files(settings.storageDir());

    return database.run([=](PgConnection &pg) -> HttpResponse {
        // Files change only alongside the rows: the new file is put in place before the commit
        // and removed again when the transaction fails; the moved file's old copy goes after it.
        QString placedFile;
        QString leftBehind;
        try {
            HttpResponse answer = pg.transaction([&] {
                // Must come before the first query, so that the row-level policies judge the
                // caller and not the connection's own role.
                actAs(pg, auth);
                // The source as the caller sees it: a hidden object reads as a missing one.
                const PgResult source = pg.exec(
                    "SELECT id, size, content_type FROM storage.objects WHERE bucket_id = $1 AND name = $2",
                    {from.bucket.toUtf8(), from.name.toUtf8()});
                if (source.rows() == 0)
                    throw StorageError::objectNotFound();
                checkDestinationBucket(pg, to.bucket, source.value(0, 1).toLongLong(), source.text(0, 2));
                const QString sourceId = source.text(0, 0);
                const QString sourcePath = files.pathFor(from.bucket, sourceId, false);

                if (!copy) {
                    // The row keeps its id; its file moves only when the bucket changes.
                    const PgResult moved = pg.exec(
                        "UPDATE storage.objects SET bucket_id = $3, name = $4, updated_at = now() "
                        "WHERE bucket_id = $1 AND name = $2 RETURNING id",
                        {from.bucket.toUtf8(), from.name.toUtf8(), to.bucket.toUtf8(), to.name.toUtf8()});
                    // The source was readable a moment ago, so no updated row is taken to mean
                    // that the caller may not change it. A taken destination name raises a unique
                    // violation instead, which fromPg() turns into a 409.
                    if (moved.rows() == 0)
                        throw StorageError(403, QStringLiteral("Unauthorized"),
                                           QStringLiteral("new row violates row-level security policy"));
                    // A file's path depends on bucket and id, not on the name. Renaming a/x.png to
                    // b/x.png within one bucket therefore touches no file, and sourcePath is not
                    // looked at.
                    if (from.bucket != to.bucket) {
                        const QString target = files.pathFor(to.bucket, sourceId, true);
                        if (sourcePath.isEmpty() || target.isEmpty() || !files.placeCopy(sourcePath, target)) {
                            qWarning() << "storage: cannot move object file" << sourcePath << target;
                            throw StorageError(500, QStringLiteral("internal"), QStringLiteral("The object could not be moved"));
                        }
                        // Set only once placeCopy() has succeeded. It fails when the target
                        // already exists, and recording the path earlier would let the error
                        // handling delete that older file.
                        placedFile = target;
                        leftBehind = sourcePath;
                    }
                    return HttpResponse::json(200, QJsonObject{{"message", "Successfully moved"}});
                }

                // The copy is a new row with its own id, owned by the caller. CASE has no ELSE, so
                // user_metadata becomes null when copyMetadata is false, while the system metadata
                // is copied either way.
                const PgResult copied = pg.exec(R"SQL(
INSERT INTO storage.objects (bucket_id, name, owner, size, content_type, cache_control, metadata, user_metadata)
SELECT $3, $4, auth.uid(), size, content_type, cache_control, metadata, CASE WHEN $5::boolean THEN user_metadata END
  FROM storage.objects WHERE id = $1::uuid AND bucket_id = $2
RETURNING id)SQL",
                                                {sourceId.toUtf8(), from.bucket.toUtf8(), to.bucket.toUtf8(),
                                                 to.name.toUtf8(), keepMetadata ? "true" : "false"});
                const QString copyId = copied.text(0, 0);
                // The file is named by the new id, so it cannot be placed until the insert has
                // returned.
                const QString target = files.pathFor(to.bucket, copyId, true);
                if (sourcePath.isEmpty() || target.isEmpty() || !files.placeCopy(sourcePath, target)) {
                    qWarning() << "storage: cannot copy object file" << sourcePath << target;
                    throw StorageError(500, QStringLiteral("internal"), QStringLiteral("The object could not be copied"));
                }
                placedFile = target;
                return HttpResponse::json(200, QJsonObject{{"Id", copyId}, {"Key", to.bucket + u'/' + to.name}});
            });
            // The transaction has returned, so the row already points to the new bucket. Failing
            // to remove the old file is only logged, because the move itself has succeeded.
            if (!leftBehind.isEmpty() && !QFile::remove(leftBehind))
                qWarning() << "storage: cannot remove the moved object's old file" << leftBehind;
            return answer;
        } catch (const StorageError &error) {
            // These errors are thrown inside the transaction body, before COMMIT, so no committed
            // row can need the file.
            files.discard(placedFile);
            return error.response();
        } catch (const PgError &error) {
            // When the outcome of COMMIT is unknown the file stays: a file without a row wastes
            // space, but a row without its file is a lost object.
            if (!mayHaveCommitted(error))
                files.discard(placedFile);
            return StorageError::fromPg(error).response();
        } catch (...) {
            files.discard(placedFile);
            throw;
        }
    });
}

} // namespace ObjectTransfer
