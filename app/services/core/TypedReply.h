#pragma once

#include "JsonReply.h"

#include <QCoroTask>
#include <QJsonValue>
#include <type_traits>

// The reply of a started call checked to be of type T (QJsonObject, QJsonArray, bool, double,
// QString, void...; see JsonReply::to).
template <typename T>
QCoro::Task<T> replyAs(QCoro::Task<QJsonValue> call)
{
    const QJsonValue value = co_await std::move(call);
    if constexpr (std::is_void_v<T>)
        co_return;
    else
        co_return JsonReply::to<T>(value);
}
