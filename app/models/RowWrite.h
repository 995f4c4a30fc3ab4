#pragma once

#include <QJsonValue>
#include <optional>

// How the records write their rows: a value they may lack goes out as null, never left out, so
// the backend clears what the record clears.
namespace RowWrite {

template <typename T>
QJsonValue orNull(const std::optional<T> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace RowWrite
