#pragma once

#include "PgConnection.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// What one statement did when run as a signed-in user.
struct SqlOutcome {
    bool ok = false;
    QByteArray sqlState;
    QString message;
    int rows = 0;            // rows answered (SELECT, RETURNING)
    qint64 affected = 0;     // rows changed
    QByteArray first;        // first column of the first row

    QJsonObject json() const;
};

// Runs statements as a user the way the REST interface does: one transaction, role
// "authenticated", the user's claims in request.jwt.claims. Committed unless it fails.
SqlOutcome runAs(const QString &userId, const QByteArray &sql, const QList<PgParam> &params = {});

// Two businesses and their people, made fresh for each test:
//   A, owned by ownerA, with members fullControl ("full_control"), itemAdder ("add_item"),
//   commerce ("mini_commerce"), cashier ("receive_payment", "view_all_unpaid_invoices");
//   B, owned by ownerB; and a stranger who belongs to neither.
struct BusinessWorld {
    QString ownerA, ownerB, fullControl, itemAdder, commerce, cashier, stranger;
    QString businessA, businessB;

    static BusinessWorld make();

    // A user with an e-mail address of their own; answers the id.
    static QString newUser(QString *email = nullptr);
    // A business created by `ownerId` as the REST service does it; answers its id.
    static QString createBusiness(const QString &ownerId, const QString &name);
    // An invitation by the owner; answers the invite code (as stored).
    static QString invite(const QString &ownerId, const QString &businessId, const QString &email,
                          const QStringList &permissions, qint64 *memberId = nullptr);
    // Invites and joins `userId` (whose address is `email`) to the business.
    static void join(const QString &ownerId, const QString &businessId, const QString &userId,
                     const QString &email, const QStringList &permissions);
    // A number from the database, read with full rights.
    static qint64 count(const QByteArray &sql, const QList<PgParam> &params = {});
};
