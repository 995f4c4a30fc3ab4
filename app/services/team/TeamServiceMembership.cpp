// The operations of TeamService that change who belongs to which business.
#include "TeamService.h"

#include "BackendError.h"
#include "models/RowRead.h"
#include "services/auth/SupabaseAuthService.h"
#include "services/core/ApiService.h"
#include "services/core/BusinessGateway.h"
#include "services/core/SaveAttempt.h"
#include "services/core/SupabaseDb.h"
#include "utils/AppException.h"

#include <QJsonArray>

namespace {
// Stands in when the new business's context cannot be loaded: the creator owns it.
TeamContext _localOwnerContext(const QString &businessId, const QString &name, const QString &userId)
{
    return TeamContext(QStringLiteral("owner"), userId, businessId, name, std::nullopt, {}, false, std::nullopt,
                       {BusinessAccess(businessId, name, QStringLiteral("owner"), {}, false, std::nullopt, userId)});
}
} // namespace

void TeamService::_requireOwner(const QString &message)
{
    // Without a loaded context nobody is known to own anything: refused here, and the backend
    // checks again whatever reaches it.
    const std::optional<TeamContext> context = currentContext();
    if (!context || !context->isOwner())
        throw AppException(message);
}

QString TeamService::_requireActiveBusiness()
{
    return BusinessGateway::businessId();
}

QString TeamService::_memberPath(const QString &businessId, qint64 memberId)
{
    return QStringLiteral("/app/businesses/") + ApiService::segment(businessId) + QStringLiteral("/members/")
           + QString::number(memberId);
}

QCoro::Task<QList<TeamMember>> TeamService::getTeamMembers()
{
    QList<TeamMember> members;
    if (!BusinessGateway::hasBusiness())
        co_return members;
    QueryBuilder query = BusinessGateway::from(QStringLiteral("business_memberships"));
    // The invite codes are not readable with the rows: only the owner gets them, from a
    // function of their own.
    query.select(QStringLiteral("id, user_id, member_name, invite_email, status, hide_sensitive_data, "
                                "permissions, created_at, joined_at"))
        .eq(QStringLiteral("role"), QStringLiteral("member"))
        .order(QStringLiteral("created_at"), false);
    const QJsonArray rows = JsonReply::to<QJsonArray>(co_await query.data());
    QHash<qint64, QString> codes;
    if (isOwner()) {
        const QJsonArray codeRows =
            JsonReply::to<QJsonArray>(co_await BusinessGateway::rpc(QStringLiteral("business_invite_codes")));
        for (const QJsonValue &row : codeRows)
            codes.insert(qint64(row.toObject().value(QStringLiteral("id")).toDouble()),
                         RowRead::text(row.toObject().value(QStringLiteral("invite_code"))));
    }
    for (const QJsonValue &row : rows) {
        TeamMember member = TeamMember::fromMap(row.toObject());
        if (member.id && codes.contains(*member.id))
            member.inviteCode = codes.value(*member.id);
        members.append(member);
    }
    co_return members;
}

QCoro::Task<TeamMember> TeamService::addTeamMember(QString name, QString email, QStringList permissions,
                                                   bool hideSensitiveData, QString attemptId)
{
    _requireOwner(QStringLiteral("Only the business owner can add members"));
    const QString businessId = _requireActiveBusiness();
    QJsonObject body;
    body.insert(QStringLiteral("name"), name);
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("permissions"), QJsonArray::fromStringList(permissions));
    body.insert(QStringLiteral("hide_sensitive_data"), hideSensitiveData);
    body.insert(QStringLiteral("request_id"), attemptId.isEmpty() ? SaveAttempt::newId() : attemptId);
    const QJsonObject reply = co_await ApiService::post(
        QStringLiteral("/app/businesses/") + ApiService::segment(businessId) + QStringLiteral("/members"), body);
    // No broadcast: the invited person is not yet a member who listens.
    co_return TeamMember::fromMap(reply);
}

