#pragma once

#include <QList>
#include <algorithm>
#include <optional>

// The record with `id` among `records` (items, tax templates: any record with an optional id);
// none without an id or when none matches.
template <typename Record>
std::optional<Record> recordWithId(const QList<Record> &records, std::optional<qint64> id)
{
    if (!id)
        return std::nullopt;
    const auto found = std::find_if(records.begin(), records.end(), [&](const Record &r) { return r.id == id; });
    if (found == records.end())
        return std::nullopt;
    return *found;
}
