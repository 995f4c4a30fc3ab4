#include "TeamService.h"

QString TeamService::activeBusinessId()
{
    return {};
}

QString TeamService::effectiveUserId()
{
    return {};
}

bool TeamService::hasAnyBusiness()
{
    return false;
}

QCoro::Task<void> TeamService::loadContext(std::optional<QString>)
{
    co_return;
}
