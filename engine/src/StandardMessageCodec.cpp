/*
 * Turns a QVariant into tagged bytes and back, with a type byte before each value. encodeMessage
 * and decodeMessage handle a whole message, while writeValue and readValue handle one value and
 * call themselves for the elements of lists and maps. The two must mirror each other step for
 * step: type, size, padding, then content. Values with no encoding and unknown type bytes go to
 * the extension methods, which here refuse them, and CodecError is thrown.
 */
#include "engine/StandardMessageCodec.h"

#include "engine/CodecError.h"
#include "engine/CodecMap.h"

#include <QHash>
#include <QStringList>
#include <limits>

namespace {

// These numbers are the bytes in the message, so both sides must agree on them. 5 has no entry,
// and readValue rejects it as unknown.
enum Type : quint8 {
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

// Sizes travel as at most 32 bits, so a larger container is refused rather than cut down to its
// low bits.
quint32 checkedSize(qsizetype size)
{
    if (size < 0 || quint64(size) > std::numeric_limits<quint32>::max())
        throw CodecError("value too large to encode");
    return quint32(size);
}

// A count read from the bytes may not promise more elements than the bytes can hold.
void requireRoom(const CodecReader &reader, quint32 count, qsizetype elementSize)
{
    // Dividing avoids the overflow that count * elementSize could cause. With 19 bytes left and
    // 4-byte elements, 19 / 4 = 4, so a count of 5 throws. Callers check before reserve, so a
    // corrupt count cannot claim memory out of proportion to the message.
    if (qsizetype(count) > reader.remaining() / elementSize)
        throw CodecError("message ends before the value does");
}

} // namespace

const StandardMessageCodec &StandardMessageCodec::instance()
{
    static const StandardMessageCodec codec;
    return codec;
}

QByteArray StandardMessageCodec::encodeMessage(const QVariant &value) const
{
    // An absent value is the empty message at the top level only; inside a list, map or method
    // call writeValue gives it a Null byte.
    if (!value.isValid())
        return {};
    CodecWriter writer;
    writeValue(writer, value);
    return writer.take();
}

QVariant StandardMessageCodec::decodeMessage(const QByteArray &bytes) const
{
    if (bytes.isEmpty())
        return {};
    CodecReader reader(bytes);
    QVariant value = readValue(reader);
    // Leftover bytes mean the sender and this reader disagree on the format, so the whole message
    // is refused.
    if (!reader.atEnd())
        throw CodecError("message has bytes after its value");
    return value;
}

void StandardMessageCodec::writeValue(CodecWriter &writer, const QVariant &value) const
{
    // In Qt 6 a QVariant holding a null QString is not itself null, so such a text is written as
    // an empty String, not as Null.
    if (!value.isValid() || value.isNull()) {
        writer.writeByte(Null);
        return;
    }
    const int type = value.typeId();
    switch (type) {
    case QMetaType::Bool:
        writer.writeByte(value.toBool() ? True : False);
        return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        writer.writeByte(Int32);
        writer.writeInt32(value.toInt());
        return;
    // An unsigned int can exceed the signed 32-bit range: 3000000000 needs Int64.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
        writer.writeByte(Int64);
        writer.writeInt64(value.toLongLong());
        return;
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong v = value.toULongLong();
        // Above 9223372036854775807 the cast to qint64 would turn the number negative.
        if (v > qulonglong(std::numeric_limits<qint64>::max()))
            throw CodecError("unsigned number too large for a 64-bit integer");
        writer.writeByte(Int64);
        writer.writeInt64(qint64(v));
        return;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        writer.writeByte(Float64);
        // The padding comes after the type byte, where readValue skips it; moving either call
        // would shift the number.
        writer.writeAlignment(8);
        writer.writeDouble(value.toDouble());
        return;
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        writer.writeByte(String);
        writer.writeSize(checkedSize(utf8.size()));
        writer.writeBytes(utf8);
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        writer.writeByte(Uint8List);
        writer.writeSize(checkedSize(bytes.size()));
        writer.writeBytes(bytes);
        return;
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        writer.writeByte(List);
        writer.writeSize(checkedSize(list.size()));
        for (const QVariant &item : list)
            writeValue(writer, item);
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        writer.writeByte(Map);
        writer.writeSize(checkedSize(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            writeValue(writer, it.key());
            writeValue(writer, it.value());
        }
        return;
    }
    case QMetaType::QVariantHash: {
        // QHash has no fixed order, so equal hashes may give different bytes; a QVariantMap is
        // written in key order.
        const QVariantHash hash = value.toHash();
        writer.writeByte(Map);
        writer.writeSize(checkedSize(hash.size()));
        for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
            writeValue(writer, it.key());
            writeValue(writer, it.value());
        }
        return;
    }
    default:
        break;
    }

