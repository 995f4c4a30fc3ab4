#pragma once

#include <QString>

// Proof Key for Code Exchange (RFC 7636) as the hosted service's clients use it.
namespace Pkce {

// "s256" or "plain" for a method as a client sends it (any letter case), else empty.
QString method(const QString &value);

// A challenge the service accepts: 43 to 128 characters of the verifier alphabet.
bool isWellFormed(const QString &challengeOrVerifier);

// Whether `verifier` answers `challenge` under `method`.
bool matches(const QString &challenge, const QString &method, const QString &verifier);

} // namespace Pkce
