#pragma once

#include "AuthContext.h"
#include "HttpTypes.h"

class PgConnection;

// POST /token?grant_type=password | refresh_token | pkce: each answers a session reply or
// throws AuthError.
namespace TokenGrants {

HttpResponse grant(PgConnection &connection, const AuthContext &context, const HttpRequest &request);

HttpResponse password(PgConnection &connection, const AuthContext &context, const HttpRequest &request,
                      const QJsonObject &body);
HttpResponse refreshToken(PgConnection &connection, const AuthContext &context, const QJsonObject &body);
HttpResponse pkce(PgConnection &connection, const AuthContext &context, const QJsonObject &body);

} // namespace TokenGrants
