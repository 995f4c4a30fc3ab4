#pragma once

#include "models/TeamContext.h"
#include "models/TeamMember.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TeamEvents;

// The business context of the signed-in user (one current TeamContext), the role, permission
// and section rules answered from it, the business's team channel, and the operations that
// change who belongs to which business.
class TeamService {
public:
    using TeamListener = std::function<void(const QString &action)>;
    static inline const QString activeBusinessKey = QStringLiteral("active_business_id");

    static TeamEvents &events();

    // ---- context -------------------------------------------------------------------------
    static std::optional<TeamContext> currentContext();
    // Empty: no active business.
    static QString activeBusinessId();
    // The context's effective user; without a context the signed-in user ("" for nobody).
    static QString effectiveUserId();
    static bool isOwner();
    static bool isMember();
    static bool hasAnyBusiness();

    // Loads the context ("get_app_context", else direct table reads), normalises, stores and
    // persists it. Without `preferredBusinessId` the stored active business is preferred.
    static QCoro::Task<TeamContext> loadContext(std::optional<QString> preferredBusinessId = std::nullopt);
    // Persists `businessId` and loads the context for it. A switch asked for while another
    // runs is ignored: answers false then.
    static QCoro::Task<bool> switchBusiness(QString businessId);
    static bool isSwitching();
    // The active business was renamed (the database renames it with its profile): the context
    // takes the new name without another load.
    static void renameActiveBusiness(const QString &name);
    // Drops the context and the stored active business.
    static void clearPersistedState();

    // ---- rules ---------------------------------------------------------------------------
    static bool hasPermission(const QString &key);
    static bool isSectionVisible(const QString &section);
    static bool canViewAllUnpaidInvoices();
    static bool canViewAssignedCollections();
    static bool canAccessReceivePayments();
    static bool canManageInvoices();
    static bool memberCanReceivePayments(const TeamMember &member);
    // Cost, profit, purchase prices and stock value: the server answers them as none for a
    // member whose sensitive data is hidden.
    static bool figuresHidden();
    // Purchase bills, their payments and a supplier's purchase figures: the billing section's,
    // and only where figures are shown (the server refuses them otherwise).
    static bool canManagePurchases();

    // ---- team channel "business_<id>" ----------------------------------------------------
    // Joins the active business's team channel and keeps following the active business: a
    // switch leaves the old channel and joins the new one. A broadcast is only a hint: for a
    // member the context is reloaded first; a user who has lost the business is signed out
    // here (events().signedOutByRemoval), anyone else's listener then hears the action with
    // the context already current. "unknown" stands for a payload without an action.
    static void listenForTeamChanges(TeamListener listener);
    static void stopListening();
    // The joined team channel's name, empty when none (for inspection).
    static QString teamChannelName();
    // Broadcasts "team_change" {"action"} on the team channel of `businessId` (default: the
    // active business). Never fails. Membership changes need no call: the database announces
    // them on the team channel ("member_joined", "member_left", "member_removed",
    // "member_deleted", "permissions_changed").
    static QCoro::Task<void> notifyTeamChange(QString action, QString businessId = {});

    // ---- membership ----------------------------------------------------------------------
    static QCoro::Task<QList<TeamMember>> getTeamMembers();
    // `attemptId` names the attempt (SaveAttempt): sent again, it answers what the first send
    // made. Empty: an attempt of its own.
    static QCoro::Task<TeamMember> addTeamMember(QString name, QString email, QStringList permissions,
                                                 bool hideSensitiveData, QString attemptId = {});
    static QCoro::Task<void> updateTeamMember(qint64 memberId, QStringList permissions, bool hideSensitiveData);
    static QCoro::Task<void> removeTeamMember(qint64 memberId);
    static QCoro::Task<void> deleteTeamMember(qint64 memberId);
    static QCoro::Task<QJsonObject> joinTeamByCode(QString code);
    static QCoro::Task<void> leaveTeam();
    static QCoro::Task<QJsonObject> createBusiness(QString name, QString attemptId = {});
    static QCoro::Task<void> deleteBusiness(QString businessId);

    // ---- parts ---------------------------------------------------------------------------
    static TeamContext _normalizeContext(const TeamContext &context);
    static QCoro::Task<TeamContext> _loadDirectBusinessContext(QString preferredBusinessId);

private:
    static void _setContext(std::optional<TeamContext> context);
    static void _persistActiveBusiness(const QString &businessId);
    static std::optional<QString> _storedActiveBusiness();
    static void _followActiveBusiness();
    static void _joinTeamChannel(const QString &businessId);
    static void _leaveTeamChannel();
    static QCoro::Task<void> _verifyTeamChange(QString businessId, QString action, quint64 listenGeneration);
    static QCoro::Task<void> _signOutAfterRemoval();
    static void _requireOwner(const QString &message);
    static QString _requireActiveBusiness();
    static QString _memberPath(const QString &businessId, qint64 memberId);
};
