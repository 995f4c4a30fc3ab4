#pragma once

#include "AuthContext.h"
#include "HttpTypes.h"
#include "PendingMail.h"

class PgConnection;

// Sign-in by e-mail one-time code: POST /otp mails a six-digit code (and a link carrying a
// long random token), POST /verify checks a typed code or the link's token, GET /verify is the
// link itself. Each answers the service's reply or throws AuthError. A code request counts
// against the client address's and the service's mail limits before any account is made.
namespace EmailOtp {

// Stores the code and leaves its mail in `mail`, to be sent after the database work.
HttpResponse send(PgConnection &connection, const AuthContext &context, const HttpRequest &request, MailSlot &mail);
HttpResponse verify(PgConnection &connection, const AuthContext &context, const HttpRequest &request);
HttpResponse followLink(PgConnection &connection, const AuthContext &context, const HttpRequest &request);

} // namespace EmailOtp
