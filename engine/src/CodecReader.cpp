/*
 * Reads little-endian values from a byte buffer at a position that moves forward with each read.
 * The length still left is checked before any bytes are taken, and a shortfall throws CodecError
 * with the position of that read unmoved.
 */
#include "engine/CodecReader.h"

#include "engine/CodecError.h"

#include <QtEndian>
#include <cstring>

void CodecReader::require(qsizetype length) const
{
    // A negative length needs its own test: it would pass the comparison with remaining() and move
    // the position backwards.
    if (length < 0 || length > remaining())
        throw CodecError("message ends before the value does");
}

quint8 CodecReader::readByte()
{
    require(1);
    return quint8(m_data.at(m_position++));
}

qint32 CodecReader::readInt32()
{
    require(4);
    const auto value = qFromLittleEndian<qint32>(m_data.constData() + m_position);
    m_position += 4;
    return value;
}

qint64 CodecReader::readInt64()
{
    require(8);
    const auto value = qFromLittleEndian<qint64>(m_data.constData() + m_position);
    m_position += 8;
    return value;
}

double CodecReader::readDouble()
{
    const quint64 bits = quint64(readInt64());
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

quint32 CodecReader::readSize()
{
    // A first byte below 254 is the size itself; 254 announces two more bytes and 255 four. The
    // bytes 254, 44, 1 give 44 + 1 * 256 = 300.
    const quint8 first = readByte();
    if (first < 254)
        return first;
    if (first == 254) {
        require(2);
        const auto value = qFromLittleEndian<quint16>(m_data.constData() + m_position);
        m_position += 2;
        return value;
    }
    require(4);
    const auto value = qFromLittleEndian<quint32>(m_data.constData() + m_position);
    m_position += 4;
    return value;
}

QByteArray CodecReader::readBytes(qsizetype length)
{
    require(length);
    QByteArray bytes = m_data.mid(m_position, length);
    m_position += length;
    return bytes;
}

void CodecReader::readAlignment(int alignment)
{
    // Counted from the start of the buffer: at position 13 with alignment 8, mod is 5 and 3 bytes
    // are skipped, to 16. Their content is not looked at.
    const qsizetype mod = m_position % alignment;
    if (mod != 0) {
        require(alignment - mod);
        m_position += alignment - mod;
    }
}
