/*
 * Draws a verifier from the system's random generator and derives its challenge by hashing, so the
 * challenge can be sent without revealing the verifier.
 */
#include "Pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace Pkce {

QByteArray newVerifier()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    QByteArray verifier;
    verifier.reserve(56);
    auto *random = QRandomGenerator::system();
    // Subtracting 1 drops the string's terminating zero, leaving 66 characters and indexes 0 to
    // 65.
    for (int i = 0; i < 56; ++i)
        verifier.append(alphabet[random->bounded(int(sizeof(alphabet) - 1))]);
    return verifier;
}

QByteArray challenge(const QByteArray &verifier)
{
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace Pkce
