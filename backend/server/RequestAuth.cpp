#include "RequestAuth.h"

#include "ApiError.h"
#include "Jwt.h"

#include <QCache>
#include <QDateTime>
#include <QJsonDocument>
#include <optional>

namespace {
// Enough for the users of one shop's computers and then some; the oldest go first.
constexpr int kClaimsTextsPerThread = 256;
}

const QJsonObject &RequestAuth::anonClaims()
{
    static const QJsonObject claims{{"role", "anon"}};
    return claims;
}

const QByteArray &RequestAuth::anonClaimsJson()
{
    static const QByteArray text = QJsonDocument(anonClaims()).toJson(QJsonDocument::Compact);
    return text;
}

QByteArray RequestAuth::claimsJsonFor(const QByteArray &token, const QJsonObject &claims)
{
    // The key is the whole signed token, so one text can only ever be the claims it was
    // written from: another user's token, or the same user's next one, is another key.
    thread_local QCache<QByteArray, QByteArray> texts(kClaimsTextsPerThread);
    if (const QByteArray *known = texts.object(token))
        return *known;
    const QByteArray text = QJsonDocument(claims).toJson(QJsonDocument::Compact);
    texts.insert(token, new QByteArray(text));
    return text;
}

RequestAuth RequestAuth::resolve(const HttpRequest &request, const Settings &settings, Problem *problem)
{
    *problem = Problem::None;
    RequestAuth auth;
    QByteArray apiKey = request.header("apikey");
    if (apiKey.isEmpty())
        apiKey = request.queryValue("apikey").toUtf8();
    QByteArray bearer;
    const QByteArray authorization = request.header("authorization");
    if (authorization.left(7).compare("Bearer ", Qt::CaseInsensitive) == 0)
        bearer = authorization.mid(7).trimmed();

    const QByteArray publishable = settings.publishableKey.toUtf8();
    if (apiKey.isEmpty()) {
        *problem = Problem::MissingKey;
        return auth;
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    std::optional<Jwt::Verified> key;
    if (!apiKey.isEmpty() && apiKey != publishable) {
        // A key signed with our secret (for example a service key) is accepted too.
        key = Jwt::verify(apiKey, settings.jwtSecret, now);
        if (!key->ok()) {
            *problem = Problem::BadKey;
            return auth;
        }
        if (bearer.isEmpty())
            bearer = apiKey;
    }
    if (bearer.isEmpty() || bearer == publishable)
        return auth;

    // The key sent again as the bearer (as service callers do) is not checked twice.
    const Jwt::Verified token = key && bearer == apiKey ? *key : Jwt::verify(bearer, settings.jwtSecret, now);
    if (!token.ok()) {
        *problem = token.failure == Jwt::Failure::Expired ? Problem::ExpiredToken : Problem::BadToken;
        auth.tokenCheck = token;
        return auth;
    }
    const QByteArray role = token.claims.value("role").toString().toUtf8();
    if (role != "anon" && role != "authenticated" && role != "service_role") {
        *problem = Problem::BadToken;
        return auth;
    }
    auth.role = role;
    auth.claims = token.claims;
    auth.m_claimsJson = claimsJsonFor(bearer, token.claims);
    auth.userId = token.claims.value("sub").toString();
    auth.sessionId = token.claims.value("session_id").toString();
    return auth;
}

HttpResponse RequestAuth::restProblem(Problem problem, const Jwt::Verified &tokenCheck)
{
    switch (problem) {
    case Problem::MissingKey:
        return HttpResponse::json(401, QJsonObject{{"message", "No API key found in request"},
                                                   {"hint", "No `apikey` request header or url param was found."}});
    case Problem::BadKey:
        return HttpResponse::json(401, QJsonObject{{"message", "Invalid API key"},
                                                   {"hint", "Double check the publishable or service key."}});
    case Problem::ExpiredToken:
        return ApiError(401, "PGRST303", "JWT expired").response();
    case Problem::BadToken:
        // Readable but unacceptable claims are the REST layer's claims failure, the rest a
        // token it cannot decode or trust.
        switch (tokenCheck.failure) {
        case Jwt::Failure::NotYetValid:
            return ApiError(401, "PGRST303", "JWT not yet valid").response();
        case Jwt::Failure::IssuedInFuture:
            return ApiError(401, "PGRST303", "JWT issued at future").response();
        case Jwt::Failure::BadClaim:
            return ApiError(401, "PGRST303", "The JWT '" + tokenCheck.badClaim + "' claim must be a number").response();
        default:
            break;
        }
        return ApiError(401, "PGRST301", "JWT could not be decoded or its signature is invalid").response();
    case Problem::None:
        break;
    }
    return HttpResponse::empty(200);
}
