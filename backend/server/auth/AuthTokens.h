#pragma once

#include <QByteArray>
#include <QString>

// Random secrets the service hands out and the hashes it keeps of them.
namespace AuthTokens {

// 32 random bytes from the system's generator, URL-safe base64 (43 characters).
QByteArray randomToken();
// Six random decimal digits, leading zeros kept.
QByteArray sixDigitCode();
// Lower-case hex SHA-256, the form in which codes and tokens are stored.
QByteArray sha256Hex(const QByteArray &data);
// The stored form of an e-mail code: bound to the address, so one hash fits one address only.
QByteArray codeHash(const QString &email, const QByteArray &code);

} // namespace AuthTokens
