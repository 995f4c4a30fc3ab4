/*
 * Issues addresses that open one object for a limited time, and serves the object when such an
 * address is used. sign() reads the rows under the caller's role and puts "<bucket>/<name>" and an
 * expiry into a signed token for each name it finds. fetch() takes no caller identity: it compares
 * that claim with the requested address and then reads the row under the connection's own role.
 * The read permission is thus tested at signing, while the row is looked up afresh on each fetch.
 */
#include "SignedUrls.h"

#include "Database.h"
#include "HttpServer.h"
#include "Jwt.h"
#include "ObjectName.h"
#include "Settings.h"
#include "StorageCommon.h"
#include "StorageError.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

using namespace StorageCommon;

namespace {

// Ten years of 365 days, 315360000 seconds.
constexpr qint64 kMaxExpirySeconds = 10LL * 365 * 24 * 3600;
constexpr int kMaxPaths = 1000;

StorageError invalid(const QString &message)
{
    return StorageError(400, QStringLiteral("InvalidRequest"), message);
}

qint64 expiresIn(const QJsonObject &body)
{
    const QJsonValue value = body.value("expiresIn");
    const double seconds = value.toDouble(-1);
    // A missing or non-numeric value fails isDouble(). The range is tested before the cast, as
    // converting a double too large for qint64 is undefined. The last test refuses fractions: 1.5
    // becomes 1, which differs from 1.5, while 3600 survives unchanged.
    if (!value.isDouble() || seconds < 1 || seconds > double(kMaxExpirySeconds) || seconds != double(qint64(seconds)))
        throw invalid(QStringLiteral("expiresIn must be a whole number of seconds from 1 to %1").arg(kMaxExpirySeconds));
    return qint64(seconds);
}

QString signedPath(const QString &bucket, const QString &name, const Settings &settings, qint64 seconds)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // fetch() builds the same "<bucket>/<name>" text from the requested address and compares it
    // with this claim, so the two forms must change together.
    const QString url = bucket + u'/' + name;
    // Both times come from one clock reading: signed at 1000 for 60 seconds, the token carries iat
    // 1000 and exp 1060.
    const QByteArray token = Jwt::sign(QJsonObject{{"url", url}, {"iat", now}, {"exp", now + seconds}},
                                       settings.jwtSecret);
    return QStringLiteral("/object/sign/") + url + QStringLiteral("?token=") + QString::fromLatin1(token);
}

// A file name for Content-Disposition: printable ASCII without quotes or backslashes.
QByteArray downloadName(const QString &wanted)
{
    QByteArray name;
    // Each UTF-16 unit gives one byte, so `a"b.txt` becomes a_b.txt and a character outside the
    // basic plane becomes two underscores. Quotes and line breaks would otherwise end the quoted
    // value or the header. The result is ASCII, so the cut at 200 cannot split a character.
    for (const QChar c : wanted)
        name += c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'"' && c != u'\\' ? char(c.unicode()) : '_';
    return name.left(200);
}

} // namespace

namespace SignedUrls {

QFuture<HttpResponse> sign(const HttpRequest &request, Database &database, const Settings &settings)
{
    RequestAuth auth;
    if (const auto refusal = authorize(request, settings, &auth))
        return HttpServer::ready(*refusal);

    // The path alone selects the form: "photos" asks for a batch with names in the body,
    // "photos/a.png" for that one object.
    const bool batch = !request.subPath.contains(u'/');
    QString bucket;
    QStringList names;
    qint64 seconds = 0;
    try {
        const QJsonObject body = bodyObject(request);
        seconds = expiresIn(body);
        if (batch) {
            bucket = request.subPath;
            if (!ObjectName::isValidBucket(bucket))
                throw StorageError::bucketNotFound();
            const QJsonArray paths = body.value("paths").toArray();
            if (!body.value("paths").isArray() || paths.isEmpty() || paths.size() > kMaxPaths)
                throw invalid(QStringLiteral("paths must be a list of 1 to %1 object names").arg(kMaxPaths));
            // Batch names are not put through ObjectName::problem(); one that matches no row gets
            // an error entry in the answer instead of failing the whole request.
            for (const QJsonValue &path : paths) {
                if (!path.isString())
                    throw invalid(QStringLiteral("paths must be texts"));
                names << path.toString();
            }
        } else {
            const ObjectAddress address = addressFrom(request.subPath);
            bucket = address.bucket;
            names << address.name;
        }
    } catch (const StorageError &error) {
        return HttpServer::ready(error.response());
    }

    // Capturing by value copies the object behind `settings`, so signing does not depend on the
    // reference still being valid when this runs.
    return database.run([=](PgConnection &pg) -> HttpResponse {
        try {
            // Which of the names the caller may read, under its row-level security.
            const QByteArray nameList = QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact);
            // The role set by actAs() ends with this transaction, and the tokens are made after
            // it. The names travel as one JSON parameter, so the statement is the same for 1 name
            // or 1000.
            const PgResult visible = pg.transaction([&] {
                actAs(pg, auth);
                return pg.exec("SELECT name FROM storage.objects "
                               "WHERE bucket_id = $1 AND name IN (SELECT jsonb_array_elements_text($2::jsonb))",
                               {bucket.toUtf8(), nameList});
            });
            QSet<QString> found;
            for (int row = 0; row < visible.rows(); ++row)
                found.insert(visible.text(row, 0));
            // A single request asked for one name, so any row found is that object.
            if (!batch) {
                if (found.isEmpty())
                    throw StorageError::objectNotFound();
                return HttpResponse::json(200, QJsonObject{{"signedURL", signedPath(bucket, names.first(), settings, seconds)}});
            }
            QJsonArray answer;
            // Walking the request's list and not the rows keeps its order and repeats: asking for
            // a, b, a gives three entries even though `found` holds each name once.
            for (const QString &name : names) {
                const bool ok = found.contains(name);
                answer.append(QJsonObject{{"path", name},
                                          {"signedURL", ok ? QJsonValue(signedPath(bucket, name, settings, seconds))
                                                           : QJsonValue()},
                                          {"error", ok ? QJsonValue() : QJsonValue(QStringLiteral("Either the object does not exist or you do not have access to it"))}});
            }
            return HttpResponse::json(200, QJsonDocument(answer));
        } catch (const StorageError &error) {
            return error.response();
        } catch (const PgError &error) {
            return StorageError::fromPg(error).response();
        }
    });
}

