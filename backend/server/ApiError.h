#pragma once

#include "HttpTypes.h"
#include "PgConnection.h"

#include <QString>
#include <stdexcept>

// A REST-interface error: the HTTP status and the {code, message, details, hint} body
// the hosted backend's clients read.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, QByteArray code, QString message, QString details = {}, QString hint = {});

    int status() const { return m_status; }
    const QByteArray &code() const { return m_code; }
    const QString &message() const { return m_message; }
    HttpResponse response() const;

    // The status for a PostgreSQL error, as the REST interface maps SQLSTATE classes.
    static int statusForSqlState(const QByteArray &state, bool authenticated = true);
    static HttpResponse fromPg(const PgError &error, bool authenticated = true);

private:
    int m_status;
    QByteArray m_code;
    QString m_message;
    QString m_details;
    QString m_hint;
};
