/*
 * Builds a BusinessAccess from a row that may name the business under either of two pairs of keys.
 * The prefixed key wins, and the plain one is read only when the first is missing or null.
 */
#include "BusinessAccess.h"

#include "models/RowRead.h"

namespace {
// The first of two keys that is present and not null, as text; "" when neither is.
QString firstPresent(const QJsonObject &map, const QString &key, const QString &otherKey)
{
    // With "business_id" null and "id" holding "7", the result is "7".
    if (const auto value = RowRead::optionalText(map.value(key)))
        return *value;
    return RowRead::text(map.value(otherKey));
}
} // namespace

BusinessAccess::BusinessAccess(QString businessId, QString businessName, QString role, QStringList permissions,
                               bool hideSensitiveData, std::optional<QString> memberName,
                               std::optional<QString> ownerUserId)
    : businessId(std::move(businessId)), businessName(std::move(businessName)), role(std::move(role)),
      permissions(std::move(permissions)), hideSensitiveData(hideSensitiveData), memberName(std::move(memberName)),
      ownerUserId(std::move(ownerUserId))
{
}

BusinessAccess BusinessAccess::fromMap(const QJsonObject &map)
{
    // The arguments are positional and the first three are all strings, so a swapped pair would
    // still compile. The hide flag is set by a JSON true alone; 1 or "true" reads as false.
    return BusinessAccess(firstPresent(map, QStringLiteral("business_id"), QStringLiteral("id")),
                          firstPresent(map, QStringLiteral("business_name"), QStringLiteral("name")),
                          RowRead::text(map.value(QStringLiteral("role")), QStringLiteral("member")),
                          RowRead::textList(map.value(QStringLiteral("permissions"))),
                          map.value(QStringLiteral("hide_sensitive_data")) == QJsonValue(true),
                          RowRead::optionalText(map.value(QStringLiteral("member_name"))),
                          RowRead::optionalText(map.value(QStringLiteral("owner_user_id"))));
}
