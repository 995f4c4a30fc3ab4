#pragma once

#include "BackendError.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <type_traits>

// Typed reading of a reply: the value when it has the asked JSON type, else ReplyTypeError.
// T is one of QJsonValue, QJsonObject, QJsonArray, bool, double, qint64, int, QString, void
// (void accepts anything and answers nothing).
namespace JsonReply {

QString typeName(const QJsonValue &value);

template <typename T>
T to(const QJsonValue &value)
{
    auto mismatch = [&](const char *expected) {
        return ReplyTypeError(QStringLiteral("Expected a reply of type %1, got %2")
                                  .arg(QLatin1String(expected), typeName(value)));
    };
    if constexpr (std::is_void_v<T>) {
        return;
    } else if constexpr (std::is_same_v<T, QJsonValue>) {
        return value;
    } else if constexpr (std::is_same_v<T, QJsonObject>) {
        if (!value.isObject()) throw mismatch("object");
        return value.toObject();
    } else if constexpr (std::is_same_v<T, QJsonArray>) {
        if (!value.isArray()) throw mismatch("array");
        return value.toArray();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.isBool()) throw mismatch("boolean");
        return value.toBool();
    } else if constexpr (std::is_same_v<T, double>) {
        if (!value.isDouble()) throw mismatch("number");
        return value.toDouble();
    } else if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, int>) {
        if (!value.isDouble() || value.toDouble() != double(T(value.toDouble()))) throw mismatch("integer");
        return T(value.toDouble());
    } else if constexpr (std::is_same_v<T, QString>) {
        if (!value.isString()) throw mismatch("string");
        return value.toString();
    } else {
        static_assert(!sizeof(T), "unsupported reply type");
    }
}

} // namespace JsonReply
