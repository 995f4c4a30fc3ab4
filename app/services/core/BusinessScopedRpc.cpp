#include "BusinessScopedRpc.h"

#include "BackendError.h"
#include "services/core/SupabaseDb.h"
#include "services/ledger/AccountsLedgerService.h"
#include "services/team/TeamService.h"

QCoro::Task<QJsonValue> BusinessScopedRpc::call(QString function, QJsonObject params)
{
    co_return co_await callForBusiness(TeamService::activeBusinessId(), std::move(function), std::move(params));
}

QCoro::Task<QJsonValue> BusinessScopedRpc::callForBusiness(QString businessId, QString function, QJsonObject params)
{
    if (businessId.isEmpty())
        co_return co_await SupabaseDb::rpc(function, params);

    QJsonObject scoped = params;
    scoped.insert(QStringLiteral("p_business_id"), businessId);
    // A coroutine cannot await inside a catch block, so the retry follows it.
    try {
        co_return co_await SupabaseDb::rpc(function, scoped);
    } catch (const BackendError &error) {
        if (!AccountsLedgerService::_isMissingBusinessScopedRpc(error))
            throw;
    }
    co_return co_await SupabaseDb::rpc(function, params);
}
