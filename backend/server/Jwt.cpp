/*
 * Makes and checks signed tokens of three base64url parts: header, claims and signature. sign()
 * encodes the first two and appends an HMAC-SHA256 over their encoded text. verify() takes the
 * token apart, settles its form, algorithm and signature first, and looks at the dates only after
 * that, so claims leave it only once the signature has matched.
 */
#include "Jwt.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace Jwt {
namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray signature(const QByteArray &signingInput, const QByteArray &secret)
{
    return QMessageAuthenticationCode::hash(signingInput, secret, QCryptographicHash::Sha256)
        .toBase64(kBase64Url);
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // The length gives nothing away: an HS256 signature is 32 bytes, thus 43 base64url characters.
    if (a.size() != b.size())
        return false;
    // Collects the differences of all bytes without leaving early, so the time taken does not tell
    // how many leading bytes matched.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::optional<QJsonObject> decodeObject(const QByteArray &part)
{
    // Without the abort flag Qt skips characters outside the alphabet, and several texts would
    // decode to the same object.
    const auto decoded = QByteArray::fromBase64Encoding(part, kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

QByteArray sign(const QJsonObject &claims, const QByteArray &secret)
{
    const QByteArray header = QJsonDocument(QJsonObject{{"alg", "HS256"}, {"typ", "JWT"}})
                                  .toJson(QJsonDocument::Compact)
                                  .toBase64(kBase64Url);
    const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(kBase64Url);
    const QByteArray signingInput = header + '.' + payload;
    return signingInput + '.' + signature(signingInput, secret);
}

Verified verify(const QByteArray &token, const QByteArray &secret, qint64 nowSeconds)
{
    // Empty parts are kept: "a.b." still has three, and its empty signature fails the comparison
    // below.
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return {{}, Failure::Malformed};
    const auto header = decodeObject(parts[0]);
    const auto claims = decodeObject(parts[1]);
    if (!header || !claims)
        return {{}, Failure::Malformed};
    if (header->value("alg").toString() != QLatin1String("HS256"))
        return {{}, Failure::BadSignature};
    // Signed over the parts as received; encoding the parsed JSON again could change key order or
    // spacing and so the signature.
    if (!constantTimeEquals(signature(parts[0] + '.' + parts[1], secret), parts[2]))
        return {{}, Failure::BadSignature};
    // A date of any other type (a text, an object) would otherwise read as "no date".
    for (const char *name : {"exp", "nbf", "iat"}) {
        const QJsonValue value = claims->value(QLatin1String(name));
        if (!value.isUndefined() && !value.isDouble())
            return {{}, Failure::BadClaim, QString::fromLatin1(name)};
    }
    // Compared as doubles: a huge number must not overflow an integer.
    const double now = double(nowSeconds);
    // No clock skew is granted here: with "exp" 1000 the token is refused from second 1000 on,
    // while at 1000 an "nbf" of 1030 passes and 1031 does not.
    const QJsonValue exp = claims->value("exp");
    if (exp.isDouble() && exp.toDouble() <= now)
        return {*claims, Failure::Expired};
    const QJsonValue nbf = claims->value("nbf");
    if (nbf.isDouble() && nbf.toDouble() > now + kClockSkewSeconds)
        return {*claims, Failure::NotYetValid};
    const QJsonValue iat = claims->value("iat");
    if (iat.isDouble() && iat.toDouble() > now + kClockSkewSeconds)
        return {*claims, Failure::IssuedInFuture};
    return {*claims, Failure::None};
}

} // namespace Jwt
