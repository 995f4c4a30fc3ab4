#pragma once

#include <QJsonObject>
#include <QString>

// The signed-in user as the authentication service describes it.
struct AuthUser {
    QString id;
    QString email;          // empty when the user has none
    QString role;
    QJsonObject raw;        // every member the service answered (user_metadata, ...)

    bool isValid() const { return !id.isEmpty(); }
    static AuthUser fromMap(const QJsonObject &map);
    QJsonObject toMap() const { return raw; }
};

// A session of the authentication service: the tokens, when the access token expires,
// and its user. Stored in the preference store as the JSON of toMap().
struct AuthSession {
    QString accessToken;
    QString refreshToken;
    QString tokenType = QStringLiteral("bearer");
    qint64 expiresIn = 0;       // seconds the access token lived when issued
    qint64 expiresAt = 0;       // seconds since the epoch (UTC)
    AuthUser user;

    bool isValid() const { return !accessToken.isEmpty() && !refreshToken.isEmpty(); }
    // True when the access token expires within `marginSeconds` from `nowSeconds`.
    bool expiresWithin(qint64 marginSeconds, qint64 nowSeconds) const;

    // Reads a token answer or a stored session; expires_at is derived from expires_in
    // (and `nowSeconds`) when absent.
    static AuthSession fromMap(const QJsonObject &map, qint64 nowSeconds);
    QJsonObject toMap() const;
};
