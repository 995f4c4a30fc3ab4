/*
 * Forwards both calls to BusinessGateway; call uses the business active when it starts,
 * callForBusiness the one its caller has already fixed.
 */
#include "BusinessScopedRpc.h"

QCoro::Task<QJsonValue> BusinessScopedRpc::call(QString function, QJsonObject params)
{
    co_return co_await BusinessGateway::rpcWithFallback(std::move(function), std::move(params));
}

QCoro::Task<QJsonValue> BusinessScopedRpc::callForBusiness(QString businessId, QString function, QJsonObject params)
{
    co_return co_await BusinessGateway::rpcWithFallbackFor(std::move(businessId), std::move(function),
                                                           std::move(params));
}
