/*
 * Turns one JSON row into a TeamMember. The id and the permissions are checked here and may be
 * absent, while the other fields go through RowRead or a direct comparison. A wrong type throws,
 * so no half-filled member is returned.
 */
#include "TeamMember.h"

#include "models/RowRead.h"
#include "utils/AppException.h"

#include <QJsonArray>
#include <cmath>

TeamMember TeamMember::fromMap(const QJsonObject &map)
{
    TeamMember member;
    const QJsonValue id = map.value(QStringLiteral("id"));
    // JSON numbers arrive as doubles, so the fraction is cut off: 7.9 gives 7. A missing or null
    // id leaves the optional empty.
    if (id.isDouble())
        member.id = qint64(std::trunc(id.toDouble()));
    else if (!id.isNull() && !id.isUndefined())
        throw TypeError(QStringLiteral("A member's \"id\" must be a number"));

    member.userId = RowRead::optionalText(map.value(QStringLiteral("user_id")));
    member.memberName = RowRead::text(map.value(QStringLiteral("member_name")));
    member.inviteEmail = RowRead::text(map.value(QStringLiteral("invite_email")));
    member.status = RowRead::text(map.value(QStringLiteral("status")), QStringLiteral("invited"));
    member.inviteCode = RowRead::optionalText(map.value(QStringLiteral("invite_code")));
    // Joining is derived from the user id alone: a status of "active" without a user id still
    // gives false.
    member.hasJoined = member.userId.has_value();
    // Only an explicit false shows the figures: a member hides them by default.
    member.hideSensitiveData = map.value(QStringLiteral("hide_sensitive_data")) != QJsonValue(false);

    const QJsonValue permissions = map.value(QStringLiteral("permissions"));
    if (permissions.isArray())
        member.permissions = RowRead::textList(permissions);
    else if (!permissions.isNull() && !permissions.isUndefined())
        throw TypeError(QStringLiteral("A member's \"permissions\" must be a list"));

    member.createdAt = RowRead::text(map.value(QStringLiteral("created_at")));
    member.joinedAt = RowRead::optionalText(map.value(QStringLiteral("joined_at")));
    return member;
}
