/*
 * Loads the user's team context, answers permission questions from it, and keeps a broadcast
 * channel open for the active business while someone listens. loadContext asks a backend function
 * first and falls back to direct table reads; _setContext then publishes the result, moves the
 * channel and emits contextChanged. The permission checks read that shared context, so they are as
 * current as the last load. An incoming broadcast is treated as a hint: a member's context may be
 * reloaded, and the user is signed out when the business is no longer in it.
 */
#include "TeamService.h"

#include "BackendClient.h"
#include "TeamEvents.h"
#include "models/RowRead.h"
#include "services/auth/SupabaseAuthService.h"
#include "services/core/BusinessContext.h"
#include "services/core/RealtimeService.h"
#include "services/core/SupabaseDb.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QPointer>
#include <QSettings>
#include <QTimer>

namespace {

const QString fullControl = QStringLiteral("full_control");
const QString teamChangeEvent = QStringLiteral("team_change");
// The actions after which a member's context is reloaded before anything else happens.
const QStringList verifiedActions{QStringLiteral("member_removed"), QStringLiteral("member_deleted"),
                                  QStringLiteral("permissions_changed")};

// One instance is shared by the static methods. Its fields have no lock, so the methods that use
// them must run on the same thread.
struct State {
    // True while switchBusiness waits for its load; a second switch is refused during that time.
    bool switching = false;
    // The team channel, the business it belongs to and who hears its actions.
    QPointer<RealtimeChannel> channel;
    QString channelBusinessId;
    TeamService::TeamListener listener;
    // Stays true while no channel is open, for instance without an active business, so that a
    // later context can still open one.
    bool listening = false;
    // Each listen (and stop) starts a new generation; a verification begun under an older
    // one no longer acts.
    quint64 listenGeneration = 0;
    // Set once a removal is confirmed and cleared by the next listenForTeamChanges, so further
    // hints cannot start a second sign-out.
    bool removalInProgress = false;
};

State &state()
{
    static State s;
    return s;
}

// Listeners and senders must arrive at the same topic, so both build it here: business "42" gives
// "business_42".
QString teamChannelNameFor(const QString &businessId)
{
    return QStringLiteral("business_") + businessId;
}

// No context at all counts as not holding the business.
bool holdsBusiness(const std::optional<TeamContext> &context, const QString &businessId)
{
    if (!context)
        return false;
    for (const BusinessAccess &access : context->availableBusinesses)
        if (access.businessId == businessId)
            return true;
    return false;
}

} // namespace

TeamEvents &TeamService::events()
{
    // Owned by the application so it goes before Qt does; recreated for a new application.
    static QPointer<TeamEvents> events;
    if (!events)
        events = new TeamEvents(QCoreApplication::instance());
    return *events;
}

// ---- context ---------------------------------------------------------------------------------

std::optional<TeamContext> TeamService::currentContext()
{
    return BusinessContext::current();
}

QString TeamService::activeBusinessId()
{
    return BusinessContext::activeBusinessId();
}

QString TeamService::effectiveUserId()
{
    return BusinessContext::effectiveUserId();
}

// Without a loaded context this answers true and isMember answers false; hasPermission also
// answers true in that case.
bool TeamService::isOwner()
{
    const auto &context = BusinessContext::current();
    return !context || context->isOwner();
}

bool TeamService::isMember()
{
    const auto &context = BusinessContext::current();
    return context && context->isMember();
}

bool TeamService::hasAnyBusiness()
{
    const auto &context = BusinessContext::current();
    return context && !context->availableBusinesses.isEmpty();
}

// A missing key gives nullopt. loadContext treats an empty stored value the same way and names no
// business in its request.
std::optional<QString> TeamService::_storedActiveBusiness()
{
    QSettings settings;
    if (!settings.contains(activeBusinessKey))
        return std::nullopt;
    return settings.value(activeBusinessKey).toString();
}

// An empty id removes the key instead of storing an empty text. sync() writes the change out at
// once rather than at some later point.
void TeamService::_persistActiveBusiness(const QString &businessId)
{
    QSettings settings;
    if (businessId.isEmpty())
        settings.remove(activeBusinessKey);
    else
        settings.setValue(activeBusinessKey, businessId);
    settings.sync();
}

