#include "ApiError.h"

#include <QJsonObject>

ApiError::ApiError(int status, QByteArray code, QString message, QString details, QString hint)
    : std::runtime_error(message.toStdString()), m_status(status), m_code(std::move(code)),
      m_message(std::move(message)), m_details(std::move(details)), m_hint(std::move(hint))
{
}

HttpResponse ApiError::response() const
{
    auto nullable = [](const QString &text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); };
    return HttpResponse::json(m_status, QJsonObject{{"code", QString::fromUtf8(m_code)},
                                                    {"message", m_message},
                                                    {"details", nullable(m_details)},
                                                    {"hint", nullable(m_hint)}});
}

int ApiError::statusForSqlState(const QByteArray &state, bool authenticated)
{
    if (state == "42501")
        return authenticated ? 403 : 401;
    if (state == "42883" || state == "42P01")
        return 404;
    if (state == "23503" || state == "23505")
        return 409;
    if (state == "25006")
        return 405;
    if (state == "P0001")
        return 400;
    // A function's plain refusal ("Business not found", "Customer not found"): not a fault.
    if (state == "P0002")
        return 404;
    if (state == "42P17")
        return 500;
    const QByteArray cls = state.left(2);
    if (cls == "08" || cls == "53")
        return 503;
    if (cls == "0L" || cls == "0P" || cls == "28")
        return 403;
    if (cls == "54")
        return 413;
    if (cls == "09" || cls == "25" || cls == "2D" || cls == "38" || cls == "39" || cls == "3B"
        || cls == "40" || cls == "55" || cls == "57" || cls == "58" || cls == "F0" || cls == "HV"
        || cls == "P0" || cls == "XX")
        return 500;
    // Raised with a custom "PTnnn" state: the status is in the code.
    if (state.startsWith("PT") && state.size() == 5) {
        bool ok = false;
        const int status = state.mid(2).toInt(&ok);
        if (ok && status >= 100 && status < 600)
            return status;
    }
    return 400;
}

HttpResponse ApiError::fromPg(const PgError &error, bool authenticated)
{
    int status = statusForSqlState(error.sqlState, authenticated);
    // Cardinality violations are the client's only when a write without a filter was refused;
    // "more than one row returned by a subquery" is the function's own fault.
    if (error.sqlState == "21000" && !error.message.endsWith(QLatin1String("requires a WHERE clause")))
        status = 500;
    return ApiError(status, error.sqlState, error.message, error.detail, error.hint).response();
}
