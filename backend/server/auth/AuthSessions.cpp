/*
 * Turns a proven user id or a refresh token into the JSON session reply, and deletes session rows
 * at sign-out. The database functions open and rotate sessions, while the access token is signed
 * here and is not stored by this code. start and refresh follow one path: make a random token,
 * pass only its hash to the database, reload the user, then let reply put the plain token into the
 * answer. That answer is the only place the plain token leaves this code, so a lost reply cannot
 * be repeated.
 */
#include "AuthSessions.h"

#include "AuthError.h"
#include "AuthTokens.h"
#include "Jwt.h"
#include "PgConnection.h"

#include <QDateTime>
#include <QJsonArray>

namespace {

// The claims copy the user's data as loaded for this reply, so a change to the user shows in the
// token only after the next refresh. signedInAt goes into "amr" and stays the same across
// refreshes, while "iat" moves on.
QJsonObject reply(const AuthContext &context, const AuthUser &user, const QString &sessionId, const QString &method,
                  qint64 signedInAt, const QByteArray &refreshToken)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The claim and the reply share this one value, so they cannot differ by a second. With
    // accessTokenSeconds 3600 and now 1000, both say 4600.
    const qint64 expiresAt = now + context.settings.accessTokenSeconds;
    const QJsonObject claims{
        {"iss", context.issuer()},
        {"sub", user.id},
        {"aud", user.aud},
        {"exp", expiresAt},
        {"iat", now},
        {"email", user.email},
        {"phone", user.phone},
        {"app_metadata", user.appMetaData},
        {"user_metadata", user.userMetaData},
        {"role", "authenticated"},
        {"aal", "aal1"},
        {"amr", QJsonArray{QJsonObject{{"method", method}, {"timestamp", signedInAt}}}},
        {"session_id", sessionId},
        {"is_anonymous", user.isAnonymous},
    };
    return QJsonObject{
        {"access_token", QString::fromLatin1(Jwt::sign(claims, context.settings.jwtSecret))},
        {"token_type", "bearer"},
        {"expires_in", context.settings.accessTokenSeconds},
        {"expires_at", expiresAt},
        {"refresh_token", QString::fromLatin1(refreshToken)},
        {"user", user.toMap()},
    };
}

AuthUser requireUser(PgConnection &connection, const QString &userId)
{
    const auto user = AuthUser::byId(connection, userId);
    if (!user)
        throw AuthError(403, "user_not_found", "User from sub claim in JWT does not exist");
    return *user;
}

} // namespace

namespace AuthSessions {

QJsonObject start(PgConnection &connection, const AuthContext &context, const QString &userId, const QString &method)
{
    const QByteArray refreshToken = AuthTokens::randomToken();
    // The database's now() serves as sign-in time here, because refresh later reads the session's
    // created_at from the same clock.
    const PgResult row = connection.exec(
        "SELECT s::text, extract(epoch FROM now())::bigint FROM auth.start_session($1::uuid, $2, $3) s",
        {userId.toUtf8(), method.toUtf8(), AuthTokens::sha256Hex(refreshToken)});
    const AuthUser user = requireUser(connection, userId);
    return reply(context, user, row.text(0, 0), method, row.value(0, 1).toLongLong(), refreshToken);
}

QJsonObject refresh(PgConnection &connection, const AuthContext &context, const QByteArray &refreshToken)
{
    const QByteArray next = AuthTokens::randomToken();
    // The LEFT JOIN keeps the status row when no session matches; an inner join would drop it and
    // the status with it.
    const PgResult row = connection.exec(
        "SELECT r.status, r.user_id::text, r.session_id::text, s.amr_method, extract(epoch FROM s.created_at)::bigint "
        "FROM auth.rotate_refresh_token($1, $2) r LEFT JOIN auth.sessions s ON s.id = r.session_id",
        {AuthTokens::sha256Hex(refreshToken), AuthTokens::sha256Hex(next)});
    const QByteArray status = row.value(0, 0);
    // The rotation is one statement outside any wider transaction, so the ending of a session
    // whose spent token came back stays done although the request fails.
    if (status == "reused")
        throw AuthError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    // Every status other than "reused" and "ok" is answered as an unknown token.
    if (status != "ok")
        throw AuthError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    const AuthUser user = requireUser(connection, row.text(0, 1));
    return reply(context, user, row.text(0, 2), row.text(0, 3), row.value(0, 4).toLongLong(), next);
}

// An unrecognised scope falls to the last branch and ends just the given session. Both
// single-session conditions also name the user, so an id belonging to someone else deletes
// nothing. sessionId must be valid UUID text except for "global", which does not read it.
void end(PgConnection &connection, const QString &userId, const QString &sessionId, const QString &scope)
{
    if (scope == QLatin1String("global"))
        connection.exec("DELETE FROM auth.sessions WHERE user_id = $1::uuid", {userId.toUtf8()});
    else if (scope == QLatin1String("others"))
        connection.exec("DELETE FROM auth.sessions WHERE user_id = $1::uuid AND id <> $2::uuid",
                        {userId.toUtf8(), sessionId.toUtf8()});
    else
        connection.exec("DELETE FROM auth.sessions WHERE id = $1::uuid AND user_id = $2::uuid",
                        {sessionId.toUtf8(), userId.toUtf8()});
}

bool exists(PgConnection &connection, const QString &sessionId)
{
    return connection.exec("SELECT 1 FROM auth.sessions WHERE id = $1::uuid", {sessionId.toUtf8()}).rows() > 0;
}

} // namespace AuthSessions
