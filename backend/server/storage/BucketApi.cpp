/*
 * Answers the bucket routes by checking the request first and then running SQL as the caller. The
 * route handler authorizes, splits the path and picks an action; malformed input is answered at
 * once, without using the database. Every action but emptying goes through asCaller, which opens a
 * transaction, takes on the caller's identity and turns thrown errors into responses. Emptying
 * drives its own transaction, because the object files may go only after it has finished.
 */
#include "BucketApi.h"

#include "Database.h"
#include "HttpServer.h"
#include "ObjectFiles.h"
#include "ObjectName.h"
#include "Settings.h"
#include "StorageCommon.h"
#include "StorageError.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace StorageCommon;

namespace {

// Names the columns without a table prefix, so it fits any FROM that exposes the columns of
// storage.buckets: the table itself for one bucket, the numbered subquery for the list.
const QByteArray kBucketJson = R"SQL(json_build_object(
  'id', id, 'name', name, 'owner', owner, 'public', public, 'file_size_limit', file_size_limit,
  'allowed_mime_types', allowed_mime_types, 'created_at', created_at, 'updated_at', updated_at))SQL";

StorageError invalid(const QString &message)
{
    return StorageError(400, QStringLiteral("InvalidRequest"), message);
}

// What a create or update sets: only the members the body carries.
struct BucketFields {
    // No value means the body left it out or sent null; creation then stores false and an update
    // keeps the old value.
    std::optional<bool> isPublic;
    // Separate from the value because null has a meaning here: on update a missing member keeps
    // the stored limit, while an explicit null clears it.
    bool hasSizeLimit = false;
    std::optional<qint64> sizeLimit;   // none with hasSizeLimit: no limit
    bool hasMimeTypes = false;
    std::optional<QStringList> mimeTypes;
};

