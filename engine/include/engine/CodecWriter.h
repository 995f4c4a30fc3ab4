#pragma once

#include <QByteArray>
#include <QString>

// Appends the codec's primitive parts to a buffer: little-endian numbers, compact sizes
// (one byte below 254, else a marker and 2 or 4 bytes), and padding so that 4- and 8-byte
// array elements and doubles start at a multiple of their size from the buffer's start.
class CodecWriter {
public:
    void writeByte(quint8 value);
    void writeInt32(qint32 value);
    void writeInt64(qint64 value);
    void writeDouble(double value);
    void writeSize(quint32 size);
    void writeBytes(const QByteArray &bytes);
    void writeAlignment(int alignment);

    const QByteArray &data() const { return m_data; }
    QByteArray take() { return std::move(m_data); }

private:
    QByteArray m_data;
};