// Changes a copy and puts it back through _setContext, so the screens hear of it. The name is held
// twice, as the active name and in the access list, and both must agree. Nothing is sent to the
// backend here.
void TeamService::renameActiveBusiness(const QString &name)
{
    std::optional<TeamContext> context = BusinessContext::current();
    if (!context || context->activeBusinessId.isEmpty())
        return;
    context->activeBusinessName = name;
    for (BusinessAccess &access : context->availableBusinesses)
        if (access.businessId == context->activeBusinessId)
            access.businessName = name;
    _setContext(std::move(context));
}

// The order matters. The context is stored first, because _followActiveBusiness reads the active
// business from it; the signal goes out last, so its receivers find the context and the channel
// already up to date.
void TeamService::_setContext(std::optional<TeamContext> context)
{
    BusinessContext::set(std::move(context));
    _followActiveBusiness();
    Q_EMIT events().contextChanged();
}

// Uses the given business, or else the stored one, as a preference and not a guarantee: the user
// may end up in another business they hold. If the direct reads fail as well, the exception
// reaches the caller and the previous context stays in place.
QCoro::Task<TeamContext> TeamService::loadContext(std::optional<QString> preferredBusinessId)
{
    // An argument that is present but empty still wins over the stored business, which lets the
    // backend function choose freely.
    const std::optional<QString> preferred = preferredBusinessId ? preferredBusinessId : _storedActiveBusiness();
    QJsonObject params;
    if (preferred && !preferred->isEmpty())
        params.insert(QStringLiteral("p_business_id"), *preferred);

    // Any failure of the function (missing, refused, unreachable, unreadable) is silent: the
    // direct reads below stand in for it.
    std::optional<TeamContext> loaded;
    try {
        const QJsonValue reply = co_await SupabaseDb::rpc(QStringLiteral("get_app_context"), params);
        if (reply.isObject())
            loaded = TeamContext::fromMap(reply.toObject());
    } catch (...) {
    }
    // A reply that is not an object also leads here. The fallback stands outside the handler
    // because co_await is not allowed in a catch block.
    if (!loaded)
        loaded = co_await _loadDirectBusinessContext(preferred.value_or(QString()));

    const TeamContext context = _normalizeContext(*loaded);
    _setContext(context);
    // Stores the business really in use, which can differ from the preferred one after
    // normalizing.
    _persistActiveBusiness(context.activeBusinessId);
    co_return context;
}

