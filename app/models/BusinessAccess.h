/*
 * A plain value whose owner test and label are both worked out from the role on each call, so
 * changing the role is enough to change them.
 */
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// One business the signed-in user may open, with the user's role and permissions in it.
struct BusinessAccess {
    QString businessId;
    QString businessName;
    QString role = QStringLiteral("member");
    QStringList permissions;
    bool hideSensitiveData = false;
    std::optional<QString> memberName;
    std::optional<QString> ownerUserId;

    BusinessAccess() = default;
    BusinessAccess(QString businessId, QString businessName, QString role, QStringList permissions,
                   bool hideSensitiveData, std::optional<QString> memberName, std::optional<QString> ownerUserId);

    static BusinessAccess fromMap(const QJsonObject &map);

    // Compared exactly, case included: "Owner" is not an owner, and such a role is labelled
    // "Member".
    bool isOwner() const { return role == QLatin1String("owner"); }
    QString roleLabel() const { return isOwner() ? QStringLiteral("Owner") : QStringLiteral("Member"); }

    // Compares each field; the order of the permissions counts too.
    bool operator==(const BusinessAccess &) const = default;
};
