#pragma once

#include "HttpTypes.h"
#include "Settings.h"

class PgConnection;

// The service's request limits, counted in the database so every server process shares them.
// Each throws AuthError 429 with the hosted service's code once its limit is reached.
namespace AuthLimits {

// A sign-in code request (or another request that mails) from the request's client address.
void takeCodeRequest(PgConnection &connection, const Settings &settings, const HttpRequest &request);
// A password sign-in from the request's client address, counted apart from code requests.
void takePasswordAttempt(PgConnection &connection, const Settings &settings, const HttpRequest &request);
// One mail sent by the service, whoever asked.
void takeMail(PgConnection &connection, const Settings &settings);
// Gives back the slot of a mail that could not be sent.
void giveBackMail(PgConnection &connection);

// The client's address as the limits count it: an IPv4 address (mapped into IPv6 too) as itself,
// an IPv6 address by its /64 network.
QString clientAddress(const HttpRequest &request);

} // namespace AuthLimits
