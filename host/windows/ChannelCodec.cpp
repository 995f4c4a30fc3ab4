/*
 * Encodes a ChannelValue as tagged bytes and decodes it again. Writer and Reader handle numbers,
 * sizes, padding and bounds; writeValue and readValue handle one value on top of them and recurse
 * into lists, maps and records. The message, call and reply methods make a fresh Writer or Reader
 * and lay values end to end, so a decoder must read them in the order the encoder wrote them. It
 * also demands that no byte is left over. Input that breaks these rules throws ChannelCodecError.
 */
#include "ChannelCodec.h"

#include <cstring>
#include <limits>

namespace {

// These numbers are written into the message and must not be changed on one side only. 5 is
// unassigned and is refused by readValue.
enum Type : std::uint8_t {
    Null = 0,
    True = 1,
    False = 2,
    Int32 = 3,
    Int64 = 4,
    Float64 = 6,
    String = 7,
    Uint8List = 8,
    Int32List = 9,
    Int64List = 10,
    Float64List = 11,
    List = 12,
    Map = 13,
};

constexpr const char *kEndsEarly = "message ends before the value does";

// Merges several lambdas into one callable, so std::visit picks the one whose parameter matches
// the stored type. C++20 deduces Ts from the braces in writeValue.
template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

} // namespace

// Collects one message from its first byte; align depends on that, because it measures from the
// start of m_data.
class ChannelCodec::Writer {
public:
    void byte(std::uint8_t value) { m_data.push_back(value); }
    // Lowest byte first, whatever the machine's own order: 300 in 2 bytes gives 44, 1.
    void littleEndian(std::uint64_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            m_data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void float64(double value)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        littleEndian(bits, 8);
    }
    void size(std::size_t count)
    {
        if (count > std::numeric_limits<std::uint32_t>::max())
            throw ChannelCodecError("value too large to encode");
        // A size takes 1, 3 or 5 bytes: 253 is the single byte 253, 254 becomes 254, 254, 0, and
        // 65536 becomes 255, 0, 0, 1, 0. In the first byte 254 and 255 announce the longer forms,
        // so they cannot stand for a size themselves.
        if (count < 254) {
            byte(static_cast<std::uint8_t>(count));
        } else if (count <= 0xffff) {
            byte(254);
            littleEndian(count, 2);
        } else {
            byte(255);
            littleEndian(count, 4);
        }
    }
    void bytes(const std::uint8_t *data, std::size_t count) { m_data.insert(m_data.end(), data, data + count); }
    // From the message's start, as the reader counts.
    void align(std::size_t alignment)
    {
        // After 1 byte, aligning to 8 adds 7 zeros; at a multiple of 8 it adds none.
        while (m_data.size() % alignment != 0)
            m_data.push_back(0);
    }
    // Moves the bytes out, so it is the last call on a Writer.
    ChannelBytes take() { return std::move(m_data); }

private:
    ChannelBytes m_data;
};

// Walks one message from front to back. Every step that advances m_position goes through require
// first, so the position cannot pass the end and remaining cannot wrap below zero.
class ChannelCodec::Reader {
public:
    explicit Reader(const ChannelBytes &data) : m_data(data) {}

