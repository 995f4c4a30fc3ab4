#include "SignedInUser.h"

#include "AuthError.h"
#include "AuthRequest.h"
#include "AuthSessions.h"
#include "AuthUser.h"
#include "PgConnection.h"

#include <QJsonObject>
#include <QUuid>

namespace {

struct Caller {
    QString userId;
    QString sessionId;
};

Caller caller(PgConnection &connection, const AuthContext &context, const HttpRequest &request)
{
    const QJsonObject claims = AuthRequest::bearerClaims(request, context.settings);
    Caller who{claims.value("sub").toString(), claims.value("session_id").toString()};
    if (QUuid::fromString(who.sessionId).isNull() || !AuthSessions::exists(connection, who.sessionId))
        throw AuthError(403, "session_not_found", "Session from session_id claim in JWT does not exist");
    return who;
}

} // namespace

namespace SignedInUser {

HttpResponse user(PgConnection &connection, const AuthContext &context, const HttpRequest &request)
{
    const Caller who = caller(connection, context, request);
    const auto user = AuthUser::byId(connection, who.userId);
    if (!user)
        throw AuthError(403, "user_not_found", "User from sub claim in JWT does not exist");
    return HttpResponse::json(200, user->toMap());
}

HttpResponse logout(PgConnection &connection, const AuthContext &context, const HttpRequest &request)
{
    QString scope = request.queryValue("scope");
    if (scope.isEmpty())
        scope = "global";
    if (scope != "global" && scope != "local" && scope != "others")
        throw AuthError::validation("Unsupported logout scope \"" + scope.left(40) + "\"");
    const Caller who = caller(connection, context, request);
    AuthSessions::end(connection, who.userId, who.sessionId, scope);
    return HttpResponse::empty(204);
}

} // namespace SignedInUser
