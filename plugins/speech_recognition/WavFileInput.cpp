/*
 * Plays a recording as if it were live sound. start() loads and checks the whole file through
 * readPcm(), then a timer hands the samples on piece by piece from the event loop, with m_at
 * marking how far it has got. Once everything is handed on, the timer stops and `ended` goes out.
 */
#include "WavFileInput.h"

#include <QFile>
#include <QtEndian>

namespace {

constexpr qsizetype chunkBytes = AudioInput::sampleRate / 10 * 2;   // 100 ms

quint32 le32(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 le16(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

}

WavFileInput::WavFileInput(QString path, QObject *parent) : AudioInput(parent), m_path(std::move(path))
{
    // With an interval of 0 the timer fires once per pass of the event loop, so other events, a
    // stop() among them, get their turn between chunks.
    m_pace.setInterval(0);
    connect(&m_pace, &QTimer::timeout, this, &WavFileInput::_next);
}

QByteArray WavFileInput::readPcm(const QString &path, QString *failure)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *failure = QStringLiteral("cannot read %1").arg(path);
        return {};
    }
    // Recordings of a few seconds; anything far larger is not one.
    if (file.size() > 64 * 1024 * 1024) {
        *failure = QStringLiteral("%1 is too large").arg(path);
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        *failure = QStringLiteral("%1 is not a WAV file").arg(path);
        return {};
    }
    bool formatOk = false;
    // Chunks follow the 12-byte RIFF header and are padded to an even length: one at 12 with 5
    // bytes of content has its body at 20, and the next starts at 20 + 5 + 1 = 26.
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype size = le32(bytes, at + 4);
        const qsizetype body = at + 8;
        if (size < 0 || body + size > bytes.size() + 1)
            break;
        if (id == "fmt " && size >= 16) {
            formatOk = le16(bytes, body) == 1 && le16(bytes, body + 2) == 1
                       && le32(bytes, body + 4) == quint32(sampleRate) && le16(bytes, body + 14) == 16;
        } else if (id == "data") {
            // The format must be known before the samples, so a "data" chunk ahead of a matching
            // "fmt " is refused.
            if (!formatOk)
                break;
            return bytes.mid(body, std::min(size, bytes.size() - body) & ~qsizetype(1));
        }
        at = body + size + (size & 1);
    }
    *failure = QStringLiteral("%1 is not 16 kHz mono 16-bit PCM").arg(path);
    return {};
}

bool WavFileInput::start(QString *failure)
{
    m_pcm = readPcm(m_path, failure);
    if (m_pcm.isEmpty())
        return false;
    m_at = 0;
    m_pace.start();
    return true;
}

void WavFileInput::stop()
{
    m_pace.stop();
    m_pcm.clear();
}

void WavFileInput::_next()
{
    if (m_at >= m_pcm.size()) {
        m_pace.stop();
        emit ended();
        return;
    }
    const QByteArray chunk = m_pcm.mid(m_at, chunkBytes);
    m_at += chunk.size();
    emit samples(chunk);
}