    std::uint8_t byte()
    {
        require(1);
        return m_data[m_position++];
    }
    std::uint64_t littleEndian(int size)
    {
        require(static_cast<std::size_t>(size));
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= std::uint64_t(m_data[m_position + i]) << (8 * i);
        m_position += static_cast<std::size_t>(size);
        return value;
    }
    double float64()
    {
        const std::uint64_t bits = littleEndian(8);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::uint32_t size()
    {
        // Only the number is read here; whether the message holds that much is checked later by
        // bytes or requireRoom.
        const std::uint8_t first = byte();
        if (first < 254)
            return first;
        return static_cast<std::uint32_t>(littleEndian(first == 254 ? 2 : 4));
    }
    // Points into the message instead of copying, so the result is valid only as long as the
    // message's bytes are.
    const std::uint8_t *bytes(std::size_t count)
    {
        require(count);
        const std::uint8_t *start = m_data.data() + m_position;
        m_position += count;
        return start;
    }
    void align(std::size_t alignment)
    {
        // At position 3 with alignment 4, mod is 3 and one byte is skipped. The padding's content
        // is not looked at, but missing padding throws.
        const std::size_t mod = m_position % alignment;
        if (mod != 0)
            bytes(alignment - mod);
    }
    // A count read from the bytes may not promise more elements than the bytes can hold.
    void requireRoom(std::uint32_t count, std::size_t elementSize) const
    {
        // Dividing cannot overflow, unlike count * elementSize where size_t has 32 bits. With 19
        // bytes left and elements of 8, 19 / 8 = 2, so a count of 3 throws.
        if (count > remaining() / elementSize)
            throw ChannelCodecError(kEndsEarly);
    }
    bool atEnd() const { return m_position >= m_data.size(); }

private:
    std::size_t remaining() const { return m_data.size() - m_position; }
    void require(std::size_t count) const
    {
        if (count > remaining())
            throw ChannelCodecError(kEndsEarly);
    }

    const ChannelBytes &m_data;
    std::size_t m_position = 0;
};

ChannelCodec::ChannelCodec(std::set<std::uint8_t> recordTypes) : m_recordTypes(std::move(recordTypes)) {}

void ChannelCodec::writeValue(Writer &writer, const ChannelValue &value) const
{
    std::visit(Overloaded{
                   [&](std::monostate) { writer.byte(Null); },
                   [&](bool v) { writer.byte(v ? True : False); },
                   [&](std::int32_t v) {
                       writer.byte(Int32);
                       // Going through uint32_t keeps the bit pattern: -1 is written as four bytes
                       // of 255, and readValue reverses the casts.
                       writer.littleEndian(static_cast<std::uint32_t>(v), 4);
                   },
                   [&](std::int64_t v) {
                       writer.byte(Int64);
                       writer.littleEndian(static_cast<std::uint64_t>(v), 8);
                   },
                   [&](double v) {
                       writer.byte(Float64);
                       // The padding sits between the type byte and the number, so a message of
                       // one double is 1 + 7 + 8 = 16 bytes.
                       writer.align(8);
                       writer.float64(v);
                   },
                   [&](const std::string &v) {
                       writer.byte(String);
                       writer.size(v.size());
                       writer.bytes(reinterpret_cast<const std::uint8_t *>(v.data()), v.size());
                   },
                   [&](const ChannelBytes &v) {
                       writer.byte(Uint8List);
                       writer.size(v.size());
                       writer.bytes(v.data(), v.size());
                   },
                   [&](const std::vector<std::int32_t> &v) {
                       writer.byte(Int32List);
                       writer.size(v.size());
                       writer.align(4);
                       for (std::int32_t item : v)
                           writer.littleEndian(static_cast<std::uint32_t>(item), 4);
                   },
                   [&](const std::vector<std::int64_t> &v) {
                       writer.byte(Int64List);
                       writer.size(v.size());
                       writer.align(8);
                       for (std::int64_t item : v)
                           writer.littleEndian(static_cast<std::uint64_t>(item), 8);
                   },
                   [&](const std::vector<double> &v) {
                       writer.byte(Float64List);
                       writer.size(v.size());
                       writer.align(8);
                       for (double item : v)
                           writer.float64(item);
                   },
                   [&](const ChannelList &v) {
                       writer.byte(List);
                       writer.size(v.size());
                       for (const ChannelValue &item : v)
                           writeValue(writer, item);
                   },
                   [&](const ChannelMap &v) {
                       writer.byte(Map);
                       writer.size(v.size());
                       for (const auto &[key, item] : v) {
                           writeValue(writer, key);
                           writeValue(writer, item);
                       }
                   },
                   [&](const ChannelRecord &v) {
                       // A lower number would be taken for a standard type, or for an unknown one,
                       // when read back.
                       if (v.type < 128)
                           throw ChannelCodecError("record type " + std::to_string(v.type) + " is a standard type");
                       writer.byte(v.type);
                       // The fields go out as an ordinary List after the record's type: type 200
                       // with two nulls gives 200, 12, 2, 0, 0. makeRecord relies on this.
                       writeValue(writer, ChannelValue(v.fields));
                   },
               },
               value.data);
}

ChannelValue ChannelCodec::readValue(Reader &reader) const
{
    const std::uint8_t type = reader.byte();
    switch (type) {
    case Null:
        return {};
    case True:
        return true;
    case False:
        return false;
    case Int32:
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(reader.littleEndian(4)));
    case Int64:
        return static_cast<std::int64_t>(reader.littleEndian(8));
    case Float64:
        reader.align(8);
        return reader.float64();
    case String: {
        const std::uint32_t size = reader.size();
        const auto *start = reinterpret_cast<const char *>(reader.bytes(size));
        // The bytes are copied as they are, with no check that they form valid UTF-8.
        return std::string(start, size);
    }
    case Uint8List: {
        const std::uint32_t size = reader.size();
        const std::uint8_t *start = reader.bytes(size);
        return ChannelBytes(start, start + size);
    }
    case Int32List: {
        const std::uint32_t count = reader.size();
        // Follows the order in writeValue. Room is checked after the padding, so padding does not
        // count as elements, and before reserve, so a corrupt count cannot claim memory out of
        // proportion to the message.
        reader.align(4);
        reader.requireRoom(count, 4);
        std::vector<std::int32_t> list;
        list.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            list.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(reader.littleEndian(4))));
        return list;
    }
    case Int64List: {
        const std::uint32_t count = reader.size();
        reader.align(8);
        reader.requireRoom(count, 8);
        std::vector<std::int64_t> list;
        list.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            list.push_back(static_cast<std::int64_t>(reader.littleEndian(8)));
        return list;
    }
    case Float64List: {
        const std::uint32_t count = reader.size();
        reader.align(8);
        reader.requireRoom(count, 8);
        std::vector<double> list;
        list.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            list.push_back(reader.float64());
        return list;
    }
    case List: {
        const std::uint32_t count = reader.size();
        // An element takes at least its type byte.
        reader.requireRoom(count, 1);
        ChannelList list;
        list.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            list.push_back(readValue(reader));
        return list;
    }
    case Map: {
        const std::uint32_t count = reader.size();
        // A key and a value take at least one type byte each.
        reader.requireRoom(count, 2);
        ChannelMap map;
        map.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            ChannelValue key = readValue(reader);
            ChannelValue item = readValue(reader);
            // Entries keep message order, and repeated keys stay as separate entries.
            map.emplace_back(std::move(key), std::move(item));
        }
        return map;
    }
    default:
        // A byte of 128 or more still fails unless the constructor was given it as a record type.
        if (type >= 128 && m_recordTypes.count(type) != 0)
            return makeRecord(type, readValue(reader));
        throw ChannelCodecError("unknown value type " + std::to_string(type));
    }
}

