/*
 * Serves uploads, reads and deletions of stored objects, keeping a database row for each object
 * and its bytes in a file found by bucket and row id. The handlers share no state: each checks the
 * address, and the caller too unless the read is public, then hands a job to the database and
 * returns its future. Inside the job, a transaction takes on the caller's rights before touching
 * rows, again except for public reads. Order keeps rows and files in step: an upload writes the
 * file before the commit, a deletion removes it after. StorageError and PgError are caught in the
 * job and turned into responses.
 */
#include "StorageService.h"

#include "Database.h"
#include "HttpServer.h"
#include "ObjectFiles.h"
#include "ObjectName.h"
#include "RequestAuth.h"
#include "Settings.h"
#include "StorageCommon.h"
#include "StorageError.h"
#include "StorageListing.h"
#include "BucketApi.h"
#include "ObjectTransfer.h"
#include "SignedUrls.h"
#include "StorageSweeper.h"
#include "UploadPayload.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDebug>

using namespace StorageCommon;

namespace {

// With no conflict clause, a name already taken in the bucket makes this fail, and upload answers
// with the database error. The parameters must keep the same order as in kUpsert, since upload
// passes one list to whichever it picks. The owner comes from auth.uid(), not from a field of the
// upload.
const QByteArray kInsert = R"SQL(
INSERT INTO storage.objects (bucket_id, name, owner, size, content_type, cache_control, metadata, user_metadata)
VALUES ($1, $2, auth.uid(), $3::bigint, $4, $5, $6::jsonb, $7::jsonb)
RETURNING id)SQL";

// A replacement is a new id, so its bytes never overwrite the committed object's file.
const QByteArray kUpsert = R"SQL(
INSERT INTO storage.objects AS o (bucket_id, name, owner, size, content_type, cache_control, metadata, user_metadata)
VALUES ($1, $2, auth.uid(), $3::bigint, $4, $5, $6::jsonb, $7::jsonb)
ON CONFLICT (bucket_id, name) DO UPDATE
   SET id = extensions.gen_random_uuid(), owner = excluded.owner, size = excluded.size, content_type = excluded.content_type,
       cache_control = excluded.cache_control, metadata = excluded.metadata,
       user_metadata = excluded.user_metadata, updated_at = now(), last_accessed_at = now()
RETURNING id)SQL";

} // namespace

// The handlers hold references to database and settings, so both must live as long as the server
// can call them. The sweeper has the server as its QObject parent and is deleted with it.
void StorageService::addRoutes(HttpServer &server, Database &database, const Settings &settings)
{
    const QString object = QStringLiteral("/storage/v1/object/");
    // "move" and "copy" are whole paths, not prefixes: "movies/x.png" is an upload to "movies".
    server.route("POST", object, [&](const HttpRequest &request) {
        if (request.subPath == QLatin1String("move") || request.subPath == QLatin1String("copy"))
            return ObjectTransfer::handle(request, database, settings, request.subPath == QLatin1String("copy"));
        return upload(request, database, settings, false);
    });
    server.route("POST", object + "list/", [&](const HttpRequest &request) {
        return StorageListing::list(request, database, settings);
    });
    server.route("POST", object + "sign/", [&](const HttpRequest &request) {
        return SignedUrls::sign(request, database, settings);
    });
    server.route("GET", object + "sign/", [&](const HttpRequest &request) {
        return SignedUrls::fetch(request, database, settings);
    });
    // PUT replaces without the x-upsert header that POST needs for it.
    server.route("PUT", object, [&](const HttpRequest &request) {
        return upload(request, database, settings, true);
    });
    server.route("GET", object + "public/", [&](const HttpRequest &request) {
        return read(request, database, settings, true);
    });
    server.route("GET", object, [&](const HttpRequest &request) {
        return read(request, database, settings, false);
    });
    server.route("GET", object + "authenticated/", [&](const HttpRequest &request) {
        return read(request, database, settings, false);
    });
    server.route("DELETE", object, [&](const HttpRequest &request) {
        return remove(request, database, settings);
    });
    BucketApi::addRoutes(server, database, settings);
    // The files of objects deleted with their business or account.
    new StorageSweeper(database, settings.storageDir(), &server);
}