// Rebuilds the context from the membership and business tables. Without a signed-in user it gives
// an owner context with an empty id, and a user without active memberships becomes the owner under
// their own id. Otherwise each membership row becomes one access entry, from which the active
// business is chosen.
QCoro::Task<TeamContext> TeamService::_loadDirectBusinessContext(QString preferred)
{
    const QString userId = SupabaseAuthService::userId().value_or(QString());
    if (userId.isEmpty())
        co_return TeamContext::owner(QString());

    // The order by created_at settles which business is taken when neither the preference nor
    // ownership decides.
    const QJsonArray rows = JsonReply::to<QJsonArray>(
        co_await SupabaseDb::from(QStringLiteral("business_memberships"))
            .select(QStringLiteral("id, business_id, user_id, role, permissions, hide_sensitive_data, status, "
                                   "member_name, created_at"))
            .eq(QStringLiteral("user_id"), userId)
            .eq(QStringLiteral("status"), QStringLiteral("active"))
            .order(QStringLiteral("created_at"))
            .data());
    if (rows.isEmpty())
        co_return TeamContext::owner(userId);

    QStringList businessIds;
    for (const QJsonValue &row : rows) {
        const QString id = RowRead::text(row.toObject().value(QStringLiteral("business_id")));
        // Two memberships of the same business ask for its row once.
        if (!id.isEmpty() && !businessIds.contains(id))
            businessIds.append(id);
    }
    QHash<QString, QJsonObject> businesses;
    if (!businessIds.isEmpty()) {
        const QJsonArray businessRows = JsonReply::to<QJsonArray>(
            co_await SupabaseDb::from(QStringLiteral("businesses"))
                .select(QStringLiteral("id, name, created_by_user_id, created_at"))
                .in(QStringLiteral("id"), businessIds)
                .data());
        for (const QJsonValue &row : businessRows)
            businesses.insert(RowRead::text(row.toObject().value(QStringLiteral("id"))), row.toObject());
    }

    QList<BusinessAccess> accesses;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        const QString businessId = RowRead::text(row.value(QStringLiteral("business_id")));
        // A business whose row did not come back gives an empty object. Its access is still
        // listed, under the name "Business" and without an owner id.
        const QJsonObject business = businesses.value(businessId);
        const QString name = RowRead::text(business.value(QStringLiteral("name")));
        // Figures are hidden when hide_sensitive_data is the JSON value true; null or a missing
        // value leaves them visible.
        accesses.append(BusinessAccess(businessId, name.trimmed().isEmpty() ? QStringLiteral("Business") : name,
                                       RowRead::text(row.value(QStringLiteral("role")), QStringLiteral("member")),
                                       RowRead::textList(row.value(QStringLiteral("permissions"))),
                                       row.value(QStringLiteral("hide_sensitive_data")) == QJsonValue(true),
                                       RowRead::optionalText(row.value(QStringLiteral("member_name"))),
                                       RowRead::optionalText(business.value(QStringLiteral("created_by_user_id")))));
    }

    // Index 0 stands when a loop finds no match, and it is valid because rows is not empty and
    // each row gave one access. With businesses a, b and c, preferring "b" gives 1. Preferring an
    // unknown "x" gives 0, even if c is owned, because ownership is looked at just when there is
    // no preference.
    qsizetype chosen = 0;
    if (!preferred.isEmpty()) {
        for (qsizetype i = 0; i < accesses.size(); ++i)
            if (accesses.at(i).businessId == preferred) {
                chosen = i;
                break;
            }
    } else {
        for (qsizetype i = 0; i < accesses.size(); ++i)
            if (accesses.at(i).isOwner()) {
                chosen = i;
                break;
            }
    }
    const BusinessAccess &choice = accesses.at(chosen);
    // The access entries do not carry the membership row's own id, so the row is looked up again
    // by its business.
    QJsonObject membership = rows.first().toObject();
    for (const QJsonValue &row : rows)
        if (RowRead::text(row.toObject().value(QStringLiteral("business_id"))) == choice.businessId) {
            membership = row.toObject();
            break;
        }

    _persistActiveBusiness(choice.businessId);
    // The effective user is the creator of the business when known, so a member works under the
    // owner's id; otherwise it is the user's own id.
    co_return TeamContext(choice.role, choice.ownerUserId.value_or(userId), choice.businessId, choice.businessName,
                          RowRead::optionalText(membership.value(QStringLiteral("id"))), choice.permissions,
                          choice.hideSensitiveData, choice.memberName, accesses);
}

// Keeps a context whose active business has a name and is in the access list. Otherwise it moves
// to the first owned business, or to the first in the list. With active "x" and the list a
// (member), b (owner), the result is b. An empty list is returned as it is, since first() needs an
// element.
TeamContext TeamService::_normalizeContext(const TeamContext &context)
{
    if (context.availableBusinesses.isEmpty())
        return context;
    if (!context.activeBusinessId.isEmpty() && !context.activeBusinessName.trimmed().isEmpty())
        for (const BusinessAccess &access : context.availableBusinesses)
            if (access.businessId == context.activeBusinessId)
                return context;

    BusinessAccess choice = context.availableBusinesses.first();
    for (const BusinessAccess &access : context.availableBusinesses)
        if (access.isOwner()) {
            choice = access;
            break;
        }
    return TeamContext(choice.role, choice.ownerUserId.value_or(context.effectiveUserId), choice.businessId,
                       choice.businessName, context.membershipId, choice.permissions, choice.hideSensitiveData,
                       choice.memberName ? choice.memberName : context.memberName, context.availableBusinesses);
}

