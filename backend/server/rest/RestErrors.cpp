/*
 * Gives the REST interface its error answers. Most functions here build an ApiError with a fixed
 * code and HTTP status, two describe refusals as SqlRefusal, and fromPg() turns a database error
 * into a response. The codes matter beyond the client: RestExchange passes errors to
 * isCatalogueMiss(), and a yes leads to a refresh of the schema cache and another planning round,
 * so changing a code can change whether a request is tried again.
 */
#include "RestErrors.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace RestErrors {

ApiError parse(const QString &what, const QString &details)
{
    return ApiError(400, "PGRST100", QStringLiteral("\"failed to parse %1\"").arg(what), details);
}

ApiError queryTooLong(qsizetype bytes, qsizetype limit)
{
    return ApiError(400, "PGRST100", QStringLiteral("The query string is too long"),
                    QStringLiteral("It has %1 bytes; at most %2 are read.").arg(bytes).arg(limit),
                    QStringLiteral("Narrow the request, or move the work into a database function."));
}

ApiError nestedTooDeep(const QString &what, int limit)
{
    return ApiError(400, "PGRST100", QStringLiteral("\"failed to parse %1\"").arg(what),
                    QStringLiteral("Parentheses nest deeper than %1 levels").arg(limit));
}

ApiError tooManyItems(const QString &what, int limit)
{
    return ApiError(400, "PGRST100", QStringLiteral("\"failed to parse %1\"").arg(what),
                    QStringLiteral("More than %1 items in one list").arg(limit));
}

ApiError badBody(const QString &message, const QString &details)
{
    return ApiError(400, "PGRST102", message, details);
}

ApiError bodyNestedTooDeep(int limit)
{
    return ApiError(400, "PGRST102", QStringLiteral("Empty or invalid json"),
                    QStringLiteral("Arrays and objects nest deeper than %1 levels").arg(limit));
}

ApiError methodNotAllowed(const QString &message)
{
    return ApiError(405, "PGRST101", message);
}

ApiError mediaNotAvailable(const QString &accept)
{
    return ApiError(406, "PGRST107", QStringLiteral("None of these media types are available: %1").arg(accept));
}

ApiError schemaNotServed()
{
    return ApiError(406, "PGRST106", QStringLiteral("The schema must be one of the following: public"));
}

// RestAnswer::from() throws this only after the statement has run, since the total comes with its
// result. Offset 30 of 20 rows puts both numbers in the details.
ApiError rangeNotSatisfiable(qint64 offset, qint64 total)
{
    return ApiError(416, "PGRST103", QStringLiteral("Requested range not satisfiable"),
                    QStringLiteral("An offset of %1 was requested, but there are only %2 rows.").arg(offset).arg(total));
}

// This code counts as a catalogue miss, so RestExchange refreshes the schema cache before it
// answers with the 404; a table created a moment ago may then be found.
ApiError unknownTable(const QString &table)
{
    return ApiError(404, "PGRST205", QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(table));
}

ApiError unknownColumn(const QString &table, const QString &column)
{
    // Both names go into one arg() call, which fills the places in a single pass: a table name
    // that itself holds %2 is left as it is. Chained calls would fill that too.
    return ApiError(400, "42703", QStringLiteral("column %1.%2 does not exist").arg(table, column));
}

ApiError unknownPayloadColumn(const QString &table, const QString &column)
{
    return ApiError(400, "PGRST204",
                    QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(column, table));
}

ApiError noRelationship(const QString &from, const QString &to)
{
    return ApiError(400, "PGRST200",
                    QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache").arg(from, to),
                    QStringLiteral("Searched for a foreign key relationship between '%1' and '%2' in the schema 'public', "
                                   "but no matches were found.").arg(from, to));
}

