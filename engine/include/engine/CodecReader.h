#pragma once

#include <QByteArray>

// Reads what CodecWriter writes; every read checks the remaining length and throws
// CodecError instead of reading past the end.
class CodecReader {
public:
    explicit CodecReader(const QByteArray &data) : m_data(data) {}

    quint8 readByte();
    qint32 readInt32();
    qint64 readInt64();
    double readDouble();
    quint32 readSize();
    QByteArray readBytes(qsizetype length);
    void readAlignment(int alignment);

    bool atEnd() const { return m_position >= m_data.size(); }
    qsizetype position() const { return m_position; }
    qsizetype remaining() const { return m_data.size() - m_position; }

private:
    void require(qsizetype length) const;

    QByteArray m_data;
    qsizetype m_position = 0;
};
