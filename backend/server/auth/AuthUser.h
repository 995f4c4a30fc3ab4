#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

class PgConnection;
class PgResult;

// A row of auth.users as the authentication service answers it ("user" of a session reply
// and of GET /user).
struct AuthUser {
    QString id;
    QString aud;
    QString email;
    QString phone;
    QString emailConfirmedAt;  // ISO-8601 UTC, empty when none
    QString lastSignInAt;
    QString createdAt;
    QString updatedAt;
    QString newEmail;           // an address change waiting for its code, empty when none
    QString emailChangeSentAt;
    QJsonObject appMetaData;
    QJsonObject userMetaData;
    bool isAnonymous = false;
    bool hasPassword = false;

    bool isConfirmed() const { return !emailConfirmedAt.isEmpty(); }
    QJsonObject toMap() const;

    // Columns to select from auth.users for fromRow, in its order.
    static const char *columns();
    static AuthUser fromRow(const PgResult &result, int row);

    static std::optional<AuthUser> byId(PgConnection &connection, const QString &id);
    static std::optional<AuthUser> byEmail(PgConnection &connection, const QString &email);
};
