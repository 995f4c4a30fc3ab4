#pragma once

#include "ApiError.h"

#include <QString>

// The REST layer's own errors, with the codes and statuses of the hosted backend's interface.
namespace RestErrors {

// A request text that does not parse (400, "PGRST100").
ApiError parse(const QString &what, const QString &details = {});
// A body that is not the JSON expected (400, "PGRST102").
ApiError badBody(const QString &message);
ApiError unknownTable(const QString &table);                           // 404, "PGRST205"
ApiError unknownColumn(const QString &table, const QString &column);   // 400, "42703"
ApiError unknownPayloadColumn(const QString &table, const QString &column); // 400, "PGRST204"
ApiError noRelationship(const QString &from, const QString &to);       // 400, "PGRST200"
ApiError ambiguousRelationship(const QString &from, const QString &to, const QStringList &choices); // 300, "PGRST201"
ApiError unknownFunction(const QString &name, const QStringList &argumentNames); // 404, "PGRST202"
ApiError singleObject(qint64 rows);                                    // 406, "PGRST116"
ApiError rangeNotSatisfiable(qint64 offset, qint64 total);             // 416, "PGRST103"
ApiError methodNotAllowed(const QString &message);                     // 405, "PGRST101"

// True for the errors that a fresh picture of the catalogue might cure.
bool isCatalogueMiss(const ApiError &error);

} // namespace RestErrors
