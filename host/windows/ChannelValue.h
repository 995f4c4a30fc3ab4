#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// One value of the standard codec of the named channels, in plain C++: the Windows host has
// no Qt. Maps keep their entries in the order they travel; texts are UTF-8.
struct ChannelValue;

using ChannelList = std::vector<ChannelValue>;
using ChannelMap = std::vector<std::pair<ChannelValue, ChannelValue>>;
using ChannelBytes = std::vector<std::uint8_t>;

// A value of a channel's own type (type byte 128 or more), carried as a list of its fields.
struct ChannelRecord {
    std::uint8_t type = 128;
    ChannelList fields;

    bool operator==(const ChannelRecord &) const;
};

struct ChannelValue {
    using Data = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string, ChannelBytes,
                              std::vector<std::int32_t>, std::vector<std::int64_t>, std::vector<double>,
                              ChannelList, ChannelMap, ChannelRecord>;

    ChannelValue() = default;
    template <typename T>
        requires std::is_constructible_v<Data, T &&>
    ChannelValue(T &&value) : data(std::forward<T>(value))
    {
    }
    ChannelValue(const char *text) : data(std::string(text)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(data); }
    template <typename T>
    const T *as() const
    {
        return std::get_if<T>(&data);
    }
    bool operator==(const ChannelValue &) const = default;

    Data data;
};

inline bool ChannelRecord::operator==(const ChannelRecord &other) const
{
    return type == other.type && fields == other.fields;
}
