#include "RestErrors.h"

namespace RestErrors {

ApiError parse(const QString &what, const QString &details)
{
    return ApiError(400, "PGRST100", QStringLiteral("\"failed to parse %1\"").arg(what), details);
}

ApiError badBody(const QString &message)
{
    return ApiError(400, "PGRST102", message);
}

ApiError unknownTable(const QString &table)
{
    return ApiError(404, "PGRST205", QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(table));
}

ApiError unknownColumn(const QString &table, const QString &column)
{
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

ApiError singleObject(qint64 rows)
{
    return ApiError(406, "PGRST116", QStringLiteral("Cannot coerce the result to a single JSON object"),
                    QStringLiteral("The result contains %1 rows").arg(rows));
}

ApiError rangeNotSatisfiable(qint64 offset, qint64 total)
{
    return ApiError(416, "PGRST103", QStringLiteral("Requested range not satisfiable"),
                    QStringLiteral("An offset of %1 was requested, but there are only %2 rows.").arg(offset).arg(total));
}

ApiError methodNotAllowed(const QString &message)
{
    return ApiError(405, "PGRST101", message);
}

bool isCatalogueMiss(const ApiError &error)
{
    const QByteArray &code = error.code();
    return code == "PGRST205" || code == "42703" || code == "PGRST204" || code == "PGRST200" || code == "PGRST202";
}

} // namespace RestErrors