// The same choices appear twice, parted by semicolons in the details and by commas in the hint.
// The code is not a catalogue miss, so the client gets it without another planning round.
ApiError ambiguousRelationship(const QString &from, const QString &to, const QStringList &choices)
{
    return ApiError(300, "PGRST201",
                    QStringLiteral("Could not embed because more than one relationship was found for '%1' and '%2'").arg(from, to),
                    choices.join(QStringLiteral("; ")),
                    QStringLiteral("Try changing '%1' to one of the following: %2. Find the desired relationship in the "
                                   "'details' key.").arg(to, choices.join(QStringLiteral(", "))));
}

ApiError unknownFunction(const QString &name, const QStringList &argumentNames)
{
    const QString args = argumentNames.join(QStringLiteral(", "));
    return ApiError(404, "PGRST202",
                    QStringLiteral("Could not find the function public.%1(%2) in the schema cache").arg(name, args),
                    QStringLiteral("Searched for the function public.%1 with parameters %2 or with a single unnamed "
                                   "json/jsonb parameter, but no matches were found in the schema cache.")
                        .arg(name, args.isEmpty() ? QStringLiteral("(none)") : args));
}

ApiError ambiguousFunction(const QString &name)
{
    return ApiError(300, "PGRST203",
                    QStringLiteral("Could not choose the best candidate function between overloads of public.%1").arg(name));
}

ApiError unsupportedCast(const QString &type)
{
    return ApiError(400, "42704", QStringLiteral("type \"%1\" is not supported in a cast").arg(type));
}

ApiError notEmbedded(const QString &path, const QString &relation)
{
    return ApiError(400, "PGRST108", QStringLiteral("'%1' is not an embedded resource in this request").arg(path), {},
                    QStringLiteral("Verify that '%1' is included in the 'select' query parameter.").arg(relation));
}

ApiError spreadNeedsToOne(const QString &from, const QString &to)
{
    return ApiError(400, "PGRST119", QStringLiteral("A spread operation on '%1' is not possible").arg(to),
                    QStringLiteral("'%1' and '%2' do not form a many-to-one or one-to-one relationship").arg(from, to));
}

ApiError aggregatesDisabled()
{
    return ApiError(400, "PGRST123", QStringLiteral("Use of aggregate functions is not allowed"));
}

ApiError countBesideEmbed()
{
    return ApiError(400, "PGRST100", QStringLiteral("\"failed to parse select\""),
                    QStringLiteral("A count cannot be combined with embedded resources at the same level"));
}

ApiError limitedWrite()
{
    return ApiError(400, "PGRST100", QStringLiteral("limit and offset are not supported on PATCH and DELETE"), {},
                    QStringLiteral("Narrow the rows with filters, for example on the primary key."));
}

ApiError upsertNeedsConflictTarget(const QString &table)
{
    return ApiError(400, "PGRST100",
                    QStringLiteral("An upsert on '%1' needs on_conflict: the table has no primary key").arg(table));
}

ApiError writeWithoutFilter(bool isUpdate)
{
    return ApiError(400, "21000", isUpdate ? QStringLiteral("UPDATE requires a WHERE clause")
                                           : QStringLiteral("DELETE requires a WHERE clause"));
}

ApiError changesDataByGet(const QString &function)
{
    return methodNotAllowed(QStringLiteral("Function public.%1 changes data: call it with POST").arg(function));
}

SqlRefusal singleObjectInSql()
{
    // The %s stays in the text as it is: no arg() is applied here, and the number of rows is not
    // known before the statement runs.
    return {"PGRST116", 406, QStringLiteral("Cannot coerce the result to a single JSON object"),
            QStringLiteral("The result contains %s rows")};
}

SqlRefusal functionRedefinedInSql(const QString &name)
{
    // isCatalogueMiss() looks for PGRST202 in a raised message, so a request that comes back with
    // this code is planned again after a refresh.
    return {"PGRST202", 404, QStringLiteral("Could not find the function public.%1 in the schema cache").arg(name),
            QStringLiteral("The function was redefined while the request was planned")};
}

