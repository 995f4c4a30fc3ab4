#pragma once

#include <QString>

// Build-time settings. ZENTU_BACKEND_URL, ZENTU_PUBLISHABLE_KEY and ZENTU_API_URL in the
// environment take their place at run time, so tests and local runs can point at another
// local backend.
class AppConfig {
public:
    struct PushOptions {
        QString apiKey;
        QString appId;
        QString messagingSenderId;
        QString projectId;
        QString authDomain;
        QString storageBucket;
    };

    static QString backendUrl();
    static QString publishableKey();
    // The REST service base address, without trailing "/".
    static QString apiBaseUrl();
    static PushOptions pushOptions();
    static QString catalogueSiteUrl();
};
