/*
 * Draws secrets from the system's random generator and turns them into SHA-256 hex for storage and
 * lookup.
 */
#include "AuthTokens.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <array>

namespace AuthTokens {

QByteArray randomToken()
{
    std::array<quint32, 8> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    // Without padding, 32 bytes give 43 characters that fit a URL unescaped.
    return QByteArray(reinterpret_cast<const char *>(words.data()), sizeof(words))
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray sixDigitCode()
{
    // bounded excludes its limit, so values run from 0 to 999999; 42 becomes "000042".
    return QByteArray::number(QRandomGenerator::system()->bounded(1000000)).rightJustified(6, '0');
}

QByteArray sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QByteArray codeHash(const QString &email, const QByteArray &code)
{
    return sha256Hex(email.toUtf8() + ':' + code);
}

} // namespace AuthTokens
