#pragma once

#include "PgConnection.h"

#include <vector>

// What each REST database session runs once, before its first request: it makes the plans of
// the document functions, so that a new session's first invoices cost what later ones do.
class RestSessions {
public:
    static std::vector<PgStatement> setup();
};
