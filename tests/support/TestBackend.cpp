/*
 * Reads the backend's settings from environment variables at each call and builds fixtures on
 * them: tokens signed locally with the JWT secret, and user rows inserted over a direct database
 * connection, neither passing through the server's HTTP interface.
 */
#include "TestBackend.h"

#include "Jwt.h"

#include <QDateTime>
#include <QUuid>
#include <atomic>

namespace TestBackend {

bool available() { return !qEnvironmentVariableIsEmpty("ZENTU_TEST_URL"); }
QString url() { return qEnvironmentVariable("ZENTU_TEST_URL"); }
QByteArray publishableKey() { return qgetenv("ZENTU_TEST_PUBLISHABLE_KEY"); }
QByteArray jwtSecret() { return qgetenv("ZENTU_TEST_JWT_SECRET"); }
QByteArray databaseUrl() { return qgetenv("ZENTU_TEST_DB_URL"); }
QString mailboxDir() { return qEnvironmentVariable("ZENTU_TEST_MAILBOX"); }
QString dataDir() { return qEnvironmentVariable("ZENTU_TEST_DATA_DIR"); }

std::unique_ptr<PgConnection> admin()
{
    return std::make_unique<PgConnection>(databaseUrl());
}

// The expiry is now + seconds, so a negative value such as -60 gives a token that ran out a minute
// ago. Each call gets its own session_id.
QByteArray tokenFor(const QString &userId, const QString &email, const QString &role, qint64 seconds)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonObject claims{{"sub", userId}, {"role", role}, {"aud", "authenticated"},
                       {"iat", now}, {"exp", now + seconds},
                       {"session_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
    if (!email.isEmpty())
        claims.insert("email", email);
    return Jwt::sign(claims, jwtSecret());
}

QByteArray serviceRoleKey()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return Jwt::sign(QJsonObject{{"role", "service_role"}, {"iat", now}, {"exp", now + 3600}}, jwtSecret());
}

QString uniqueEmail(const QString &tag)
{
    // Twelve hex digits of a random UUID keep runs apart on one database, and the atomic counter
    // keeps calls apart within a process, also across threads.
    static std::atomic<int> counter{0};
    return QStringLiteral("%1.%2.%3@example.test")
        .arg(tag)
        .arg(QUuid::createUuid().toString(QUuid::Id128).left(12))
        .arg(counter++);
}

QString createUser(const QString &email)
{
    const QString address = email.isEmpty() ? uniqueEmail() : email;
    auto db = admin();
    // RETURNING gives the new row's id without a second query.
    const PgResult row = db->exec("INSERT INTO auth.users(email, email_confirmed_at) VALUES ($1, now()) RETURNING id",
                                  {address.toUtf8()});
    return row.text(0, 0);
}

} // namespace TestBackend
