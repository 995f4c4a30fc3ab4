#pragma once

#include "AuthSession.h"

#include <QString>
#include <optional>

// The signed-in user as the backend client's session holds them: what every service may read
// without going through sign-in.
class SignedInUser {
public:
    // None before the client exists or when nobody is signed in.
    static std::optional<AuthUser> current();
    static std::optional<QString> id();
    // The current session's access token, empty when nobody is signed in.
    static QString accessToken();
};
