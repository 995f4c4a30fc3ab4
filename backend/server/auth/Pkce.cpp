/*
 * Checks that whoever redeems a sign-in holds the verifier behind its stored challenge, by
 * deriving the challenge again and comparing the two.
 */
#include "Pkce.h"

#include <QCryptographicHash>

namespace Pkce {

QString method(const QString &value)
{
    const QString lower = value.toLower();
    return lower == QLatin1String("s256") || lower == QLatin1String("plain") ? lower : QString();
}

bool isWellFormed(const QString &value)
{
    if (value.size() < 43 || value.size() > 128)
        return false;
    for (const QChar c : value)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '-' && c != '.' && c != '_' && c != '~')
            return false;
    return true;
}

bool matches(const QString &challenge, const QString &method, const QString &verifier)
{
    if (!isWellFormed(verifier))
        return false;
    QByteArray expected = verifier.toLatin1();
    // A SHA-256 digest is 32 bytes, which gives 43 characters of base64url once the padding is
    // left off.
    if (method == QLatin1String("s256"))
        expected = QCryptographicHash::hash(expected, QCryptographicHash::Sha256)
                       .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QByteArray given = challenge.toLatin1();
    if (given.size() != expected.size())
        return false;
    // Differences are collected over the full length rather than stopping at the first, so the
    // time taken does not tell how many bytes agreed.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < given.size(); ++i)
        diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return diff == 0;
}

} // namespace Pkce
