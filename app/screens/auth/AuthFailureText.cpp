/*
 * Picks the sentence for a failed sign-in: ofCode looks for a refused code first and leaves the
 * rest to of.
 */
#include "AuthFailureText.h"

#include "utils/ErrorText.h"

QString AuthFailureText::of(std::exception_ptr failure, const QString &otherwise)
{
    if (const std::optional<BackendError> error = ErrorText::backendError(failure);
        error && !error->isNetworkFailure() && !error->message().isEmpty())
        return error->message();
    return otherwise;
}

QString AuthFailureText::ofCode(std::exception_ptr failure, const QString &otherwise)
{
    // Either sign is enough, the error code or the phrase in any letter case, so "Token has
    // Expired or is Invalid" matches.
    if (const std::optional<BackendError> error = ErrorText::backendError(failure);
        error
        && (error->code() == QLatin1String("otp_expired")
            || error->message().contains(QLatin1String("expired or is invalid"), Qt::CaseInsensitive)))
        return QStringLiteral("This code has expired or is wrong. Request a new code.");
    return of(failure, otherwise);
}
