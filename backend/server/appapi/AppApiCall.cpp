#include "AppApiCall.h"

#include <QDebug>
#include <QJsonObject>

namespace AppApiCall {

int statusFor(const QByteArray &sqlState)
{
    if (sqlState.startsWith("28"))
        return 401;
    if (sqlState == "42501")
        return 403;
    if (sqlState == "P0002")
        return 404;
    if (sqlState == "23505")
        return 409;
    // Data and constraint problems of the request itself.
    if (sqlState.startsWith("22") || sqlState.startsWith("23") || sqlState == "P0001")
        return 400;
    return 500;
}

HttpResponse run(PgConnection &connection, const QByteArray &claimsJson, const QByteArray &sql,
                 const QList<PgParam> &params, int successStatus)
{
    try {
        // The user's role and claims, then the work: one round trip and one transaction, so
        // the settings end with it.
        const std::vector<PgResult> results = connection.execInOneTrip(
            {{"SELECT set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)", {claimsJson}},
             {sql, params}});
        const PgResult &result = results.at(1);
        const QByteArray json = result.rows() > 0 && !result.isNull(0, 0) ? result.value(0, 0) : QByteArray("{}");
        return HttpResponse::rawJson(successStatus, json);
    } catch (const PgError &error) {
        const int status = statusFor(error.sqlState);
        if (status == 500) {
            qWarning() << "app api:" << error.sqlState << error.message;
            return HttpResponse::json(500, QJsonObject{{"message", "Internal server error"}});
        }
        return HttpResponse::json(status, QJsonObject{{"message", error.message}});
    }
}

} // namespace AppApiCall
