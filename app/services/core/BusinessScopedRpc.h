#pragma once

#include "JsonReply.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The business-scoped call of the invoice, payment, collection, ledger, credit-book,
// purchase-bill and expense functions: "p_business_id" is added while a business is active;
// when the backend knows no function with that parameter the call is made once more without
// it. Any other failure passes on at once.
class BusinessScopedRpc {
public:
    static QCoro::Task<QJsonValue> call(QString function, QJsonObject params = {});

    template <typename T>
    static QCoro::Task<T> callAs(QString function, QJsonObject params = {})
    {
        const QJsonValue value = co_await call(std::move(function), std::move(params));
        if constexpr (std::is_void_v<T>)
            co_return;
        else
            co_return JsonReply::to<T>(value);
    }

    // The rule for a given business id (empty: none active).
    static QCoro::Task<QJsonValue> callForBusiness(QString businessId, QString function, QJsonObject params);
};
