#pragma once

#include "Settings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The token a channel speaks for: a signed access token or service key, or the publishable key
// (or none) for the anonymous role.
struct RealtimeToken {
    QByteArray token;
    QJsonObject claims{{"role", "anon"}};
    qint64 expiresAt = 0;   // seconds since the epoch; 0 when it never expires (anonymous)
    QString problem;        // why the token was refused; empty when it is usable
    QByteArray claimsKey = R"({"role":"anon"})";   // the claims as compact JSON (keys come sorted)
    QString roleName = QStringLiteral("anon");         // the claims' role, read once

    bool ok() const { return problem.isEmpty(); }
    bool isExpired(qint64 nowSeconds) const { return expiresAt != 0 && nowSeconds >= expiresAt; }
    const QString &role() const { return roleName; }

    static RealtimeToken resolve(const QByteArray &token, const Settings &settings);
};
