/*
 * Answers one page of a folder listing as JSON. The request is authorised and its body checked
 * first, so a bad field is refused before any database work; the values that pass are copied into
 * a database job. That job takes on the caller's rights, checks that the bucket exists and runs
 * one query that works out folders from the slashes in object names, sorts, numbers the rows and
 * cuts out the page. The JSON text built by the database is passed on as it is.
 */
#include "StorageListing.h"

#include "Database.h"
#include "HttpServer.h"
#include "ObjectName.h"
#include "Settings.h"
#include "StorageCommon.h"
#include "StorageError.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace StorageCommon;

namespace {

// A larger limit is refused with an error, not cut down to this.
constexpr int kMaxLimit = 1000;

StorageError invalid(const QString &message)
{
    return StorageError(400, QStringLiteral("InvalidRequest"), message);
}

// An absent or null field gives the fallback; everything else must be a JSON number without a
// fraction, with both bounds allowed. For limit, 1 and 1000 pass, while 0, 2.5 and the text "10"
// are refused.
int wholeNumber(const QJsonObject &body, const char *name, int fallback, int minimum, int maximum)
{
    const QJsonValue value = body.value(QLatin1String(name));
    if (value.isUndefined() || value.isNull())
        return fallback;
    const double number = value.toDouble(-1);
    // The cast drops a fraction, so comparing back finds it: 2.5 becomes 2, which differs from
    // 2.5.
    if (!value.isDouble() || number != double(qint64(number)) || number < minimum || number > maximum)
        throw invalid(QStringLiteral("%1 must be a whole number from %2 to %3").arg(QLatin1String(name)).arg(minimum).arg(maximum));
    return int(number);
}

// Sorting names come from this fixed list, never from the request.
QByteArray sortColumn(const QString &column)
{
    if (column.isEmpty() || column == QLatin1String("name"))
        return "name";
    if (column == QLatin1String("created_at") || column == QLatin1String("updated_at")
        || column == QLatin1String("last_accessed_at"))
        return column.toLatin1();
    throw invalid(QStringLiteral("sortBy.column must be name, created_at, updated_at or last_accessed_at"));
}

} // namespace

namespace StorageListing {

QFuture<HttpResponse> list(const HttpRequest &request, Database &database, const Settings &settings)
{
    RequestAuth auth;
    if (const auto refusal = authorize(request, settings, &auth))
        return HttpServer::ready(*refusal);

    QString bucket = request.subPath;
    QString prefix;
    QString search;
    int limit = 100;
    int offset = 0;
    // Joined into the SQL text, as a column name cannot be a bound parameter, so it must come from
    // sortColumn.
    QByteArray column;
    bool descending = false;
    try {
        if (!ObjectName::isValidBucket(bucket))
            throw StorageError::bucketNotFound();
        const QJsonObject body = bodyObject(request);
        if (!body.value("prefix").isUndefined() && !body.value("prefix").isNull() && !body.value("prefix").isString())
            throw invalid(QStringLiteral("prefix must be a text"));
        prefix = body.value("prefix").toString();
        // A folder is listed with its slash; the root is the empty prefix.
        while (prefix.startsWith(u'/'))
            prefix.remove(0, 1);
        // With its slash, "docs" becomes "docs/" and cannot also match a sibling such as
        // "docs-old/a.txt".
        if (!prefix.isEmpty() && !prefix.endsWith(u'/'))
            prefix += u'/';
        if (prefix.size() > ObjectName::kMaxBytes || prefix.contains(QStringLiteral("..")))
            throw invalid(QStringLiteral("prefix is not a folder name"));
        if (!body.value("search").isUndefined() && !body.value("search").isNull() && !body.value("search").isString())
            throw invalid(QStringLiteral("search must be a text"));
        search = body.value("search").toString().left(ObjectName::kMaxBytes);
        limit = wholeNumber(body, "limit", 100, 1, kMaxLimit);
        offset = wholeNumber(body, "offset", 0, 0, 1000000000);
        // A missing sortBy turns into an empty object, so column and order come out empty and mean
        // name, ascending.
        const QJsonObject sortBy = body.value("sortBy").toObject();
        column = sortColumn(sortBy.value("column").toString());
        const QString order = sortBy.value("order").toString().toLower();
        if (!order.isEmpty() && order != QLatin1String("asc") && order != QLatin1String("desc"))
            throw invalid(QStringLiteral("sortBy.order must be asc or desc"));
        descending = order == QLatin1String("desc");
    } catch (const StorageError &error) {
        return HttpServer::ready(error.response());
    }

    // Each visible object under the prefix gives its first name part below the prefix: a folder
    // when more parts follow, else the object itself. Folders sort by name; the search matches
    // the start of that part, whatever the letter case.
    const QByteArray direction = descending ? " DESC" : " ASC";
    // Below prefix "a/", the objects a/x.png, a/b/1 and a/b/2 leave x.png, b/1 and b/2 as rest;
    // DISTINCT ON folds the last two into one folder b. starts_with compares literally, so % and _
    // in a prefix are plain characters. Objects have a null CASE value and tie there, leaving the
    // chosen column to order them, with name settling equal times. Offset 20 and limit 10 keep
    // rows 21 to 30; an empty page gives [] through coalesce.
    const QByteArray sql = R"SQL(
WITH under AS (
  SELECT o.*, substr(o.name, length($2) + 1) AS rest
    FROM storage.objects o
   WHERE o.bucket_id = $1 AND starts_with(o.name, $2)
), parts AS (
  SELECT *, split_part(rest, '/', 1) AS part, position('/' IN rest) > 0 AS is_folder
    FROM under
   WHERE lower(left(rest, length($3))) = lower($3)
), entries AS (
  SELECT DISTINCT ON (part) part AS name, NULL::uuid AS id, NULL::timestamptz AS updated_at,
         NULL::timestamptz AS created_at, NULL::timestamptz AS last_accessed_at, NULL::jsonb AS metadata,
         true AS is_folder
    FROM parts WHERE is_folder
  UNION ALL
  SELECT part, id, updated_at, created_at, last_accessed_at, metadata, false
    FROM parts WHERE NOT is_folder
)
SELECT coalesce(json_agg(json_build_object(
         'name', name, 'id', id, 'updated_at', updated_at, 'created_at', created_at,
         'last_accessed_at', last_accessed_at, 'metadata', metadata) ORDER BY n), '[]')::text
  FROM (SELECT *, row_number() OVER (ORDER BY is_folder DESC, CASE WHEN is_folder THEN name END)SQL" + direction
        + ", " + column + direction + ", name" + direction + R"SQL() AS n
          FROM entries) ranked
 WHERE n > $5::bigint AND n <= $5::bigint + $4::bigint)SQL";

    return database.run([=](PgConnection &pg) -> HttpResponse {
        try {
            const QByteArray json = pg.transaction([&] {
                actAs(pg, auth);
                // Without this check an unknown bucket would look like an empty folder.
                if (pg.exec("SELECT 1 FROM storage.buckets WHERE id = $1", {bucket.toUtf8()}).rows() == 0)
                    throw StorageError::bucketNotFound();
                return pg.exec(sql, {bucket.toUtf8(), prefix.toUtf8(), search.toUtf8(), QByteArray::number(limit),
                                     QByteArray::number(offset)})
                    .value(0, 0);
            });
            return HttpResponse::rawJson(200, json);
        } catch (const StorageError &error) {
            return error.response();
        } catch (const PgError &error) {
            return StorageError::fromPg(error).response();
        }
    });
}

} // namespace StorageListing
