/*
 * Turns each request below /api/v1/app/ into one call of an app_api function in the database. The
 * path and method pick the operation first; then the token, the ids in the path, the body and the
 * query are checked in that order, and the first failure is the answer. The checking helpers
 * return nothing on failure and leave the answer in the refusal they were given. What passes goes
 * to a database worker as a statement with bound parameters, where AppApiCall::run applies the
 * user's role and claims. Whether this user may do it is decided there, not here.
 */
#include "AppApiService.h"

#include "AppApiCall.h"
#include "Database.h"
#include "Jwt.h"
#include "Settings.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {

HttpResponse failure(int status, const QString &message)
{
    return HttpResponse::json(status, QJsonObject{{"message", message}});
}

// The signed-in user's claims from "Authorization: Bearer <access token>", or a failure.
std::optional<QByteArray> userClaims(const HttpRequest &request, const Settings &settings, HttpResponse *refusal)
{
    const QByteArray authorization = request.header("authorization");
    // The scheme is compared without regard to case, so "bearer abc" passes too. The seven
    // characters cut off are the word and its space; a header with nothing after them counts as
    // not signed in.
    if (authorization.left(7).compare("Bearer ", Qt::CaseInsensitive) != 0 || authorization.mid(7).trimmed().isEmpty()) {
        *refusal = failure(401, "Sign in required");
        return std::nullopt;
    }
    const Jwt::Verified token =
        Jwt::verify(authorization.mid(7).trimmed(), settings.jwtSecret, QDateTime::currentSecsSinceEpoch());
    if (!token.ok()) {
        *refusal = failure(401, token.failure == Jwt::Failure::Expired ? QStringLiteral("Session expired, please sign in again")
                                                                        : QStringLiteral("Invalid access token"));
        return std::nullopt;
    }
    // A good signature is not enough: the token must carry the role "authenticated" and a UUID as
    // its "sub". QUuid::fromString answers a null id for text it cannot read, so a missing "sub"
    // ends here as well.
    if (token.claims.value("role").toString() != "authenticated"
        || QUuid::fromString(token.claims.value("sub").toString()).isNull()) {
        *refusal = failure(401, "Sign in required");
        return std::nullopt;
    }
    return QJsonDocument(token.claims).toJson(QJsonDocument::Compact);
}

// The body as a JSON object; an empty body counts as {} where `emptyAllowed`.
std::optional<QByteArray> bodyObject(const HttpRequest &request, bool emptyAllowed, HttpResponse *refusal)
{
    // Where an empty body is not allowed it falls through to the parser, which rejects it, so it
    // gets the same 400 as broken JSON.
    if (request.body.trimmed().isEmpty() && emptyAllowed)
        return QByteArray("{}");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *refusal = failure(400, "The request body must be a JSON object");
        return std::nullopt;
    }
    return document.toJson(QJsonDocument::Compact);
}

bool isBusinessId(const QString &text)
{
    // QUuid also reads the form in braces, which has 38 characters. The length leaves only the
    // plain one: 32 hex digits and 4 hyphens.
    return !QUuid::fromString(text).isNull() && text.size() == 36;
}

std::optional<QByteArray> memberId(const QString &text)
{
    bool ok = false;
    const qlonglong id = text.toLongLong(&ok);
    // Printing the number again must give the same text, so a member has one spelling: "7" passes,
    // while "007" and "+7" both read as 7 and are refused. A number too large for 64 bits clears
    // ok.
    if (!ok || id <= 0 || QString::number(id) != text)
        return std::nullopt;
    return QByteArray::number(id);
}

} // namespace

void AppApiService::registerRoutes(HttpServer &server, Database &database, const Settings &settings)
{
    // Both are captured by reference, so the database and the settings must live as long as the
    // server can call this route.
    server.route("", "/api/v1/app/", [&database, &settings](const HttpRequest &request) {
        return handle(request, database, settings);
    });
}

