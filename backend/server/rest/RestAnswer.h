#pragma once

#include "HttpTypes.h"
#include "PgConnection.h"
#include "RestPlan.h"
#include "RestQuery.h"

#include <optional>

// Turns what a plan's statement answered into the HTTP answer: status, Content-Range, media
// type and body as the hosted backend's interface gives them.
class RestAnswer {
public:
    static HttpResponse from(const RestPlan &plan, const RestStatement &statement, const PgResult &result);

    // "0-24/573", "*/0", "0-9/*": rows shown from `offset`, of `total` when counted.
    static QByteArray contentRange(qint64 offset, qint64 rows, std::optional<qint64> total);
};