ChannelRecord ChannelCodec::makeRecord(std::uint8_t type, ChannelValue fields) const
{
    auto *list = std::get_if<ChannelList>(&fields.data);
    if (!list)
        throw ChannelCodecError("record without its fields");
    return {type, std::move(*list)};
}

ChannelBytes ChannelCodec::encodeMessage(const ChannelValue &value) const
{
    // Null is the empty message only at the top level; inside other values, calls and replies it
    // is a Null byte.
    if (value.isNull())
        return {};
    Writer writer;
    writeValue(writer, value);
    return writer.take();
}

ChannelValue ChannelCodec::decodeMessage(const ChannelBytes &bytes) const
{
    if (bytes.empty())
        return {};
    Reader reader(bytes);
    ChannelValue value = readValue(reader);
    if (!reader.atEnd())
        throw ChannelCodecError("message has bytes after its value");
    return value;
}

ChannelBytes ChannelCodec::encodeMethodCall(const ChannelMethodCall &call) const
{
    Writer writer;
    writeValue(writer, call.method);
    writeValue(writer, call.arguments);
    return writer.take();
}

ChannelMethodCall ChannelCodec::decodeMethodCall(const ChannelBytes &bytes) const
{
    Reader reader(bytes);
    ChannelValue method = readValue(reader);
    // name points into method, so method must stay alive and unchanged until the return.
    const auto *name = method.as<std::string>();
    if (!name)
        throw ChannelCodecError("method call without a method name");
    ChannelValue arguments = readValue(reader);
    if (!reader.atEnd())
        throw ChannelCodecError("method call has bytes after its arguments");
    return {*name, std::move(arguments)};
}

ChannelBytes ChannelCodec::encodeSuccess(const ChannelValue &result) const
{
    Writer writer;
    // 0 opens a result and 1 an error; decodeAnswer branches on this byte.
    writer.byte(0);
    writeValue(writer, result);
    return writer.take();
}

ChannelBytes ChannelCodec::encodeError(const std::string &code, const std::string &message,
                                       const ChannelValue &details) const
{
    Writer writer;
    writer.byte(1);
    writeValue(writer, code);
    // Written as a text even when empty; decodeAnswer also accepts a null message, which this
    // method does not produce.
    writeValue(writer, message);
    writeValue(writer, details);
    return writer.take();
}

ChannelMethodAnswer ChannelCodec::decodeAnswer(const ChannelBytes &bytes) const
{
    Reader reader(bytes);
    const std::uint8_t kind = reader.byte();
    ChannelMethodAnswer answer;
    if (kind == 0) {
        answer.result = readValue(reader);
    } else if (kind == 1) {
        ChannelValue code = readValue(reader);
        answer.message = readValue(reader);
        answer.details = readValue(reader);
        if (!code.as<std::string>())
            throw ChannelCodecError("error reply without a code");
        if (!answer.message.isNull() && !answer.message.as<std::string>())
            throw ChannelCodecError("error reply with a message that is not a text");
        answer.ok = false;
        answer.code = *code.as<std::string>();
        // Some senders add a stack trace (a text or null) after the details.
        if (!reader.atEnd())
            readValue(reader);
    } else {
        throw ChannelCodecError("reply is neither a result nor an error");
    }
    // Serves both kinds: a result with extra bytes fails here, and so does an error with more than
    // one value after its details.
    if (!reader.atEnd())
        throw ChannelCodecError("reply has bytes after its value");
    return answer;
}
