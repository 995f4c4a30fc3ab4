#include "BusinessProfileService.h"

#include "BackendError.h"
#include "models/RowRead.h"
#include "services/core/BusinessGateway.h"
#include "services/core/SupabaseDb.h"
#include "utils/AppException.h"

#include <QJsonArray>

namespace {
const QString profiles = QStringLiteral("business_profiles");
const QStringList identityKeys{QStringLiteral("business_name"), QStringLiteral("owner_name"),
                               QStringLiteral("phone"),         QStringLiteral("email"),
                               QStringLiteral("address"),       QStringLiteral("state"),
                               QStringLiteral("gst_number")};
} // namespace

QString BusinessProfileService::_firstNonEmpty(const QJsonValue &first, const QJsonValue &second)
{
    const QString a = RowRead::text(first).trimmed();
    return a.isEmpty() ? RowRead::text(second).trimmed() : a;
}

QCoro::Task<std::optional<QJsonObject>> BusinessProfileService::_getScopedProfile()
{
    const QString businessId = BusinessGateway::activeBusinessId();
    if (businessId.isEmpty())
        co_return std::nullopt;
    QueryBuilder profileQuery = BusinessGateway::from(profiles);
    const QJsonValue profile = co_await profileQuery.select(QStringLiteral("*")).maybeSingle().data();
    // The business's own row, of the business the profile was read for.
    const QJsonValue business = co_await SupabaseDb::from(QStringLiteral("businesses"))
                                    .select(identityKeys.join(QStringLiteral(", ")))
                                    .eq(QStringLiteral("id"), businessId)
                                    .maybeSingle()
                                    .data();
    if (!profile.isObject() && !business.isObject())
        co_return std::nullopt;
    QJsonObject merged = profile.toObject();
    const QJsonObject businessRow = business.toObject();
    for (const QString &key : identityKeys)
        merged.insert(key, _firstNonEmpty(merged.value(key), businessRow.value(key)));
    co_return merged;
}

QCoro::Task<BusinessProfile> BusinessProfileService::getProfile()
{
    const std::optional<QJsonObject> map = co_await _getScopedProfile();
    co_return map ? BusinessProfile::fromMap(*map) : BusinessProfile();
}

QCoro::Task<std::optional<qint64>> BusinessProfileService::_getScopedProfileId()
{
    if (!BusinessGateway::hasBusiness())
        co_return std::nullopt;
    QueryBuilder query = BusinessGateway::from(profiles);
    const QJsonValue row = co_await query.select(QStringLiteral("id")).maybeSingle().data();
    if (!row.isObject())
        co_return std::nullopt;
    co_return RowRead::optionalInteger(row.toObject(), QStringLiteral("id"));
}

QCoro::Task<void> BusinessProfileService::saveProfile(BusinessProfile profile)
{
    // A row without a business would belong to no one and be read by no one: refused here.
    const QJsonObject map = profile.toMap();
    const QJsonObject scoped = BusinessGateway::stamped(map);
    const std::optional<qint64> rowId = co_await _getScopedProfileId();

    if (!rowId) {
        co_await SupabaseDb::from(profiles).insert(scoped).execute();
        co_return;
    }
    // A backend that refuses the two scoping columns on update still takes the profile itself.
    QJsonValue updated;
    bool scopedFailed = false;
    try {
        updated = co_await SupabaseDb::from(profiles).update(scoped).eq(QStringLiteral("id"), *rowId)
                      .select(QStringLiteral("id")).data();
    } catch (const BackendError &) {
        scopedFailed = true;
    }
    if (scopedFailed)
        updated = co_await SupabaseDb::from(profiles).update(map).eq(QStringLiteral("id"), *rowId)
                      .select(QStringLiteral("id")).data();
    // Row rules let only the owner and full-control members write; an update that reached no
    // row saved nothing and must not pass for a save.
    if (updated.toArray().isEmpty())
        throw AppException(QStringLiteral("You are not allowed to change this business profile"));
}

QJsonObject BusinessProfileService::changedFields(const BusinessProfile &before, const BusinessProfile &after)
{
    const QJsonObject old = before.toMap();
    const QJsonObject now = after.toMap();
    QJsonObject changes;
    for (auto it = now.constBegin(); it != now.constEnd(); ++it)
        if (old.value(it.key()) != it.value())
            changes.insert(it.key(), it.value());
    return changes;
}

QCoro::Task<void> BusinessProfileService::saveProfileChanges(QJsonObject changes, BusinessProfile complete)
{
    // Both are built before the first await, for the business active when the save began.
    QueryBuilder update = BusinessGateway::update(profiles, changes);
    const QJsonObject whole = BusinessGateway::stamped(complete.toMap());
    const std::optional<qint64> rowId = co_await _getScopedProfileId();
    if (!rowId) {
        co_await SupabaseDb::from(profiles).insert(whole).execute();
        co_return;
    }
    if (changes.isEmpty())
        co_return;
    const QJsonValue updated = co_await update.eq(QStringLiteral("id"), *rowId).select(QStringLiteral("id")).data();
    if (updated.toArray().isEmpty())
        throw AppException(QStringLiteral("You are not allowed to change this business profile"));
}
