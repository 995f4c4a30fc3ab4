/*
 * Carries a storage failure as an exception from where it is found to the handler that answers it.
 * It holds the HTTP status, a short error code and a message, and response() writes them as the
 * JSON body. The named constructors keep the wording of common failures in one place. fromPg() and
 * fromAuth() translate database and authentication failures into the same shape.
 */
#include "StorageError.h"

#include <QDebug>
#include <QJsonObject>

StorageError::StorageError(int status, QString error, QString message)
    : std::runtime_error(message.toStdString()), m_status(status), m_error(std::move(error)),
      m_message(std::move(message))
{
}

HttpResponse StorageError::response() const
{
    // The body repeats the status as a text, "404", beside the numeric HTTP status.
    return HttpResponse::json(m_status, QJsonObject{{"statusCode", QString::number(m_status)},
                                                    {"error", m_error},
                                                    {"message", m_message}});
}

StorageError StorageError::invalidKey(const QString &problem)
{
    return StorageError(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key: ") + problem);
}

StorageError StorageError::bucketNotFound()
{
    return StorageError(404, QStringLiteral("Bucket not found"), QStringLiteral("Bucket not found"));
}

StorageError StorageError::objectNotFound()
{
    return StorageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
}

StorageError StorageError::tooLarge()
{
    return StorageError(413, QStringLiteral("Payload too large"),
                        QStringLiteral("The object exceeded the maximum allowed size"));
}

StorageError StorageError::fromPg(const PgError &error)
{
    if (error.sqlState == "42501") {
        // Both a failed policy check and a missing grant read as the hosted answer.
        return StorageError(403, QStringLiteral("Unauthorized"),
                            QStringLiteral("new row violates row-level security policy"));
    }
    // Unique violation: the name is already taken.
    if (error.sqlState == "23505")
        return StorageError(409, QStringLiteral("Duplicate"), QStringLiteral("The resource already exists"));
    // A failed check constraint, a value that does not parse as its type, or text invalid in the
    // database's encoding. The input caused these, so the database's own message is passed on.
    if (error.sqlState == "23514" || error.sqlState == "22P02" || error.sqlState == "22021")
        return StorageError(400, QStringLiteral("InvalidRequest"), error.message);
    // Connection failures and exhausted resources, for example 53300 for too many connections, are
    // answered as 503 because they may pass.
    if (error.sqlState.startsWith("08") || error.sqlState.startsWith("53"))
        return StorageError(503, QStringLiteral("DatabaseError"), QStringLiteral("The database is not available"));
    // What remains is unexpected: the details go to the log and the client gets a fixed text.
    qWarning() << "storage: database error" << error.sqlState << error.message;
    return StorageError(500, QStringLiteral("internal"), QStringLiteral("Internal server error"));
}

StorageError StorageError::fromAuth(RequestAuth::Problem problem, const Jwt::Verified &tokenCheck)
{
    switch (problem) {
    case RequestAuth::Problem::MissingKey:
        return StorageError(403, QStringLiteral("Unauthorized"), QStringLiteral("No API key found in request"));
    case RequestAuth::Problem::BadKey:
        return StorageError(403, QStringLiteral("Unauthorized"), QStringLiteral("Invalid API key"));
    case RequestAuth::Problem::ExpiredToken:
        return StorageError(403, QStringLiteral("InvalidJWT"), QStringLiteral("jwt expired"));
    case RequestAuth::Problem::BadToken:
        // BadToken covers several causes, so the token check's own result picks the message. Those
        // not named here leave the switch and get the general "invalid signature" answer.
        if (tokenCheck.failure == Jwt::Failure::NotYetValid)
            return StorageError(403, QStringLiteral("InvalidJWT"), QStringLiteral("jwt not active"));
        if (tokenCheck.failure == Jwt::Failure::IssuedInFuture)
            return StorageError(403, QStringLiteral("InvalidJWT"), QStringLiteral("jwt issued in the future"));
        if (tokenCheck.failure == Jwt::Failure::BadClaim)
            return StorageError(403, QStringLiteral("InvalidJWT"), "invalid " + tokenCheck.badClaim + " value");
        break;
    // authorize() does not call this for None; the case keeps the switch complete and would end in
    // the refusal below.
    case RequestAuth::Problem::None:
        break;
    }
    return StorageError(403, QStringLiteral("InvalidJWT"), QStringLiteral("invalid signature"));
}
