#pragma once

#include <QJsonValue>
#include <optional>

// One answered query: the decoded body (rows, one object, a function's value or null),
// the total count when asked for, and the HTTP status.
struct QueryResult {
    QJsonValue data;
    std::optional<qint64> count;
    int status = 0;
};
