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