// Stores one object. The row goes in first because the id the database returns decides the file
// path; the file follows while the transaction is still open. So a failed write undoes the row,
// and a row is committed only after its file was written.
QFuture<HttpResponse> StorageService::upload(const HttpRequest &request, Database &database,
                                             const Settings &settings, bool replace)
{
    RequestAuth auth;
    if (const auto refusal = authorize(request, settings, &auth))
        return HttpServer::ready(*refusal);
    ObjectAddress address;
    try {
        address = addressFrom(request.subPath);
    } catch (const StorageError &error) {
        return HttpServer::ready(error.response());
    }
    // The header is matched whatever its letter case or outer spaces, so " True " counts; other
    // values, such as "1", leave a POST a plain insert.
    const bool upsert = replace || request.header("x-upsert").trimmed().toLower() == "true";
    const qint64 maxBytes = settings.storageMaxBytes;
    const ObjectFiles files(settings.storageDir());

    // The copies made by [=] include the whole request, so the job does not depend on the caller's
    // objects still being there.
    return database.run([=](PgConnection &pg) -> HttpResponse {
        QString written;  // the new file, once it is in place
        try {
            // Parsed before the transaction opens, so a malformed or oversized upload is refused
            // without a statement being run.
            const UploadPayload payload = UploadPayload::fromRequest(request, maxBytes);
            return pg.transaction([&] {
                actAs(pg, auth);
                // A null in either column means the bucket sets no limit of that kind.
                const PgResult bucket = pg.exec(
                    "SELECT file_size_limit, allowed_mime_types FROM storage.buckets WHERE id = $1",
                    {address.bucket.toUtf8()});
                if (bucket.rows() == 0)
                    throw StorageError::bucketNotFound();
                // fromRequest has already applied the server-wide limit, so the smaller of the two
                // decides. With 1000 here, 1000 bytes pass and 1001 do not.
                if (!bucket.isNull(0, 0) && payload.bytes.size() > bucket.value(0, 0).toLongLong())
                    throw StorageError::tooLarge();
                if (!bucket.isNull(0, 1) && !mimeAllowed(payload.contentType, bucket.text(0, 1)))
                    throw StorageError(415, QStringLiteral("invalid_mime_type"),
                                       QStringLiteral("mime type %1 is not supported").arg(payload.contentType));

                // The quotes belong to the stored value, as an HTTP entity tag has them. read
                // selects it back from the metadata by the key eTag, so the key must stay the same
                // in both places.
                const QByteArray eTag =
                    '"' + QCryptographicHash::hash(payload.bytes, QCryptographicHash::Md5).toHex() + '"';
                const QJsonObject metadata{
                    {"eTag", QString::fromLatin1(eTag)},
                    {"size", payload.bytes.size()},
                    {"mimetype", payload.contentType},
                    {"cacheControl", payload.cacheControl},
                    {"lastModified", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                    {"contentLength", payload.bytes.size()},
                    {"httpStatusCode", 200}};
                const PgParam userMetadata = payload.userMetadata
                    ? PgParam(QJsonDocument(*payload.userMetadata).toJson(QJsonDocument::Compact))
                    : PgParam();
                const PgResult row = pg.exec(upsert ? kUpsert : kInsert,
                                             {address.bucket.toUtf8(), address.name.toUtf8(),
                                              QByteArray::number(payload.bytes.size()),
                                              payload.contentType.toUtf8(), payload.cacheControl.toUtf8(),
                                              QJsonDocument(metadata).toJson(QJsonDocument::Compact),
                                              userMetadata});
                const QString id = row.text(0, 0);

                // The row is written but not committed: a failed file write rolls it back.
                const QString path = files.pathFor(address.bucket, id, true);
                QString failure;
                // An empty path counts as a failed write. The exception has to leave the
                // transaction callback for the row to be undone; the client gets a general
                // message, while the path and the reason go to the log.
                if (path.isEmpty() || !files.write(path, payload.bytes, &failure)) {
                    qWarning() << "storage: cannot write object file" << path << failure;
                    throw StorageError(500, QStringLiteral("internal"), QStringLiteral("The object could not be stored"));
                }
                // Set only after the write succeeded, so it is still empty if the database fails
                // earlier.
                written = path;
                return HttpResponse::json(200, QJsonObject{{"Id", id},
                                                           {"Key", address.bucket + u'/' + address.name}});
            });
        } catch (const StorageError &error) {
            return error.response();
        } catch (const PgError &error) {
            // A commit the database refused left no row for the new file. One whose answer was
            // lost may have committed: its file stays.
            if (!mayHaveCommitted(error))
                files.discard(written);
            return StorageError::fromPg(error).response();
        }
    });
}

// Finds the object's row, then lets serveObject build the answer once the transaction is over. A
// public read skips both authorize and actAs, which leaves auth at its default and unused; the
// bucket's public flag in the query then decides alone.
QFuture<HttpResponse> StorageService::read(const HttpRequest &request, Database &database,
                                           const Settings &settings, bool publicRead)
{
    RequestAuth auth;
    if (!publicRead) {
        if (const auto refusal = authorize(request, settings, &auth))
            return HttpServer::ready(*refusal);
    }
    ObjectAddress address;
    try {
        address = addressFrom(request.subPath);
    } catch (const StorageError &error) {
        return HttpServer::ready(error.response());
    }
    const QByteArray ifNoneMatch = request.header("if-none-match");
    const QString storageDir = settings.storageDir();

    return database.run([=](PgConnection &pg) -> HttpResponse {
        try {
            const PgResult row = pg.transaction([&] {
                // A public address names one object of a public bucket, which anyone may fetch:
                // the server reads that row itself, since the rows' rule hides it from strangers.
                if (!publicRead)
                    actAs(pg, auth);
                // With $3 true the row must belong to a public bucket; with false the last
                // condition always holds, and the rights set by actAs decide. serveObject gets
                // this row as it stands, so a change to the columns or their order must be matched
                // there. The time is converted to UTC first because the format adds GMT as fixed
                // text.
                return pg.exec(R"SQL(
SELECT o.id, o.content_type, o.cache_control, o.metadata->>'eTag',
       to_char(o.updated_at AT TIME ZONE 'UTC', 'Dy, DD Mon YYYY HH24:MI:SS "GMT"')
  FROM storage.objects o JOIN storage.buckets b ON b.id = o.bucket_id
 WHERE o.bucket_id = $1 AND o.name = $2 AND (b.public OR NOT $3::boolean))SQL",
                               {address.bucket.toUtf8(), address.name.toUtf8(), publicRead ? "true" : "false"});
            });
            // A missing object, one hidden from the caller and one in a private bucket asked for
            // publicly all end here, so the answer does not tell them apart.
            if (row.rows() == 0)
                throw StorageError::objectNotFound();
            return serveObject(row, address.bucket, storageDir, ifNoneMatch);
        } catch (const StorageError &error) {
            return error.response();
        } catch (const PgError &error) {
            return StorageError::fromPg(error).response();
        }
    });
}