    // The ids of these list types are not compile-time constants, so they cannot be case labels
    // above.
    if (type == qMetaTypeId<QList<qint32>>()) {
        const auto list = value.value<QList<qint32>>();
        writer.writeByte(Int32List);
        writer.writeSize(checkedSize(list.size()));
        writer.writeAlignment(4);
        for (qint32 v : list)
            writer.writeInt32(v);
        return;
    }
    if (type == qMetaTypeId<QList<qint64>>()) {
        const auto list = value.value<QList<qint64>>();
        writer.writeByte(Int64List);
        writer.writeSize(checkedSize(list.size()));
        writer.writeAlignment(8);
        for (qint64 v : list)
            writer.writeInt64(v);
        return;
    }
    if (type == qMetaTypeId<QList<double>>()) {
        const auto list = value.value<QList<double>>();
        writer.writeByte(Float64List);
        writer.writeSize(checkedSize(list.size()));
        writer.writeAlignment(8);
        for (double v : list)
            writer.writeDouble(v);
        return;
    }
    if (type == qMetaTypeId<CodecMap>()) {
        const auto map = value.value<CodecMap>();
        writer.writeByte(Map);
        writer.writeSize(checkedSize(map.entries.size()));
        for (const auto &[key, item] : map.entries) {
            writeValue(writer, key);
            writeValue(writer, item);
        }
        return;
    }
    // Asked last, so an extension cannot replace a built-in encoding. One that returns true must
    // have written a whole value, starting with a type byte of 128 or more, or readValue will not
    // hand it to readExtension.
    if (writeExtension(writer, value))
        return;
    throw CodecError(std::string("no encoding for values of type ") + value.typeName());
}

QVariant StandardMessageCodec::readValue(CodecReader &reader) const
{
    const quint8 type = reader.readByte();
    switch (type) {
    case Null:
        return {};
    case True:
        return true;
    case False:
        return false;
    case Int32:
        return reader.readInt32();
    case Int64:
        return QVariant::fromValue<qint64>(reader.readInt64());
    case Float64:
        reader.readAlignment(8);
        return reader.readDouble();
    case String: {
        const quint32 size = reader.readSize();
        // fromUtf8 replaces malformed sequences with U+FFFD instead of failing.
        return QString::fromUtf8(reader.readBytes(size));
    }
    case Uint8List: {
        const quint32 size = reader.readSize();
        return reader.readBytes(size);
    }
    case Int32List: {
        const quint32 count = reader.readSize();
        reader.readAlignment(4);
        // Checked after the padding is skipped, so padding bytes do not count as room for
        // elements.
        requireRoom(reader, count, 4);
        QList<qint32> list;
        list.reserve(count);
        for (quint32 i = 0; i < count; ++i)
            list.append(reader.readInt32());
        return QVariant::fromValue(list);
    }
    case Int64List: {
        const quint32 count = reader.readSize();
        reader.readAlignment(8);
        requireRoom(reader, count, 8);
        QList<qint64> list;
        list.reserve(count);
        for (quint32 i = 0; i < count; ++i)
            list.append(reader.readInt64());
        return QVariant::fromValue(list);
    }
    case Float64List: {
        const quint32 count = reader.readSize();
        reader.readAlignment(8);
        requireRoom(reader, count, 8);
        QList<double> list;
        list.reserve(count);
        for (quint32 i = 0; i < count; ++i)
            list.append(reader.readDouble());
        return QVariant::fromValue(list);
    }
    case List: {
        const quint32 count = reader.readSize();
        // One byte is the least an element can take: its type byte.
        requireRoom(reader, count, 1);
        QVariantList list;
        list.reserve(count);
        for (quint32 i = 0; i < count; ++i)
            list.append(readValue(reader));
        return list;
    }
    case Map: {
        const quint32 count = reader.readSize();
        // Two, for the type bytes of a key and its value.
        requireRoom(reader, count, 2);
        CodecMap map;
        map.entries.reserve(count);
        bool textKeys = true;
        for (quint32 i = 0; i < count; ++i) {
            QVariant key = readValue(reader);
            QVariant item = readValue(reader);
            textKeys = textKeys && key.typeId() == QMetaType::QString;
            map.entries.append({std::move(key), std::move(item)});
        }
        // One key that is not a text keeps the whole map as a CodecMap, with order and duplicate
        // keys intact. An empty map has no such key and becomes an empty QVariantMap.
        if (!textKeys)
            return QVariant::fromValue(map);
        // insert overwrites, so with "a": 1 then "a": 2 the result holds only 2. Entries come out
        // sorted by key, not in message order.
        QVariantMap textMap;
        for (const auto &[key, item] : map.entries)
            textMap.insert(key.toString(), item);
        return textMap;
    }
    default:
        if (type >= 128)
            return readExtension(type, reader);
        throw CodecError("unknown value type " + std::to_string(type));
    }
}

bool StandardMessageCodec::writeExtension(CodecWriter &, const QVariant &) const
{
    return false;
}

QVariant StandardMessageCodec::readExtension(quint8 type, CodecReader &) const
{
    throw CodecError("unknown value type " + std::to_string(type));
}
