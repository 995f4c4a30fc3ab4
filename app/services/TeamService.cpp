#include "TeamService.h"

#include "services/SupabaseAuthService.h"

QString TeamService::activeBusinessId()
{
    return {};
}

QString TeamService::effectiveUserId()
{
    // Without a context: the signed-in user.
    return SupabaseAuthService::userId().value_or(QString());
}

bool TeamService::hasAnyBusiness()
{
    return false;
}

QCoro::Task<void> TeamService::loadContext(std::optional<QString>)
{
    co_return;
}