// Both address forms are reduced to one bucket and a list of names, so the same DELETE statement
// serves them; only the final answer differs.
QFuture<HttpResponse> StorageService::remove(const HttpRequest &request, Database &database, const Settings &settings)
{
    RequestAuth auth;
    if (const auto refusal = authorize(request, settings, &auth))
        return HttpServer::ready(*refusal);

    // DELETE /object/<bucket>/<name> removes one; DELETE /object/<bucket> takes a list.
    const bool single = request.subPath.contains(u'/');
    QString bucket;
    QStringList names;
    try {
        if (single) {
            const ObjectAddress address = addressFrom(request.subPath);
            bucket = address.bucket;
            names << address.name;
        } else {
            bucket = request.subPath;
            if (!ObjectName::isValidBucket(bucket))
                throw StorageError::bucketNotFound();
            // A body that is not JSON yields an undefined value here, fails the array test and
            // gets the same 400 as a wrong type.
            const QJsonValue prefixes = QJsonDocument::fromJson(request.body).object().value("prefixes");
            if (!prefixes.isArray() || prefixes.toArray().isEmpty() || prefixes.toArray().size() > 1000)
                throw StorageError(400, QStringLiteral("InvalidRequest"),
                                   QStringLiteral("prefixes must be a list of 1 to 1000 object names"));
            // The whole list is checked before the job starts, so one bad name refuses the request
            // and nothing is deleted.
            for (const QJsonValue &value : prefixes.toArray()) {
                if (!value.isString())
                    throw StorageError(400, QStringLiteral("InvalidRequest"), QStringLiteral("prefixes must be texts"));
                if (const QString problem = ObjectName::problem(value.toString()); !problem.isEmpty())
                    throw StorageError::invalidKey(problem);
                names << value.toString();
            }
        }
    } catch (const StorageError &error) {
        return HttpServer::ready(error.response());
    }
    const ObjectFiles files(settings.storageDir());

    return database.run([=](PgConnection &pg) -> HttpResponse {
        try {
            // The names travel as one JSON parameter, so commas or quotes in a name need no
            // escaping in the SQL.
            const QByteArray nameList = QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact);
            // Row-level security keeps what the caller may not remove out of the DELETE.
            const PgResult removed = pg.transaction([&] {
                actAs(pg, auth);
                if (pg.exec("SELECT 1 FROM storage.buckets WHERE id = $1", {bucket.toUtf8()}).rows() == 0)
                    throw StorageError::bucketNotFound();
                // Column 0 is the answer for the client, column 1 the id that leads to the file.
                // Names with no matching row are left out without an error, and a name listed
                // twice matches its row once.
                return pg.exec(R"SQL(
DELETE FROM storage.objects
 WHERE bucket_id = $1 AND name IN (SELECT jsonb_array_elements_text($2::jsonb))
RETURNING json_build_object('name', name, 'bucket_id', bucket_id, 'owner', owner, 'id', id,
                            'updated_at', updated_at, 'created_at', created_at,
                            'last_accessed_at', last_accessed_at, 'metadata', metadata)::text, id)SQL",
                               {bucket.toUtf8(), nameList});
            });
            // The rows are gone for good: now the bytes.
            QJsonArray answer;
            // A failed transaction throws before this loop, so a refused deletion leaves the files
            // alone.
            for (int row = 0; row < removed.rows(); ++row) {
                answer.append(QJsonDocument::fromJson(removed.value(row, 0)).object());
                const QString path = files.pathFor(bucket, removed.text(row, 1), false);
                // The row is already gone, so a failure here is logged and the request still
                // succeeds.
                if (!path.isEmpty() && !QFile::remove(path))
                    qWarning() << "storage: cannot remove object file" << path;
            }
            // No removed row means that the name does not exist or that the caller may not remove
            // it; both answer not found here. The list form gives an empty array instead.
            if (single) {
                if (answer.isEmpty())
                    throw StorageError::objectNotFound();
                return HttpResponse::json(200, QJsonObject{{"message", "Successfully deleted"}});
            }
            return HttpResponse::json(200, QJsonDocument(answer));
        } catch (const StorageError &error) {
            return error.response();
        } catch (const PgError &error) {
            return StorageError::fromPg(error).response();
        }
    });
}
