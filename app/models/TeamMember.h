#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// One invited or joined member of the active business, as the owner manages it.
struct TeamMember {
    std::optional<qint64> id;
    std::optional<QString> userId;   // set once the invited person has claimed the invite
    QString memberName;
    QString inviteEmail;
    QString status = QStringLiteral("invited");
    std::optional<QString> inviteCode;
    bool hasJoined = false;
    bool hideSensitiveData = true;
    QStringList permissions;
    QString createdAt;
    std::optional<QString> joinedAt;

    // A member row; TypeError when "id" is not a number or "permissions" not a list.
    static TeamMember fromMap(const QJsonObject &map);

    bool isActive() const { return status == QLatin1String("active"); }
    bool isInvited() const { return status == QLatin1String("invited"); }
    bool isRevoked() const { return status == QLatin1String("revoked"); }
};
