#pragma once

#include "AuthContext.h"
#include "HttpTypes.h"

class PgConnection;

// What a signed-in user asks of the service with the access token: GET /user and
// POST /logout. A token must be signed by us, unexpired, and its session still open.
namespace SignedInUser {

HttpResponse user(PgConnection &connection, const AuthContext &context, const HttpRequest &request);
HttpResponse logout(PgConnection &connection, const AuthContext &context, const HttpRequest &request);

} // namespace SignedInUser
