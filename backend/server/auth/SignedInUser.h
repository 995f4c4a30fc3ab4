#pragma once

#include "AuthContext.h"
#include "HttpTypes.h"
#include "PendingMail.h"

class PgConnection;

// What a signed-in user asks of the service with the access token: GET /user, PUT /user and
// POST /logout. A token must be signed by us, unexpired, and its session still open.
namespace SignedInUser {

HttpResponse user(PgConnection &connection, const AuthContext &context, const HttpRequest &request);
// PUT /user: {"data": {...}} merges into the user's metadata (a null removes a key),
// {"password": ...} replaces the password, {"email": ...} mails a code to the new address
// (confirmed by verify of type "email_change"; the account keeps its address until then).
HttpResponse update(PgConnection &connection, const AuthContext &context, const HttpRequest &request, MailSlot &mail);
HttpResponse logout(PgConnection &connection, const AuthContext &context, const HttpRequest &request);

} // namespace SignedInUser
