#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <optional>

// HS256 JSON web tokens, as the hosted backend issues them.
namespace Jwt {

QByteArray sign(const QJsonObject &claims, const QByteArray &secret);

enum class Failure { None, Malformed, BadSignature, Expired };

struct Verified {
    QJsonObject claims;
    Failure failure = Failure::None;
    bool ok() const { return failure == Failure::None; }
};

// Checks the header's algorithm, the signature and "exp" against `nowSeconds`.
Verified verify(const QByteArray &token, const QByteArray &secret, qint64 nowSeconds);

} // namespace Jwt
