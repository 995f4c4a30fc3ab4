#pragma once

#include "AuthContext.h"
#include "HttpTypes.h"

class PgConnection;

// Sign-in by e-mail one-time code: POST /otp mails a six-digit code (and a link carrying a
// long random token), POST /verify checks a typed code or the link's token, GET /verify is the
// link itself. Each answers the service's reply or throws AuthError.
namespace EmailOtp {

HttpResponse send(PgConnection &connection, const AuthContext &context, const HttpRequest &request);
HttpResponse verify(PgConnection &connection, const AuthContext &context, const HttpRequest &request);
HttpResponse followLink(PgConnection &connection, const AuthContext &context, const HttpRequest &request);

} // namespace EmailOtp
