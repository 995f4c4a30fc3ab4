#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// The business context of the signed-in user. This is the start-up's seam only: until the
// context load arrives it holds no business, so the gate sends every signed-in user to the
// create-or-join page. The business-context work replaces this file.
class TeamService {
public:
    static QString activeBusinessId();   // empty: no active business
    static QString effectiveUserId();    // the signed-in user's id while no context is loaded
    static bool hasAnyBusiness();
    static QCoro::Task<void> loadContext(std::optional<QString> preferredBusinessId = std::nullopt);
};
