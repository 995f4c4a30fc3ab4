#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <cstring>

// Reads the big-endian fields of one message of the log stream (PostgreSQL's pgoutput, text
// form); past its end every read fails and says so.
class PgOutputReader {
public:
    PgOutputReader(const char *data, int size) : m_at(data), m_end(data + size) {}

    bool ok() const { return m_ok; }

    quint8 u8() { return fits(1) ? quint8(*m_at++) : 0; }
    qint16 i16() { return number<qint16>(); }
    qint32 i32() { return number<qint32>(); }
    qint64 i64() { return number<qint64>(); }
    QString cstring()
    {
        const char *nul = m_ok ? static_cast<const char *>(memchr(m_at, 0, size_t(m_end - m_at))) : nullptr;
        if (!nul) {
            m_ok = false;
            return {};
        }
        const QString text = QString::fromUtf8(m_at, nul - m_at);
        m_at = nul + 1;
        return text;
    }
    QString text(qint32 size)
    {
        if (size < 0)
            m_ok = false;   // a length no sender writes: the rest cannot be trusted
        if (!fits(size))
            return {};
        const QString text = QString::fromUtf8(m_at, size);
        m_at += size;
        return text;
    }
    // A row as pgoutput sends it: each column null, unchanged (a stored value the update left
    // alone, which `previous` holds when the old row was logged whole) or its text.
    QJsonObject tuple(const QStringList &columns, const QJsonObject &previous = {});

private:
    bool fits(qint64 size)
    {
        if (!m_ok || size > m_end - m_at)
            m_ok = false;
        return m_ok;
    }
    template <typename T>
    T number()
    {
        if (!fits(sizeof(T)))
            return 0;
        const T value = qFromBigEndian<T>(m_at);
        m_at += sizeof(T);
        return value;
    }

    const char *m_at;
    const char *m_end;
    bool m_ok = true;
};