namespace {

// Headers a raising function may not set: they would break the answer's framing.
bool isFramingHeader(const QByteArray &name)
{
    // Header names ignore case, so Content-Length is caught as well as content-length. An empty
    // name, or one with a line break, could not stand as a single header line.
    const QByteArray lower = name.toLower();
    return lower == "content-length" || lower == "transfer-encoding" || lower == "connection" || lower.isEmpty()
           || lower.contains('\r') || lower.contains('\n');
}

// SQLSTATE "PGRST": the message holds {code, message, details, hint} and the detail
// {status, headers} as JSON, as the hosted interface reads them.
HttpResponse raisedByFunction(const PgError &error)
{
    QJsonParseError messageError{}, detailError{};
    const QJsonDocument message = QJsonDocument::fromJson(error.message.toUtf8(), &messageError);
    const QJsonDocument detail = QJsonDocument::fromJson(error.detail.toUtf8(), &detailError);
    // Both texts must be JSON objects. An error raised with a message but no detail therefore ends
    // here too, as an empty text does not parse.
    if (messageError.error != QJsonParseError::NoError || !message.isObject()
        || detailError.error != QJsonParseError::NoError || !detail.isObject())
        return ApiError(500, "PGRST121", QStringLiteral("Could not parse JSON in the RAISE SQLSTATE 'PGRST' error"),
                        QStringLiteral("Invalid JSON value for MESSAGE or DETAIL"))
            .response();
    const QJsonObject body = message.object();
    const QJsonObject how = detail.object();
    // A status that is absent or not a number becomes 500, and so does one outside 100 to 599: 404
    // is kept, 600 is not.
    const int status = how.value("status").toInt(500);
    // QJsonObject leaves out a key whose value is undefined; turning it into null keeps all four
    // keys in the answer.
    auto nullable = [](const QJsonValue &value) { return value.isUndefined() ? QJsonValue() : value; };
    HttpResponse response = HttpResponse::json(
        status >= 100 && status < 600 ? status : 500,
        QJsonObject{{"code", nullable(body.value("code"))},
                    {"message", nullable(body.value("message"))},
                    {"details", nullable(body.value("details"))},
                    {"hint", nullable(body.value("hint"))}});
    const QJsonObject headers = how.value("headers").toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        const QByteArray name = it.key().toUtf8();
        const QByteArray value = it.value().toString().toUtf8();
        if (!isFramingHeader(name) && !value.contains('\r') && !value.contains('\n'))
            response.withHeader(name, value);
    }
    return response;
}

} // namespace

// The state PGRST marks an error whose answer the raising function shaped itself; for the others
// ApiError chooses, and is told whether the caller is signed in.
HttpResponse fromPg(const PgError &error, bool authenticated)
{
    if (error.sqlState == "PGRST")
        return raisedByFunction(error);
    return ApiError::fromPg(error, authenticated);
}

// Asked when planning throws. The codes are those of unknownTable(), unknownColumn(),
// unknownPayloadColumn(), noRelationship() and unknownFunction(), which name things a newer
// catalogue may hold. A code changed there must change here as well, or the request is no longer
// retried.
bool isCatalogueMiss(const ApiError &error)
{
    const QByteArray &code = error.code();
    return code == "PGRST205" || code == "42703" || code == "PGRST204" || code == "PGRST200" || code == "PGRST202";
}

bool isCatalogueMiss(const PgError &error)
{
    const QByteArray &state = error.sqlState;
    // Of the raised errors only PGRST202 counts, searched with its quotes because the message is
    // JSON text; other raised refusals are answered as they are.
    if (state == "PGRST")
        return error.message.contains(QLatin1String("\"PGRST202\""));
    // These can mean that the statement no longer fits the tables, columns, functions or types it
    // was planned for. When the refresh finds nothing newer, retryOr() answers the original
    // failure, so a mistake in the request itself costs one refresh and not a loop.
    return state == "42703" || state == "42P01" || state == "42883" || state == "42804" || state == "42809"
           || state == "42P10" || state == "42704";
}

} // namespace RestErrors
