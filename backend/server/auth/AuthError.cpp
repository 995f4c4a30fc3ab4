/*
 * Carries a refusal from where it is found to the HTTP answer, whose body repeats the status as
 * "code".
 */
#include "AuthError.h"

#include <QJsonObject>

// The base class is initialized first, so message is still whole when what() gets its copy.
AuthError::AuthError(int status, QByteArray errorCode, QString message)
    : std::runtime_error(message.toStdString()), m_status(status), m_errorCode(std::move(errorCode)),
      m_message(std::move(message))
{
}

HttpResponse AuthError::response() const
{
    return HttpResponse::json(m_status, QJsonObject{{"code", m_status},
                                                    {"error_code", QString::fromLatin1(m_errorCode)},
                                                    {"msg", m_message}});
}

AuthError AuthError::badJwt(const QString &reason)
{
    return {403, "bad_jwt", "invalid JWT: unable to parse or verify signature, " + reason};
}
