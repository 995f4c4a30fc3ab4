#pragma once

#include "HttpTypes.h"
#include "PgConnection.h"
#include "RestPlan.h"
#include "RestRequest.h"

// Turns what a plan's statement answered into the HTTP answer: status, Content-Range and
// body as the hosted backend's interface gives them. Throws ApiError (so the transaction
// rolls back) when one object was asked and not exactly one row came.
class RestAnswer {
public:
    static HttpResponse from(const RestRequest &request, const RestPlan &plan, const PgResult &result);

    // "0-24/573", "*/0", "0-9/*": rows shown from `offset`, of `total` when counted.
    static QByteArray contentRange(qint64 offset, qint64 rows, std::optional<qint64> total);
};
