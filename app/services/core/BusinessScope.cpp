#include "BusinessScope.h"

#include "services/team/TeamService.h"

QueryBuilder &BusinessScope::apply(QueryBuilder &query)
{
    const QString businessId = TeamService::activeBusinessId();
    if (!businessId.isEmpty())
        query.eq(QStringLiteral("business_id"), businessId);
    return query;
}
