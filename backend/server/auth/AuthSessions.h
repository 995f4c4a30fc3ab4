#pragma once

#include "AuthContext.h"
#include "AuthUser.h"

#include <QJsonObject>

class PgConnection;

// Sessions of signed-in users: opening one at sign-in, rotating its refresh token, ending it.
// Each step is one atomic statement; call them outside a transaction.
namespace AuthSessions {

// Opens a session for `user` signed in by `method` ("otp", "password", ...) and answers the
// session reply {access_token, token_type, expires_in, expires_at, refresh_token, user}.
QJsonObject start(PgConnection &connection, const AuthContext &context, const QString &userId,
                  const QString &method);

// Spends `refreshToken` for a new pair. Throws AuthError when it is unknown or already spent
// (which also ends its session).
QJsonObject refresh(PgConnection &connection, const AuthContext &context, const QByteArray &refreshToken);

// Ends sessions: "local" the given one, "others" every other one of the user, "global" all.
void end(PgConnection &connection, const QString &userId, const QString &sessionId, const QString &scope);

bool exists(PgConnection &connection, const QString &sessionId);

} // namespace AuthSessions
