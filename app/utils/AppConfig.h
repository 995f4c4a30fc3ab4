#pragma once

#include "engine/PushCoreOptions.h"

#include <QString>

// Build-time settings. ZENTU_BACKEND_URL, ZENTU_PUBLISHABLE_KEY, ZENTU_API_URL and
// ZENTU_CATALOGUE_URL in the environment take their place at run time, so tests and local runs
// can point at another local backend.
class AppConfig {
public:
    static QString backendUrl();
    static QString publishableKey();
    // The REST service base address, without trailing "/".
    static QString apiBaseUrl();
    // The push platform's registration, as its core plugin takes it.
    static PushCoreOptions pushOptions();
    // The public catalogue site's base address (publicCatalogueBaseUrl), without trailing "/".
    // Built beside the backend, it follows a backend moved at run time.
    static QString catalogueSiteUrl();
    // The messaging app's click-to-chat base address, without trailing "/".
    static QString chatBaseUrl();
};
