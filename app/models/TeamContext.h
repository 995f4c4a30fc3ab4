#pragma once

#include "models/BusinessAccess.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Who the signed-in user is in the active business, and every business they may open.
// An empty activeBusinessId means no active business.
struct TeamContext {
    QString role = QStringLiteral("owner");
    // The business creator's id, which owns the business's rows (also for members).
    QString effectiveUserId;
    QString activeBusinessId;
    QString activeBusinessName;
    std::optional<QString> membershipId;
    QStringList permissions;
    bool hideSensitiveData = false;
    std::optional<QString> memberName;
    QList<BusinessAccess> availableBusinesses;

    TeamContext() = default;
    TeamContext(QString role, QString effectiveUserId, QString activeBusinessId, QString activeBusinessName,
                std::optional<QString> membershipId, QStringList permissions, bool hideSensitiveData,
                std::optional<QString> memberName, QList<BusinessAccess> availableBusinesses);

    static TeamContext fromMap(const QJsonObject &map);
    // A user without any membership: their own owner context, with no business.
    static TeamContext owner(const QString &userId);

    bool isOwner() const { return role == QLatin1String("owner"); }
    bool isMember() const { return role == QLatin1String("member"); }
    bool hasPermission(const QString &key) const;

    bool operator==(const TeamContext &) const = default;
};