// False means another switch is still running and nothing was changed. A failed load is thrown
// instead. True does not promise the requested business: loadContext may settle on another when
// the user does not hold it.
QCoro::Task<bool> TeamService::switchBusiness(QString businessId)
{
    if (state().switching)
        co_return false;
    state().switching = true;
    // The destructor clears the flag on a normal return and when loadContext throws; otherwise one
    // failed switch would block all later ones.
    struct Release {
        ~Release() { state().switching = false; }
    } release;
    // Stored before the load, so even if the load throws, the next loadContext without an argument
    // asks for this business.
    _persistActiveBusiness(businessId);
    co_await loadContext(businessId);
    co_return true;
}

bool TeamService::isSwitching()
{
    return state().switching;
}

// Both parts have to go: with the stored id left behind, the next loadContext would ask for the
// old business again.
void TeamService::clearPersistedState()
{
    _setContext(std::nullopt);
    _persistActiveBusiness(QString());
}

// ---- rules -----------------------------------------------------------------------------------

bool TeamService::hasPermission(const QString &key)
{
    const auto &context = BusinessContext::current();
    if (!context)
        return true;
    // full_control is looked up in the permission list without regard to the role, which is why
    // the callers below test isOwner() as well.
    if (key == fullControl)
        return context->permissions.contains(fullControl);
    return context->hasPermission(key);
}

// The order of the tests is the rule. Home is open to members in general, while Team and Dashboard
// are refused before full_control is looked at and so stay with the owner.
bool TeamService::isSectionVisible(const QString &section)
{
    if (isOwner())
        return true;
    if (section == QLatin1String("Home"))
        return true;
    if (section == QLatin1String("Team") || section == QLatin1String("Dashboard"))
        return false;
    if (hasPermission(fullControl))
        return true;
    if (section == QLatin1String("Receive Payment"))
        return canAccessReceivePayments();
    static const QHash<QString, QString> keyOfSection{
        {QStringLiteral("Items"), QStringLiteral("add_item")},
        {QStringLiteral("Quotations"), QStringLiteral("create_quotation")},
        {QStringLiteral("Billing"), QStringLiteral("create_invoice")},
        {QStringLiteral("Orders"), QStringLiteral("create_order")},
        {QStringLiteral("DizuRovuraza"), QStringLiteral("mini_commerce")},
    };
    const auto key = keyOfSection.constFind(section);
    // A section without an entry in the map is hidden from members who lack full_control, so a new
    // section needs its key there.
    return key != keyOfSection.constEnd() && hasPermission(*key);
}

bool TeamService::figuresHidden()
{
    const auto &context = BusinessContext::current();
    return context && context->hideSensitiveData;
}

// Purchases have no key of their own. create_invoice opens them through the Billing section, and
// hidden figures close them again, even for someone with full_control.
bool TeamService::canManagePurchases()
{
    return isSectionVisible(QStringLiteral("Billing")) && !figuresHidden();
}

// The view key has no effect without receive_payment; full_control replaces both.
bool TeamService::canViewAllUnpaidInvoices()
{
    return isOwner() || hasPermission(fullControl)
           || (hasPermission(QStringLiteral("receive_payment")) && hasPermission(QStringLiteral("view_all_unpaid_invoices")));
}

bool TeamService::canViewAssignedCollections()
{
    return isOwner() || hasPermission(fullControl)
           || (hasPermission(QStringLiteral("receive_payment")) && hasPermission(QStringLiteral("view_assigned_collections")));
}

// receive_payment alone is not enough here: at least one of the two views must be granted with it.
bool TeamService::canAccessReceivePayments()
{
    return isOwner() || canViewAssignedCollections() || canViewAllUnpaidInvoices();
}

bool TeamService::canManageInvoices()
{
    return isOwner() || hasPermission(fullControl) || hasPermission(QStringLiteral("create_invoice"));
}

// Applies the rule of canAccessReceivePayments to another member's keys instead of the current
// context, so the two must be changed together. The member's role is not considered.
bool TeamService::memberCanReceivePayments(const TeamMember &member)
{
    const QStringList &keys = member.permissions;
    if (keys.contains(fullControl))
        return true;
    return keys.contains(QStringLiteral("receive_payment"))
           && (keys.contains(QStringLiteral("view_assigned_collections"))
               || keys.contains(QStringLiteral("view_all_unpaid_invoices")));
}

