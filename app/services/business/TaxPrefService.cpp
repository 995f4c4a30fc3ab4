#include "TaxPrefService.h"

#include "services/core/SupabaseDb.h"
#include "services/team/TeamService.h"
#include "utils/AppException.h"

QString TaxPrefService::_requireActiveBusinessId()
{
    const QString businessId = TeamService::activeBusinessId();
    if (businessId.isEmpty())
        throw AppException(QStringLiteral("No active business selected"));
    return businessId;
}

QCoro::Task<bool> TaxPrefService::isTaxEnabled()
{
    const QString businessId = _requireActiveBusinessId();
    const QJsonValue row = co_await SupabaseDb::from(QStringLiteral("business_profiles"))
                               .select(QStringLiteral("tax_system_enabled"))
                               .eq(QStringLiteral("business_id"), businessId)
                               .maybeSingle()
                               .data();
    const QJsonValue value = row.toObject().value(QStringLiteral("tax_system_enabled"));
    if (value.isNull() || value.isUndefined())
        co_return false;
    co_return JsonReply::to<bool>(value);
}