QCoro::Task<void> TeamService::updateTeamMember(qint64 memberId, QStringList permissions, bool hideSensitiveData)
{
    _requireOwner(QStringLiteral("Only the business owner can update members"));
    const QString businessId = _requireActiveBusiness();
    QJsonObject body;
    body.insert(QStringLiteral("permissions"), QJsonArray::fromStringList(permissions));
    body.insert(QStringLiteral("hide_sensitive_data"), hideSensitiveData);
    // The database announces the change on the team channel ("permissions_changed").
    co_await ApiService::put(_memberPath(businessId, memberId), body);
}

QCoro::Task<void> TeamService::removeTeamMember(qint64 memberId)
{
    _requireOwner(QStringLiteral("Only the business owner can remove members"));
    const QString businessId = _requireActiveBusiness();
    // Announced by the database ("member_removed").
    co_await ApiService::delete_(_memberPath(businessId, memberId));
}

QCoro::Task<void> TeamService::deleteTeamMember(qint64 memberId)
{
    _requireOwner(QStringLiteral("Only the business owner can delete members"));
    const QString businessId = _requireActiveBusiness();
    QList<QPair<QString, QString>> query;
    query.append({QStringLiteral("permanent"), QStringLiteral("true")});
    // Announced by the database ("member_deleted").
    co_await ApiService::delete_(_memberPath(businessId, memberId), query);
}

QCoro::Task<QJsonObject> TeamService::joinTeamByCode(QString code)
{
    // Locals, not braced temporaries: GCC 12 mishandles initializer lists inside co_await.
    QJsonObject params;
    params.insert(QStringLiteral("p_code"), code);
    const QJsonObject reply =
        JsonReply::to<QJsonObject>(co_await SupabaseDb::rpc(QStringLiteral("claim_business_invite_code"), params));
    const QString businessId = RowRead::text(reply.value(QStringLiteral("business_id")));
    if (reply.value(QStringLiteral("success")) == QJsonValue(true) && !businessId.isEmpty())
        _persistActiveBusiness(businessId);
    co_return reply;
}

QCoro::Task<void> TeamService::leaveTeam()
{
    const QString businessId = BusinessGateway::activeBusinessId();
    bool functionMissing = businessId.isEmpty();
    if (!functionMissing) {
        // Only a backend without "leave_active_business" falls back to "leave_team"; any other
        // refusal is the answer (a fallback could leave another business than the one shown).
        try {
            co_await BusinessGateway::rpc(QStringLiteral("leave_active_business"));
        } catch (const BackendError &error) {
            if (!BusinessGateway::isMissingFunction(error))
                throw;
            functionMissing = true;
        }
    }
    if (functionMissing)
        co_await SupabaseDb::rpc(QStringLiteral("leave_team"));
    // The database announces "member_left" to the team once the leave has happened: the
    // leaver may no longer send on the team channel.
    co_await loadContext();
}

QCoro::Task<QJsonObject> TeamService::createBusiness(QString name, QString attemptId)
{
    QJsonObject body;
    body.insert(QStringLiteral("name"), name);
    body.insert(QStringLiteral("request_id"), attemptId.isEmpty() ? SaveAttempt::newId() : attemptId);
    const QJsonObject reply = co_await ApiService::post(QStringLiteral("/app/businesses"), body);
    const QString businessId = RowRead::text(reply.value(QStringLiteral("business_id")));
    if (businessId.isEmpty())
        co_return reply;
    _persistActiveBusiness(businessId);

    const QString userId = SupabaseAuthService::userId().value_or(QString());
    const TeamContext local = _localOwnerContext(businessId, name, userId);
    bool loaded = false;
    try {
        co_await loadContext(businessId);
        loaded = true;
    } catch (...) {
    }
    if (!loaded || !hasAnyBusiness())
        _setContext(local);
    co_return reply;
}

QCoro::Task<void> TeamService::deleteBusiness(QString businessId)
{
    _requireOwner(QStringLiteral("Only the business owner can delete a business"));
    QJsonObject params;
    params.insert(QStringLiteral("p_business_id"), businessId);
    co_await SupabaseDb::rpc(QStringLiteral("delete_business"), params);
}