// ---- team channel ----------------------------------------------------------------------------

void TeamService::listenForTeamChanges(TeamListener listener)
{
    State &s = state();
    _leaveTeamChannel();
    s.listener = std::move(listener);
    s.listening = true;
    s.removalInProgress = false;
    // This has to come before _followActiveBusiness: the channel's handler keeps the generation it
    // was joined under, and with the old number its broadcasts would be ignored.
    ++s.listenGeneration;
    _followActiveBusiness();
}

void TeamService::stopListening()
{
    State &s = state();
    _leaveTeamChannel();
    s.listener = nullptr;
    s.listening = false;
    ++s.listenGeneration;
}

// Empty while no channel is open.
QString TeamService::teamChannelName()
{
    const State &s = state();
    return s.channel ? s.channel->name() : QString();
}

// Runs after each context change. A channel already on the active business is kept, so a plain
// reload does not interrupt it; otherwise the old one is closed before the next is opened.
void TeamService::_followActiveBusiness()
{
    State &s = state();
    if (!s.listening)
        return;
    const QString businessId = activeBusinessId();
    if (s.channel && s.channelBusinessId == businessId)
        return;
    _leaveTeamChannel();
    if (!businessId.isEmpty())
        _joinTeamChannel(businessId);
}

void TeamService::_joinTeamChannel(const QString &businessId)
{
    // The channel stays null here, so the next context change tries to join again.
    if (!BackendClient::isInitialized())
        return;
    State &s = state();
    RealtimeChannel *channel = BackendClient::instance().channel(teamChannelNameFor(businessId));
    // The topic is private on the server: only the business's members join and send.
    channel->setPrivate(true);
    const quint64 generation = s.listenGeneration;
    // Registered before subscribe(), so that a broadcast arriving right after joining finds its
    // handler. The task is not awaited: a QCoro::Task starts when called and runs on after its
    // handle is dropped.
    channel->onBroadcast(teamChangeEvent, [businessId, generation](const QJsonObject &payload) {
        const QString action = RowRead::text(payload.value(QStringLiteral("action")), QStringLiteral("unknown"));
        _verifyTeamChange(businessId, action, generation);
    });
    channel->subscribe();
    s.channel = channel;
    s.channelBusinessId = businessId;
}

// The QPointer may already be null if the channel was deleted elsewhere. The business id is
// cleared all the same, so the two fields do not contradict each other.
void TeamService::_leaveTeamChannel()
{
    State &s = state();
    if (s.channel && BackendClient::isInitialized())
        BackendClient::instance().removeChannel(s.channel);
    s.channel = nullptr;
    s.channelBusinessId.clear();
}

// Ends in one of three ways: the hint is dropped, passed on to the screens, or answered with a
// sign-out. The parameters are taken by value, because the coroutine goes on after the broadcast
// handler that started it has returned.
QCoro::Task<void> TeamService::_verifyTeamChange(QString businessId, QString action, quint64 generation)
{
    auto stillListening = [generation] {
        const State &s = state();
        return s.listening && s.listenGeneration == generation && !s.removalInProgress;
    };
    if (!stillListening())
        co_return;

    // The broadcast names no member and anyone could have sent it: for a member, what the
    // backend now says decides. Only a user who no longer belongs to the business is signed out.
    if (isMember() && verifiedActions.contains(action)) {
        bool reloaded = false;
        try {
            co_await loadContext(businessId);
            reloaded = true;
        } catch (...) {
            // A failed reload changes nothing; the next hint tries again.
        }
        // While the reload was running, listening may have stopped or started anew, or another
        // check may have confirmed the removal, so the question is asked again.
        if (!stillListening() || !reloaded)
            co_return;
        // The whole list is searched instead of comparing the active business: once this one is
        // gone, loadContext has already moved to another the user holds, if there is one.
        if (!holdsBusiness(BusinessContext::current(), businessId)) {
            co_await _signOutAfterRemoval();
            co_return;
        }
    }
    // Owners come here without a reload, and so do members when the action is not in
    // verifiedActions.
    Q_EMIT events().teamChanged(action);
    // A copy is called, so a listener that stops or replaces the listening does not destroy the
    // function while it is still running.
    if (const TeamListener listener = state().listener)
        listener(action);
}

