#pragma once

#include "ChannelValue.h"

#include <cstddef>
#include <set>
#include <stdexcept>
#include <string>

// Bytes that are not a well-formed encoding, or a value that cannot be written.
class ChannelCodecError : public std::runtime_error {
public:
    explicit ChannelCodecError(const std::string &what) : std::runtime_error(what) {}
};

// A method call: the method name and its arguments value.
struct ChannelMethodCall {
    std::string method;
    ChannelValue arguments;
};

// The answer to a method call: a result, or an error with its code, message (null when none)
// and details.
struct ChannelMethodAnswer {
    bool ok = true;
    ChannelValue result;
    std::string code;
    ChannelValue message;
    ChannelValue details;
};

// The standard codec of the named channels, byte for byte the engine's own: a type byte then
// the data (0 null, 1 true, 2 false, 3 int32, 4 int64, 6 double, 7 UTF-8 text, 8 bytes, 9-11
// int32/int64/double arrays, 12 list, 13 map), sizes compact (one byte below 254, else 254 and
// 2 bytes or 255 and 4), numbers little-endian, doubles and array elements aligned from the
// message's start. A channel's own record types (128 and up) carry one list of fields; which
// type bytes a channel knows is given at construction.
class ChannelCodec {
public:
    explicit ChannelCodec(std::set<std::uint8_t> recordTypes = {});

    ChannelBytes encodeMethodCall(const ChannelMethodCall &call) const;
    // Throws ChannelCodecError on malformed bytes.
    ChannelMethodCall decodeMethodCall(const ChannelBytes &bytes) const;

    ChannelBytes encodeSuccess(const ChannelValue &result) const;
    ChannelBytes encodeError(const std::string &code, const std::string &message,
                             const ChannelValue &details = {}) const;
    // Throws ChannelCodecError on malformed bytes; empty bytes are the caller's "not served".
    ChannelMethodAnswer decodeAnswer(const ChannelBytes &bytes) const;

    // A message that is one value; empty bytes are null both ways.
    ChannelBytes encodeMessage(const ChannelValue &value) const;
    ChannelValue decodeMessage(const ChannelBytes &bytes) const;

    virtual ~ChannelCodec() = default;

protected:
    // The record of a known type byte from the value that followed it; throws
    // ChannelCodecError to refuse it. The base takes any list of fields.
    virtual ChannelRecord makeRecord(std::uint8_t type, ChannelValue fields) const;

private:
    class Reader;
    class Writer;
    void writeValue(Writer &writer, const ChannelValue &value) const;
    ChannelValue readValue(Reader &reader) const;

    std::set<std::uint8_t> m_recordTypes;
};
