#pragma once

#include <QString>

// How the client keeps and renews the sign-in. The defaults are what the app uses.
struct BackendOptions {
    // Sign-in with a code verifier (PKCE) for e-mail links and code exchanges.
    bool pkceFlow = true;
    // Renew the access token shortly before it expires.
    bool autoRefreshToken = true;
    // Keep the session in the preference store and restore it at start.
    bool persistSession = true;
    // Preference key of the stored session; empty means "sb-<first label of the host>-auth-token".
    QString storageKey;
    // Preference file (INI); empty means the application's default QSettings.
    QString settingsFile;
    // Realtime heartbeat period in milliseconds.
    int heartbeatIntervalMs = 25000;
    // Time-out of one HTTP request in milliseconds; 0 means none.
    int requestTimeoutMs = 0;
};
