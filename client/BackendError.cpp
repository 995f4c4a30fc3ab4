/*
 * Turns the differing error bodies of the backend's services into one exception type. A body that
 * is not a JSON object parses to an empty one, so the code stays empty and the message comes from
 * the fallback.
 */
#include "BackendError.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString text(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    if (value.isObject() || value.isArray())
        return QString::fromUtf8(QJsonDocument::fromVariant(value.toVariant()).toJson(QJsonDocument::Compact));
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

} // namespace

BackendError::BackendError(int status, QString code, QString message, QString details, QString hint)
    : m_status(status), m_code(std::move(code)), m_message(std::move(message)), m_details(std::move(details)),
      m_hint(std::move(hint)), m_what(m_message.toUtf8())
{
}

BackendError BackendError::fromReply(int status, const QByteArray &body, const QString &fallbackMessage)
{
    const QJsonObject error = QJsonDocument::fromJson(body).object();
    // REST {code, message, details, hint}; auth {error_code, msg} or {error, error_description};
    // storage {statusCode, error, message}.
    QString code = text(error.value("code"));
    // A numeric "code" gives way to "error" when there is one:
    // {"code":400,"error":"invalid_grant"} yields "invalid_grant", while {"code":400,"msg":"x"}
    // keeps "400".
    if (error.contains("error_code"))
        code = text(error.value("error_code"));
    else if (code.isEmpty() || error.value("code").isDouble())
        code = error.contains("error") ? text(error.value("error")) : code;
    QString message;
    // The first key present and not null wins; if its text is empty, the later keys are not tried
    // and the fallback applies.
    for (const char *key : {"message", "msg", "error_description"}) {
        if (error.contains(QLatin1String(key)) && !error.value(QLatin1String(key)).isNull()) {
            message = text(error.value(QLatin1String(key)));
            break;
        }
    }
    if (message.isEmpty())
        message = !fallbackMessage.isEmpty() ? fallbackMessage : QStringLiteral("Request failed with status %1").arg(status);
    return BackendError(status, code, message, text(error.value("details")), text(error.value("hint")));
}

ReplyTypeError::ReplyTypeError(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8())
{
}
