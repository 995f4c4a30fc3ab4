#pragma once

#include <QByteArray>

// Proof key for code exchange: a random verifier and its S256 challenge.
namespace Pkce {

QByteArray newVerifier();                           // 56 random URL-safe characters
QByteArray challenge(const QByteArray &verifier);   // base64url(SHA-256(verifier)), no padding

} // namespace Pkce
