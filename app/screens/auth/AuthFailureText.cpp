#include "AuthFailureText.h"

#include "BackendError.h"

QString AuthFailureText::of(std::exception_ptr failure, const QString &otherwise)
{
    try {
        std::rethrow_exception(failure);
    } catch (const BackendError &error) {
        if (!error.isNetworkFailure() && !error.message().isEmpty())
            return error.message();
    } catch (...) {
    }
    return otherwise;
}

QString AuthFailureText::ofCode(std::exception_ptr failure, const QString &otherwise)
{
    try {
        std::rethrow_exception(failure);
    } catch (const BackendError &error) {
        if (error.code() == QLatin1String("otp_expired")
            || error.message().contains(QLatin1String("expired or is invalid"), Qt::CaseInsensitive))
            return QStringLiteral("This code has expired or is wrong. Request a new code.");
    } catch (...) {
    }
    return of(failure, otherwise);
}
