#pragma once

#include "ApiError.h"
#include "PgConnection.h"

#include <QString>
#include <QStringList>

// Every error the REST interface answers, with the codes and statuses of the hosted backend's
// interface: its own ("PGRSTnnn"), those it forwards from PostgreSQL, and those a database
// function raises on purpose. No other file of the interface builds an error itself.
namespace RestErrors {

// Request text that does not parse (400, "PGRST100").
ApiError parse(const QString &what, const QString &details = {});
ApiError queryTooLong(qsizetype bytes, qsizetype limit);                // 400, "PGRST100"
ApiError nestedTooDeep(const QString &what, int limit);                 // 400, "PGRST100"
ApiError tooManyItems(const QString &what, int limit);                  // 400, "PGRST100"
ApiError badBody(const QString &message, const QString &details = {});  // 400, "PGRST102"
ApiError bodyNestedTooDeep(int limit);                                  // 400, "PGRST102"
ApiError methodNotAllowed(const QString &message);                      // 405, "PGRST101"
ApiError mediaNotAvailable(const QString &accept);                      // 406, "PGRST107"
ApiError schemaNotServed();                                             // 406, "PGRST106"
ApiError rangeNotSatisfiable(qint64 offset, qint64 total);              // 416, "PGRST103"

// Names the catalogue picture does not know.
ApiError unknownTable(const QString &table);                            // 404, "PGRST205"
ApiError unknownColumn(const QString &table, const QString &column);    // 400, "42703"
ApiError unknownPayloadColumn(const QString &table, const QString &column); // 400, "PGRST204"
ApiError noRelationship(const QString &from, const QString &to);        // 400, "PGRST200"
ApiError ambiguousRelationship(const QString &from, const QString &to, const QStringList &choices); // 300, "PGRST201"
ApiError unknownFunction(const QString &name, const QStringList &argumentNames); // 404, "PGRST202"
ApiError ambiguousFunction(const QString &name);                        // 300, "PGRST203"
ApiError unsupportedCast(const QString &type);                          // 400, "42704"

// Requests that parse but ask for something the interface does not do.
ApiError notEmbedded(const QString &path, const QString &relation);     // 400, "PGRST108"
ApiError spreadNeedsToOne(const QString &from, const QString &to);      // 400, "PGRST119"
ApiError aggregatesDisabled();                                          // 400, "PGRST123"
ApiError countBesideEmbed();                                            // 400, "PGRST100"
ApiError limitedWrite();                                                // 400, "PGRST100"
ApiError upsertNeedsConflictTarget(const QString &table);               // 400, "PGRST100"
ApiError writeWithoutFilter(bool isUpdate);                             // 400, "21000"
ApiError changesDataByGet(const QString &function);                     // 405, "PGRST101"

// A refusal the statement itself raises, so that the transaction it would end rolls back.
struct SqlRefusal {
    QByteArray code;
    int status = 0;
    QString message;
    QString detailsFormat;      // format() text; "%s" takes the statement's own figure
};
SqlRefusal singleObjectInSql();                                         // 406, "PGRST116"
SqlRefusal functionRedefinedInSql(const QString &name);                 // 404, "PGRST202"

// The answer for a PostgreSQL error: its SQLSTATE mapped to a status, or, for SQLSTATE
// "PGRST", the code, message, status and headers the raising function chose.
HttpResponse fromPg(const PgError &error, bool authenticated);
// True for the errors that a fresh picture of the catalogue might cure.
bool isCatalogueMiss(const ApiError &error);
bool isCatalogueMiss(const PgError &error);

} // namespace RestErrors