QFuture<HttpResponse> AppApiService::handle(const HttpRequest &request, Database &database, const Settings &settings)
{
    // Empty parts are dropped, so a doubled or trailing slash makes no difference:
    // "account/delete/" is still the two parts compared below.
    const QStringList parts = request.subPath.split('/', Qt::SkipEmptyParts);
    const QByteArray &method = request.method;

    // Which operation, before anything else, so unknown paths answer 404 whoever asks.
    enum class Op { None, CreateBusiness, AddMember, UpdateMember, RemoveMember, DeleteAccount };
    Op op = Op::None;
    // Keeps two refusals apart: a known path with the wrong method leaves op at None and answers
    // 405, an unknown path answers 404.
    bool pathKnown = true;
    if (parts == QStringList{"businesses"})
        op = method == "POST" ? Op::CreateBusiness : Op::None;
    else if (parts.size() == 3 && parts[0] == "businesses" && parts[2] == "members")
        op = method == "POST" ? Op::AddMember : Op::None;
    else if (parts.size() == 4 && parts[0] == "businesses" && parts[2] == "members")
        op = method == "PUT" ? Op::UpdateMember : method == "DELETE" ? Op::RemoveMember : Op::None;
    else if (parts == QStringList{"account", "delete"})
        op = method == "POST" ? Op::DeleteAccount : Op::None;
    else
        pathKnown = false;
    if (!pathKnown)
        return HttpServer::ready(failure(404, "Not found"));
    if (op == Op::None)
        return HttpServer::ready(failure(405, "Method not allowed"));

    HttpResponse refusal;
    const auto claims = userClaims(request, settings, &refusal);
    if (!claims)
        return HttpServer::ready(refusal);

    QByteArray businessId;
    QByteArray member;
    if (op == Op::AddMember || op == Op::UpdateMember || op == Op::RemoveMember) {
        // parts[1] exists because these operations are chosen only for paths of three or four
        // parts. A malformed id answers 404, the status statusFor also gives when a function
        // reports P0002.
        if (!isBusinessId(parts[1]))
            return HttpServer::ready(failure(404, "Business not found"));
        businessId = parts[1].toLatin1();
    }
    if (op == Op::UpdateMember || op == Op::RemoveMember) {
        const auto id = memberId(parts[3]);
        if (!id)
            return HttpServer::ready(failure(404, "Member not found"));
        member = *id;
    }
    std::optional<QByteArray> body = QByteArray("{}");
    // RemoveMember is left out, so a body sent with DELETE is ignored. For DeleteAccount the body
    // may be empty and is not passed on, but one that is not an object, such as [], is still
    // refused.
    if (op == Op::CreateBusiness || op == Op::AddMember || op == Op::UpdateMember || op == Op::DeleteAccount) {
        body = bodyObject(request, op == Op::DeleteAccount, &refusal);
        if (!body)
            return HttpServer::ready(refusal);
    }
    const QString permanent = request.queryValue("permanent").toLower();
    // Absent or empty means false further down. Other words are refused rather than read as false:
    // "TRUE" was lower-cased and passes, "1" answers 400.
    if (op == Op::RemoveMember && !permanent.isEmpty() && permanent != "true" && permanent != "false")
        return HttpServer::ready(failure(400, "\"permanent\" must be true or false"));

    QByteArray sql;
    QList<PgParam> params;
    int status = 200;
    // The order of params must match $1, $2, $3 in the statement. delete_account takes none: the
    // claims set for the transaction are what tells it who asks.
    switch (op) {
    case Op::CreateBusiness:
        sql = "SELECT app_api.create_business($1::jsonb)::text";
        params = {*body};
        status = 201;
        break;
    case Op::AddMember:
        sql = "SELECT app_api.add_member($1::uuid, $2::jsonb)::text";
        params = {businessId, *body};
        status = 201;
        break;
    case Op::UpdateMember:
        sql = "SELECT app_api.update_member($1::uuid, $2::bigint, $3::jsonb)::text";
        params = {businessId, member, *body};
        break;
    case Op::RemoveMember:
        sql = "SELECT app_api.remove_member($1::uuid, $2::bigint, $3::boolean)::text";
        params = {businessId, member, permanent == "true" ? QByteArray("true") : QByteArray("false")};
        break;
    case Op::DeleteAccount:
        sql = "SELECT app_api.delete_account()::text";
        break;
    case Op::None:
        break;
    }
    const QByteArray claimsJson = *claims;
    // Everything is captured by value, because the work runs on a database worker and may start
    // after this function has returned.
    return database.run([claimsJson, sql, params, status](PgConnection &connection) {
        return AppApiCall::run(connection, claimsJson, sql, params, status);
    });
}
