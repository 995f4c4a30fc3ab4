#pragma once

#include "HttpTypes.h"

#include <QByteArray>
#include <QString>
#include <stdexcept>

// An answer of the authentication service that is not a success: the HTTP status and the
// {code, error_code, msg} body its clients read ("error_code" is what they branch on).
class AuthError : public std::runtime_error {
public:
    AuthError(int status, QByteArray errorCode, QString message);

    int status() const { return m_status; }
    const QByteArray &errorCode() const { return m_errorCode; }
    const QString &message() const { return m_message; }
    HttpResponse response() const;

    static AuthError validation(const QString &message) { return {400, "validation_failed", message}; }
    static AuthError badJwt(const QString &reason);

private:
    int m_status;
    QByteArray m_errorCode;
    QString m_message;
};