// A size as a number of bytes or a text with a unit ("5MB").
std::optional<qint64> sizeFrom(const QJsonValue &value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.isDouble()) {
        const double bytes = value.toDouble();
        // The range test comes first, so the cast to qint64 is always defined. Up to 1e15 a double
        // holds whole numbers exactly, so the comparison after the cast catches just fractions:
        // 1024.5 becomes 1024 and is refused.
        if (bytes < 1 || bytes > 1e15 || bytes != double(qint64(bytes)))
            throw invalid(QStringLiteral("file_size_limit must be a whole number of bytes above 0"));
        return qint64(bytes);
    }
    static const QRegularExpression withUnit(QStringLiteral("^\\s*(\\d{1,12})\\s*(B|KB|MB|GB)?\\s*$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const auto match = withUnit.match(value.toString());
    if (!value.isString() || !match.hasMatch())
        throw invalid(QStringLiteral("file_size_limit must be bytes or a size such as \"5MB\""));
    const QString unit = match.captured(2).toUpper();
    // Units are powers of 1024, and a missing unit counts as bytes: "5MB" gives 5 * 1048576 =
    // 5242880.
    const qint64 factor = unit == QLatin1String("GB") ? 1LL << 30 : unit == QLatin1String("MB") ? 1LL << 20
                        : unit == QLatin1String("KB") ? 1LL << 10 : 1;
    const qint64 bytes = match.captured(1).toLongLong() * factor;
    // The pattern admits "0" and "0KB"; they are refused here, as 0 is in the number branch.
    if (bytes < 1)
        throw invalid(QStringLiteral("file_size_limit must be above 0"));
    return bytes;
}

BucketFields fieldsFrom(const QJsonObject &body)
{
    BucketFields fields;
    if (body.contains("public") && !body.value("public").isNull()) {
        if (!body.value("public").isBool())
            throw invalid(QStringLiteral("public must be true or false"));
        fields.isPublic = body.value("public").toBool();
    }
    if (body.contains("file_size_limit")) {
        fields.hasSizeLimit = true;
        fields.sizeLimit = sizeFrom(body.value("file_size_limit"));
    }
    if (body.contains("allowed_mime_types")) {
        fields.hasMimeTypes = true;
        const QJsonValue types = body.value("allowed_mime_types");
        // A null list leaves mimeTypes without a value while hasMimeTypes is set, so an update
        // clears the stored list.
        if (!types.isNull()) {
            if (!types.isArray() || types.toArray().size() > 100)
                throw invalid(QStringLiteral("allowed_mime_types must be a list of types"));
            QStringList list;
            static const QRegularExpression type(QStringLiteral("^[A-Za-z0-9!#$&^_.+-]+/([A-Za-z0-9!#$&^_.+-]+|\\*)$"));
            for (const QJsonValue &entry : types.toArray()) {
                if (!entry.isString() || !type.match(entry.toString()).hasMatch())
                    throw invalid(QStringLiteral("allowed_mime_types holds something that is not a type"));
                list << entry.toString();
            }
            fields.mimeTypes = list;
        }
    }
    return fields;
}

PgParam sizeParam(const BucketFields &fields)
{
    return fields.sizeLimit ? PgParam(QByteArray::number(*fields.sizeLimit)) : PgParam();
}

PgParam typesParam(const BucketFields &fields)
{
    return fields.mimeTypes ? PgParam(QJsonDocument(QJsonArray::fromStringList(*fields.mimeTypes)).toJson(QJsonDocument::Compact))
                            : PgParam();
}

using Work = std::function<HttpResponse(PgConnection &)>;

// Runs `work` as the caller inside one transaction; storage refusals and database errors
// become the storage service's answers.
QFuture<HttpResponse> asCaller(Database &database, const RequestAuth &auth, Work work)
{
    // The task owns its auth and work, because the future may finish after the calling function
    // has returned.
    return database.run([auth, work = std::move(work)](PgConnection &pg) -> HttpResponse {
        try {
            return pg.transaction([&] {
                // Must come before the work, so that its statements run with the caller's rights.
                actAs(pg, auth);
                return work(pg);
            });
        } catch (const StorageError &error) {
            return error.response();
        } catch (const PgError &error) {
            return StorageError::fromPg(error).response();
        }
    });
}

HttpResponse message(const char *text)
{
    return HttpResponse::json(200, QJsonObject{{"message", QString::fromLatin1(text)}});
}

// Removes the files of removed object rows (after the rows are gone for good).
void removeFiles(const Settings &settings, const QString &bucket, const QStringList &ids)
{
    const ObjectFiles files(settings.storageDir());
    for (const QString &id : ids) {
        const QString path = files.pathFor(bucket, id, false);
        // A failure is only logged: the rows are already gone, so the request still reports
        // success. Ids that give an empty path are skipped.
        if (!path.isEmpty() && !QFile::remove(path))
            qWarning() << "storage: cannot remove object file" << path;
    }
}

QFuture<HttpResponse> list(const HttpRequest &request, Database &database, const RequestAuth &auth)
{
    bool ok = true;
    // A text that is no number clears ok and is refused below; a missing parameter leaves ok true
    // and takes the default.
    const int limit = request.hasQuery("limit") ? request.queryValue("limit").toInt(&ok) : 1000;
    bool offsetOk = true;
    const int offset = request.hasQuery("offset") ? request.queryValue("offset").toInt(&offsetOk) : 0;
    const QString column = request.queryValue("sortColumn");
    const QString order = request.queryValue("sortOrder").toLower();
    // The empty entry stands for a missing sortColumn, which sorts by name.
    static const QStringList columns{"", "id", "name", "created_at", "updated_at"};
    if (!ok || !offsetOk || limit < 1 || limit > 1000 || offset < 0 || !columns.contains(column)
        || (!order.isEmpty() && order != QLatin1String("asc") && order != QLatin1String("desc")))
        return HttpServer::ready(invalid(QStringLiteral("limit, offset, sortColumn or sortOrder is not valid")).response());
    // The column and direction come from the fixed lists above.
    const QByteArray orderBy = (column.isEmpty() ? QByteArray("name") : column.toLatin1())
        + (order == QLatin1String("desc") ? " DESC" : " ASC") + ", id";
    const QString search = request.queryValue("search").left(100);
    return asCaller(database, auth, [=](PgConnection &pg) {
        // Rows are numbered after the search has filtered them, so paging counts matches: offset
        // 20 and limit 10 keep n from 21 to 30. The id ends the sort so that buckets with equal
        // names or times keep one order from page to page. strpos compares plain text, so % and _
        // in the search match only themselves. With no rows, coalesce answers [] instead of NULL.
        const PgResult rows = pg.exec(
            "SELECT coalesce(json_agg(" + kBucketJson + " ORDER BY n), '[]')::text FROM ("
            "  SELECT *, row_number() OVER (ORDER BY " + orderBy + ") AS n FROM storage.buckets"
            "   WHERE $1 = '' OR strpos(lower(name), lower($1)) > 0) b"
            " WHERE n > $3::int AND n <= $3::int + $2::int",
            {search.toUtf8(), QByteArray::number(limit), QByteArray::number(offset)});
        return HttpResponse::rawJson(200, rows.value(0, 0));
    });
}

QFuture<HttpResponse> create(const HttpRequest &request, Database &database, const RequestAuth &auth)
{
    QString id;
    QString name;
    BucketFields fields;
    try {
        // Errors are caught here because asCaller handles only what is thrown inside its task.
        const QJsonObject body = bodyObject(request);
        name = body.value("name").toString();
        // Either member can stand in for the other: {"name":"a"} and {"id":"a"} both give id a and
        // name a. Only the id has to meet the bucket naming rule; a separate name is limited just
        // by its length.
        id = body.value("id").isString() ? body.value("id").toString() : name;
        if (name.isEmpty())
            name = id;
        if (!ObjectName::isValidBucket(id) || name.size() > 100)
            throw StorageError(400, QStringLiteral("InvalidBucketName"),
                               QStringLiteral("Bucket name invalid: use 1 to 63 lower-case letters, digits, '-' or '_'"));
        fields = fieldsFrom(body);
    } catch (const StorageError &error) {
        return HttpServer::ready(error.response());
    }
    return asCaller(database, auth, [=](PgConnection &pg) {
        // A missing limit and a null one both insert NULL, so the has... flags are not needed
        // here. The owner is taken from the database session, not from the body.
        pg.exec("INSERT INTO storage.buckets (id, name, owner, public, file_size_limit, allowed_mime_types) "
                "VALUES ($1, $2, auth.uid(), $3::boolean, $4::bigint, "
                "        (SELECT array_agg(t) FROM jsonb_array_elements_text($5::jsonb) t))",
                {id.toUtf8(), name.toUtf8(), fields.isPublic.value_or(false) ? "true" : "false", sizeParam(fields),
                 typesParam(fields)});
        // The answer carries the id under "name", even when the body gave a different name.
        return HttpResponse::json(200, QJsonObject{{"name", id}});
    });
}

QFuture<HttpResponse> update(const HttpRequest &request, Database &database, const RequestAuth &auth,
                             const QString &id)
{
    BucketFields fields;
    try {
        fields = fieldsFrom(bodyObject(request));
    } catch (const StorageError &error) {
        return HttpServer::ready(error.response());
    }
    return asCaller(database, auth, [=](PgConnection &pg) {
        // The boolean flags tell keeping from clearing. For {"file_size_limit":null}, $3 is true
        // and $4 is NULL, so the limit is cleared; for {} both flags are false, coalesce keeps
        // public, and only updated_at changes.
        const PgResult updated = pg.exec(
            "UPDATE storage.buckets SET public = coalesce($2::boolean, public), "
            "  file_size_limit = CASE WHEN $3::boolean THEN $4::bigint ELSE file_size_limit END, "
            "  allowed_mime_types = CASE WHEN $5::boolean "
            "    THEN (SELECT array_agg(t) FROM jsonb_array_elements_text($6::jsonb) t) ELSE allowed_mime_types END, "
            "  updated_at = now() WHERE id = $1 RETURNING id",
            {id.toUtf8(), fields.isPublic ? PgParam(*fields.isPublic ? "true" : "false") : PgParam(),
             fields.hasSizeLimit ? "true" : "false", sizeParam(fields), fields.hasMimeTypes ? "true" : "false",
             typesParam(fields)});
        // No row comes back when the id does not exist or row-level security keeps it from the
        // caller; both are answered as not found.
        if (updated.rows() == 0)
            throw StorageError::bucketNotFound();
        return message("Successfully updated");
    });
}

} // namespace

