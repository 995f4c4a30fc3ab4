#pragma once

#include "services/core/BusinessGateway.h"

// The retrying business-scoped call under the name the app has used for it; BusinessGateway
// holds the rule.
class BusinessScopedRpc {
public:
    static QCoro::Task<QJsonValue> call(QString function, QJsonObject params = {});

    template <typename T>
    static QCoro::Task<T> callAs(QString function, QJsonObject params = {})
    {
        co_return co_await BusinessGateway::rpcWithFallbackAs<T>(std::move(function), std::move(params));
    }

    // The rule for a given business id (empty: none active).
    static QCoro::Task<QJsonValue> callForBusiness(QString businessId, QString function, QJsonObject params);
};
