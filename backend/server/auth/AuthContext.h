#pragma once

#include "Settings.h"

#include <QString>

// What every authentication step needs besides the database: the settings and the server's
// own address (issuer of its tokens, base of mailed links), taken from where it listens and
// never from a request's Host header.
struct AuthContext {
    Settings settings;
    QString baseUrl;  // e.g. http://127.0.0.1:54321

    QString issuer() const { return baseUrl + QStringLiteral("/auth/v1"); }
};
