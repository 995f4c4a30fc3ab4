#pragma once

#include "models/TeamContext.h"

#include <QString>
#include <optional>

// The signed-in user's business context, held where every service can read it: the team
// service loads and writes it, business-scoped work reads the active business and user here.
class BusinessContext {
public:
    static const std::optional<TeamContext> &current();
    static void set(std::optional<TeamContext> context);

    // Empty: no active business.
    static QString activeBusinessId();
    // The context's effective user; without a context the signed-in user ("" for nobody).
    static QString effectiveUserId();
};