QFuture<HttpResponse> fetch(const HttpRequest &request, Database &database, const Settings &settings)
{
    ObjectAddress address;
    try {
        // A malformed address is reported before the token is looked at.
        address = addressFrom(request.subPath);
        const QByteArray token = request.queryValue("token").toUtf8();
        if (token.isEmpty())
            throw StorageError(400, QStringLiteral("InvalidJWT"), QStringLiteral("Missing token"));
        // Expiry is told apart from the other failures to give it its own message. A valid
        // signature is still not enough: the claims must name this address, hold a numeric exp and
        // carry no role, so a token made for a caller's identity is refused.
        const Jwt::Verified verified = Jwt::verify(token, settings.jwtSecret, QDateTime::currentSecsSinceEpoch());
        if (verified.failure == Jwt::Failure::Expired)
            throw StorageError(400, QStringLiteral("InvalidJWT"), QStringLiteral("jwt expired"));
        if (!verified.ok())
            throw StorageError(400, QStringLiteral("InvalidJWT"), QStringLiteral("invalid signature"));
        // The token opens the one object it names, and only a signing token opens anything.
        if (verified.claims.value("url").toString() != address.bucket + u'/' + address.name
            || !verified.claims.value("exp").isDouble() || verified.claims.contains("role"))
            throw StorageError(400, QStringLiteral("InvalidSignature"),
                               QStringLiteral("The url does not match the signature"));
    } catch (const StorageError &error) {
        return HttpServer::ready(error.response());
    }
    // Taken out here so that the closure keeps these values and not the request or settings.
    const QString storageDir = settings.storageDir();
    const QByteArray ifNoneMatch = request.header("if-none-match");
    const bool download = request.hasQuery("download");
    const QString downloadAs = request.queryValue("download");

    return database.run([=](PgConnection &pg) -> HttpResponse {
        try {
            // serveObject() reads these columns by position, so their order is part of its
            // contract. An object deleted or renamed since signing has no row here and gives a
            // 404, even while the token is valid.
            const PgResult row = pg.exec(R"SQL(
SELECT o.id, o.content_type, o.cache_control, o.metadata->>'eTag',
       to_char(o.updated_at AT TIME ZONE 'UTC', 'Dy, DD Mon YYYY HH24:MI:SS "GMT"')
  FROM storage.objects o WHERE o.bucket_id = $1 AND o.name = $2)SQL",
                                         {address.bucket.toUtf8(), address.name.toUtf8()});
            if (row.rows() == 0)
                throw StorageError::objectNotFound();
            HttpResponse response = serveObject(row, address.bucket, storageDir, ifNoneMatch);
            if (download) {
                // A bare ?download uses the last piece of the object's name, c.png for a/b/c.png;
                // ?download=x.png uses x.png.
                const QString name = downloadAs.isEmpty() ? address.name.section(u'/', -1) : downloadAs;
                response.withHeader("Content-Disposition", "attachment; filename=\"" + downloadName(name) + '"');
            }
            return response;
        } catch (const StorageError &error) {
            return error.response();
        } catch (const PgError &error) {
            return StorageError::fromPg(error).response();
        }
    });
}

} // namespace SignedUrls
