#pragma once

#include "HttpTypes.h"
#include "PgConnection.h"
#include "RequestAuth.h"

#include <QString>
#include <stdexcept>

// A storage-interface failure, answered as the hosted storage service does:
// {"statusCode": "403", "error": "Unauthorized", "message": "..."} with the same HTTP status.
class StorageError : public std::runtime_error {
public:
    StorageError(int status, QString error, QString message);

    int status() const { return m_status; }
    const QString &error() const { return m_error; }
    const QString &message() const { return m_message; }
    HttpResponse response() const;

    static StorageError invalidKey(const QString &problem);
    static StorageError bucketNotFound();
    static StorageError objectNotFound();
    static StorageError tooLarge();
    static StorageError fromPg(const PgError &error);
    static StorageError fromAuth(RequestAuth::Problem problem, const Jwt::Verified &tokenCheck = {});

private:
    int m_status;
    QString m_error;
    QString m_message;
};