QCoro::Task<void> TeamService::_signOutAfterRemoval()
{
    State &s = state();
    // Raised before the first wait, so other checks that are still reloading end at
    // stillListening().
    s.removalInProgress = true;
    // Listening stops before the context is cleared; otherwise _setContext would go through
    // _followActiveBusiness and could work on the channel in the middle of the sign-out.
    stopListening();
    RealtimeService::unsubscribeAll();
    clearPersistedState();
    try {
        co_await SupabaseAuthService::signOut();
    } catch (...) {
        // The session is dropped on this device first; a failing request changes nothing.
    }
    // Sent even when signOut threw, so the workspace leaves for the sign-in screen either way.
    Q_EMIT events().signedOutByRemoval();
}

// An empty businessId stands for the active business; with none, or without a backend, nothing is
// sent. The listening channel is used when it belongs to that business, and a temporary one
// otherwise.
QCoro::Task<void> TeamService::notifyTeamChange(QString action, QString businessId)
{
    if (businessId.isEmpty())
        businessId = activeBusinessId();
    if (businessId.isEmpty() || !BackendClient::isInitialized())
        co_return;
    QJsonObject payload;
    payload.insert(QStringLiteral("action"), action);

    State &s = state();
    if (s.channel && s.channelBusinessId == businessId) {
        // Held locally, because s.channel can be replaced while the send is awaited.
        QPointer<RealtimeChannel> channel = s.channel;
        // The result is not examined: a lost broadcast never fails the operation that sent it.
        // Only a joined channel is waited for; one still joining (or refused and retrying) sends
        // when it can, without holding up the operation that announced.
        if (channel->state() == RealtimeChannel::State::Joined)
            co_await channel->sendBroadcast(teamChangeEvent, payload);
        else
            [](QPointer<RealtimeChannel> channel, QJsonObject payload) -> QCoro::Task<void> {
                // The channel and payload are parameters and not captures. The lambda object is
                // gone after this statement, while the coroutine keeps its own copies of the
                // parameters.
                if (channel)
                    co_await channel->sendBroadcast(teamChangeEvent, payload);
            }(channel, payload);
        co_return;
    }

    // No channel of that business is open: a short-lived one sends once it has joined.
    QPointer<RealtimeChannel> temporary = BackendClient::instance().channel(teamChannelNameFor(businessId));
    temporary->setPrivate(true);
    // Shared by copies of the callback below, so that a second Subscribed status, for instance
    // after a reconnect, does not send the message again.
    auto sent = std::make_shared<bool>(false);
    // Runs later from a timer, when the channel or the client may already be gone, hence both
    // checks.
    auto close = [temporary] {
        if (temporary && BackendClient::isInitialized())
            BackendClient::instance().removeChannel(temporary);
    };
    temporary->subscribe([temporary, payload, sent, close](RealtimeChannel::Status status, const QString &) {
        if (*sent || !temporary)
            return;
        if (status == RealtimeChannel::Status::Subscribed) {
            *sent = true;
            [](QPointer<RealtimeChannel> channel, QJsonObject payload, auto close) -> QCoro::Task<void> {
                if (channel)
                    co_await channel->sendBroadcast(teamChangeEvent, payload);
                // The channel is closed half a second after the send has finished, not directly
                // behind it. With the application object as context, the timer is dropped if the
                // application goes first.
                QTimer::singleShot(500, QCoreApplication::instance(), close);
            }(temporary, payload, close);
        } else if (status == RealtimeChannel::Status::ChannelError) {
            // Refused (not a member) or unreachable: nothing to send, nothing left open.
            *sent = true;
            // The zero timer lets this callback return before the channel is removed, so the
            // channel is not taken down from inside its own status handler.
            QTimer::singleShot(0, QCoreApplication::instance(), close);
        }
    });
}
