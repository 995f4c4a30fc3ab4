#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// HS256 JSON web tokens, as the hosted backend issues them.
namespace Jwt {

QByteArray sign(const QJsonObject &claims, const QByteArray &secret);

// Expired, NotYetValid and IssuedInFuture carry the claims; BadClaim names the claim whose
// value is not a date (a number of seconds).
enum class Failure { None, Malformed, BadSignature, Expired, NotYetValid, IssuedInFuture, BadClaim };

struct Verified {
    QJsonObject claims;
    Failure failure = Failure::None;
    QString badClaim;  // "exp", "nbf" or "iat" for Failure::BadClaim
    bool ok() const { return failure == Failure::None; }
};

// How far another server's clock may run ahead for "nbf" and "iat".
constexpr qint64 kClockSkewSeconds = 30;

// Checks the header's algorithm, the signature and the dates against `nowSeconds`: "exp",
// "nbf" and "iat" must be numbers when present; the token is refused once "exp" is reached,
// before "nbf", and when "iat" lies in the future.
Verified verify(const QByteArray &token, const QByteArray &secret, qint64 nowSeconds);

} // namespace Jwt
