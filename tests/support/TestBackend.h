#pragma once

#include "PgConnection.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <memory>

// The local backend that ./test.sh started, as its environment describes it.
namespace TestBackend {

bool available();               // false outside ./test.sh: such tests skip
QString url();                  // http://127.0.0.1:PORT
QByteArray publishableKey();
QByteArray jwtSecret();
QByteArray databaseUrl();        // libpq address with full rights (for fixtures)
QString mailboxDir();
QString dataDir();

// A fresh connection with full rights, for creating fixtures and checking rows.
std::unique_ptr<PgConnection> admin();

// A signed access token for `userId` (role "authenticated" unless given), valid for `seconds`.
QByteArray tokenFor(const QString &userId, const QString &email = {}, const QString &role = "authenticated",
                    qint64 seconds = 3600);
QByteArray serviceRoleKey();

// A user row in auth.users with a random id; answers the id.
QString createUser(const QString &email = {});
QString uniqueEmail(const QString &tag = "user");

} // namespace TestBackend

#define ZENTU_REQUIRE_BACKEND()                                                    \
    do {                                                                           \
        if (!TestBackend::available())                                             \
            GTEST_SKIP() << "needs the local backend: run through ./test.sh";      \
    } while (0)
