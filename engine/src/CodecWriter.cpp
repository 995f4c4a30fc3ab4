/*
 * Appends values to one growing buffer in the little-endian layout that CodecReader takes apart.
 * Padding depends on the bytes already written, so values have to be written in their final order
 * into the final buffer.
 */
#include "engine/CodecWriter.h"

#include <QtEndian>
#include <cstring>

void CodecWriter::writeByte(quint8 value)
{
    m_data.append(char(value));
}

void CodecWriter::writeInt32(qint32 value)
{
    char bytes[4];
    qToLittleEndian<qint32>(value, bytes);
    m_data.append(bytes, 4);
}

void CodecWriter::writeInt64(qint64 value)
{
    char bytes[8];
    qToLittleEndian<qint64>(value, bytes);
    m_data.append(bytes, 8);
}

void CodecWriter::writeDouble(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeInt64(qint64(bits));
}

void CodecWriter::writeSize(quint32 size)
{
    // The smallest form that fits is used: 253 takes one byte, 254 becomes 254, 254, 0, and 65536
    // becomes 255, 0, 0, 1, 0.
    if (size < 254) {
        writeByte(quint8(size));
    } else if (size <= 0xffff) {
        writeByte(254);
        char bytes[2];
        qToLittleEndian<quint16>(quint16(size), bytes);
        m_data.append(bytes, 2);
    } else {
        writeByte(255);
        char bytes[4];
        qToLittleEndian<quint32>(size, bytes);
        m_data.append(bytes, 4);
    }
}

void CodecWriter::writeBytes(const QByteArray &bytes)
{
    m_data.append(bytes);
}

void CodecWriter::writeAlignment(int alignment)
{
    // With 13 bytes written and alignment 8, three zero bytes follow; an aligned buffer gets none.
    const qsizetype mod = m_data.size() % alignment;
    if (mod != 0)
        m_data.append(QByteArray(alignment - mod, '\0'));
}
