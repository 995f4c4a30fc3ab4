#pragma once

#include "HttpTypes.h"
#include "PgConnection.h"

#include <QByteArray>
#include <QList>

// One operation of the system's own REST service: a function of schema app_api run in one
// transaction as the signed-in user (role "authenticated" with the token's claims), so the
// function's own checks see who asks. Answers the function's JSON with `successStatus`, or
// {"message": ...} with the status its refusal stands for.
namespace AppApiCall {

HttpResponse run(PgConnection &connection, const QByteArray &claimsJson, const QByteArray &sql,
                 const QList<PgParam> &params, int successStatus = 200);

// The status for a refusal raised by an app_api function (by its SQLSTATE).
int statusFor(const QByteArray &sqlState);

} // namespace AppApiCall
