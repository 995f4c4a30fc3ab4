#include "TaxPrefService.h"

#include "services/core/BusinessGateway.h"

QString TaxPrefService::_requireActiveBusinessId()
{
    return BusinessGateway::businessId();
}

QCoro::Task<bool> TaxPrefService::isTaxEnabled()
{
    QueryBuilder query = BusinessGateway::from(QStringLiteral("business_profiles"));
    const QJsonValue row = co_await query.select(QStringLiteral("tax_system_enabled")).maybeSingle().data();
    const QJsonValue value = row.toObject().value(QStringLiteral("tax_system_enabled"));
    if (value.isNull() || value.isUndefined())
        co_return false;
    co_return JsonReply::to<bool>(value);
}
