#pragma once

#include <QString>
#include <exception>

// What the sign-in screens show for a failure: the authentication service's own message, or
// `otherwise` when the failure did not come from the service (no answer, anything else).
class AuthFailureText {
public:
    static QString of(std::exception_ptr failure, const QString &otherwise);
    // The same for a sign-in code that was refused: an expired or mistyped code is said plainly.
    static QString ofCode(std::exception_ptr failure, const QString &otherwise);
};