namespace BucketApi {

void addRoutes(HttpServer &server, Database &database, const Settings &settings)
{
    // The handler keeps references, so database and settings must outlive the server's routes.
    server.route("", QStringLiteral("/storage/v1/bucket"), [&database, &settings](const HttpRequest &request) {
        RequestAuth auth;
        if (const auto refusal = authorize(request, settings, &auth))
            return HttpServer::ready(*refusal);
        // "" (the list), "/<id>" or "/<id>/empty".
        QString rest = request.subPath;
        if (!rest.isEmpty() && !rest.startsWith(u'/'))
            return HttpServer::ready(StorageError(404, QStringLiteral("not_found"), QStringLiteral("Not found")).response());
        // Empty parts are dropped, so /photos/ and /photos name the same bucket.
        const QStringList parts = rest.split(u'/', Qt::SkipEmptyParts);
        const QByteArray &method = request.method;
        if (parts.isEmpty()) {
            if (method == "GET")
                return list(request, database, auth);
            if (method == "POST")
                return create(request, database, auth);
        }
        // The id is validated before it reaches SQL or a file path. Other methods on the bare list
        // path also end here, as bucket not found rather than 405.
        if (parts.isEmpty() || parts.size() > 2 || !ObjectName::isValidBucket(parts[0])
            || (parts.size() == 2 && parts[1] != QLatin1String("empty")))
            return HttpServer::ready(StorageError::bucketNotFound().response());
        const QString id = parts[0];
        // The tasks below copy this pointer instead of the whole Settings object.
        const Settings *config = &settings;

        if (parts.size() == 2 && method == "POST") {
            // asCaller does not fit here: its work runs inside the transaction, and the files must
            // wait until that has returned. If a statement fails, the exception skips removeFiles
            // and no file is touched.
            return database.run([id, config, auth](PgConnection &pg) -> HttpResponse {
                try {
                    const PgResult removed = pg.transaction([&] {
                        actAs(pg, auth);
                        // Tells a missing bucket from an empty one, since the DELETE returns no
                        // rows for either.
                        if (pg.exec("SELECT 1 FROM storage.buckets WHERE id = $1", {id.toUtf8()}).rows() == 0)
                            throw StorageError::bucketNotFound();
                        // Row-level security keeps what the caller may not remove in place.
                        return pg.exec("DELETE FROM storage.objects WHERE bucket_id = $1 RETURNING id::text",
                                       {id.toUtf8()});
                    });
                    // The rows are gone for good: now the bytes.
                    QStringList ids;
                    // RETURNING lists only the rows really deleted, so files of objects that
                    // row-level security kept stay in place.
                    for (int row = 0; row < removed.rows(); ++row)
                        ids << removed.text(row, 0);
                    removeFiles(*config, id, ids);
                    return message("Successfully emptied");
                } catch (const StorageError &error) {
                    return error.response();
                } catch (const PgError &error) {
                    return StorageError::fromPg(error).response();
                }
            });
        }
        if (parts.size() == 1 && method == "GET") {
            return asCaller(database, auth, [id](PgConnection &pg) {
                const PgResult row = pg.exec("SELECT " + kBucketJson + "::text FROM storage.buckets WHERE id = $1",
                                             {id.toUtf8()});
                if (row.rows() == 0)
                    throw StorageError::bucketNotFound();
                return HttpResponse::rawJson(200, row.value(0, 0));
            });
        }
        if (parts.size() == 1 && method == "PUT")
            return update(request, database, auth, id);
        if (parts.size() == 1 && method == "DELETE") {
            return asCaller(database, auth, [id, config](PgConnection &pg) {
                // This check separates two answers: a bucket the caller cannot see is not found,
                // while one that is visible but that the DELETE leaves in place gives 403.
                if (pg.exec("SELECT 1 FROM storage.buckets WHERE id = $1", {id.toUtf8()}).rows() == 0)
                    throw StorageError::bucketNotFound();
                // The objects' foreign key refuses the removal of a bucket that still holds any,
                // seen or not by the caller.
                try {
                    if (pg.exec("DELETE FROM storage.buckets WHERE id = $1 RETURNING id", {id.toUtf8()}).rows() == 0)
                        throw StorageError(403, QStringLiteral("Unauthorized"),
                                           QStringLiteral("new row violates row-level security policy"));
                } catch (const PgError &error) {
                    // 23503 is PostgreSQL's foreign key violation: an object still refers to the
                    // bucket. Other database errors pass on to asCaller, which maps them.
                    if (error.sqlState == "23503")
                        throw StorageError(409, QStringLiteral("InvalidRequest"),
                                           QStringLiteral("The bucket you tried to delete is not empty"));
                    throw;
                }
                QDir(QDir(config->storageDir()).filePath(id)).removeRecursively();
                return message("Successfully deleted");
            });
        }
        // Reached by a valid bucket path with an unsupported method, such as POST on /photos or
        // GET on /photos/empty.
        return HttpServer::ready(StorageError(405, QStringLiteral("InvalidRequest"), QStringLiteral("Method not allowed")).response());
    });
}

} // namespace BucketApi
