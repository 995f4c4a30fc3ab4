/*
 * Builds the user's context, either from a backend map or as a plain owner without a business, and
 * answers permission questions from it. The map's own fields go through the lenient RowRead
 * functions, so an odd kind among them is converted or replaced by a default, not refused.
 * hasPermission then works on the role and permission list stored here.
 */
#include "TeamContext.h"

#include "models/RowRead.h"

#include <QJsonArray>

TeamContext::TeamContext(QString role, QString effectiveUserId, QString activeBusinessId, QString activeBusinessName,
                         std::optional<QString> membershipId, QStringList permissions, bool hideSensitiveData,
                         std::optional<QString> memberName, QList<BusinessAccess> availableBusinesses)
    : role(std::move(role)), effectiveUserId(std::move(effectiveUserId)), activeBusinessId(std::move(activeBusinessId)),
      activeBusinessName(std::move(activeBusinessName)), membershipId(std::move(membershipId)),
      permissions(std::move(permissions)), hideSensitiveData(hideSensitiveData), memberName(std::move(memberName)),
      availableBusinesses(std::move(availableBusinesses))
{
}

TeamContext TeamContext::fromMap(const QJsonObject &map)
{
    QList<BusinessAccess> businesses;
    const QJsonValue listed = map.value(QStringLiteral("available_businesses"));
    // Anything but a list leaves no businesses, and entries that are not objects are skipped, so
    // the result can be shorter than the list sent.
    if (listed.isArray())
        for (const QJsonValue &entry : listed.toArray())
            if (entry.isObject())
                businesses.append(BusinessAccess::fromMap(entry.toObject()));
    // The hide flag is set by the JSON boolean true alone; 1 or "true" leave it off. The
    // membership id and member name stay optional, so absent differs from empty.
    return TeamContext(RowRead::text(map.value(QStringLiteral("role")), QStringLiteral("owner")),
                       RowRead::text(map.value(QStringLiteral("effective_user_id"))),
                       RowRead::text(map.value(QStringLiteral("active_business_id"))),
                       RowRead::text(map.value(QStringLiteral("active_business_name"))),
                       RowRead::optionalText(map.value(QStringLiteral("membership_id"))),
                       RowRead::textList(map.value(QStringLiteral("permissions"))),
                       map.value(QStringLiteral("hide_sensitive_data")) == QJsonValue(true),
                       RowRead::optionalText(map.value(QStringLiteral("member_name"))), businesses);
}

// The permission list can stay empty because hasPermission grants an owner everything before
// looking at it.
TeamContext TeamContext::owner(const QString &userId)
{
    return TeamContext(QStringLiteral("owner"), userId, QString(), QString(), std::nullopt, {}, false, std::nullopt,
                       {});
}

bool TeamContext::hasPermission(const QString &key) const
{
    // Keys are compared exactly, including case. A member with "full_control" passes for any key,
    // even one not in the list.
    return isOwner() || permissions.contains(QLatin1String("full_control")) || permissions.contains(key);
}
