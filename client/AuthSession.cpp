/*
 * Converts the sign-in session and its user to and from JSON. The user's raw object is kept whole,
 * so members without a field survive a store and restore.
 */
#include "AuthSession.h"

AuthUser AuthUser::fromMap(const QJsonObject &map)
{
    AuthUser user;
    user.id = map.value("id").toString();
    user.email = map.value("email").toString();
    user.role = map.value("role").toString();
    user.raw = map;
    return user;
}

bool AuthSession::expiresWithin(qint64 marginSeconds, qint64 nowSeconds) const
{
    // The bound is inclusive: with expiresAt 1000 and a margin of 60, it turns true at 940.
    return expiresAt <= nowSeconds + marginSeconds;
}

AuthSession AuthSession::fromMap(const QJsonObject &map, qint64 nowSeconds)
{
    AuthSession session;
    session.accessToken = map.value("access_token").toString();
    session.refreshToken = map.value("refresh_token").toString();
    if (map.contains("token_type"))
        session.tokenType = map.value("token_type").toString();
    session.expiresIn = map.value("expires_in").toInteger();
    session.expiresAt = map.value("expires_at").toInteger();
    // A stored expires_at wins, since recomputing it on restore would extend the token's life.
    // Otherwise, now 1000 plus expires_in 3600 gives 4600.
    if (session.expiresAt <= 0 && session.expiresIn > 0)
        session.expiresAt = nowSeconds + session.expiresIn;
    session.user = AuthUser::fromMap(map.value("user").toObject());
    return session;
}

QJsonObject AuthSession::toMap() const
{
    return QJsonObject{{"access_token", accessToken}, {"refresh_token", refreshToken}, {"token_type", tokenType},
                       {"expires_in", expiresIn},     {"expires_at", expiresAt},       {"user", user.toMap()}};
}
