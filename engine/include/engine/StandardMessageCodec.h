#pragma once

#include "engine/CodecReader.h"
#include "engine/CodecWriter.h"

#include <QByteArray>
#include <QVariant>

// The standard binary codec of the named channels. Each value is a type byte and its data:
//   0 null            1 true            2 false
//   3 int32 (4 bytes) 4 int64 (8 bytes) 6 double (aligned to 8, 8 bytes)
//   7 UTF-8 text      8 bytes           9 int32 array (aligned to 4)
//  10 int64 array    11 double array (both aligned to 8)
//  12 list           13 map (size, then key and value for each entry)
// Texts, byte strings, arrays, lists and maps carry their size first; numbers are
// little-endian. Type bytes from 128 are for the extensions of a channel's own codec.
//
// In C++ the values are QVariants: invalid or null -> null; bool; int -> int32;
// qlonglong/uint/qulonglong(<= int64 max) -> int64; double (and float) -> double;
// QString -> text; QByteArray -> bytes; QList<qint32> / QList<qint64> / QList<double> ->
// the arrays; QVariantList / QStringList -> list; QVariantMap / QVariantHash / CodecMap ->
// map. Decoding gives maps as QVariantMap when every key is a text, else CodecMap.
class StandardMessageCodec {
public:
    virtual ~StandardMessageCodec() = default;
    static const StandardMessageCodec &instance();

    // A null QVariant encodes as empty bytes, and empty bytes decode to null (the "no
    // message" of the channels), as the platform's own codec does.
    QByteArray encodeMessage(const QVariant &value) const;
    // Throws CodecError on malformed bytes or trailing data.
    QVariant decodeMessage(const QByteArray &bytes) const;

    void writeValue(CodecWriter &writer, const QVariant &value) const;
    QVariant readValue(CodecReader &reader) const;

protected:
    // Extension points: answer true when the value was written as one of the own types.
    virtual bool writeExtension(CodecWriter &writer, const QVariant &value) const;
    // Reads a value of an own type byte (>= 128); the default throws CodecError.
    virtual QVariant readExtension(quint8 type, CodecReader &reader) const;
};
