#include "BusinessActions.h"

#include "services/core/AppSession.h"
#include "screens/business/CreateBusinessScreen.h"
#include "screens/team/JoinTeamScreen.h"
#include "screens/business/DeletionScreen.h"
#include "services/core/SupabaseDb.h"
#include "services/auth/SupabaseAuthService.h"
#include "services/core/RealtimeService.h"
#include "services/team/TeamService.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"

bool BusinessActions::_shown(const Place &place)
{
    return place.view && !place.view->property("closed").toBool() && Navigator::isMounted(place.view.data());
}

QCoro::Task<void> BusinessActions::switchBusiness(Place place, BusinessAccess business)
{
    if (business.businessId == TeamService::activeBusinessId()) {
        if (place.closeDropdown)
            place.closeDropdown();
        co_return;
    }
    bool switched = false;
    try {
        // A switch asked for while another runs is ignored (answers false).
        switched = co_await TeamService::switchBusiness(business.businessId);
    } catch (...) {
        if (_shown(place))
            MessageBar::show(place.view, QStringLiteral("Failed to switch business"));
        co_return;
    }
    if (!switched || !_shown(place))
        co_return;
    if (place.isDrawer) {
        if (place.closePanel)
            place.closePanel();
    } else if (place.closeDropdown) {
        place.closeDropdown();
    }
    if (place.businessChanged)
        place.businessChanged();
}

QCoro::Task<void> BusinessActions::_openThenRestart(Place place, QWidget *screen)
{
    if (place.isDrawer && place.closePanel)
        place.closePanel();
    co_await Navigator::push(screen);
    // Back without finishing: the sidebar restarts the workspace; the drawer is gone by now.
    if (_shown(place))
        AppSession::requestRestart();
}

QCoro::Task<void> BusinessActions::createBusiness(Place place)
{
    co_await _openThenRestart(place, new CreateBusinessScreen);
}

QCoro::Task<void> BusinessActions::joinTeam(Place place)
{
    co_await _openThenRestart(place, new JoinTeamScreen);
}

QCoro::Task<void> BusinessActions::deleteBusiness(Place place)
{
    const QString businessId = TeamService::activeBusinessId();
    if (businessId.isEmpty())
        co_return;
    if (place.isDrawer && place.closePanel)
        place.closePanel();
    QString name;
    if (const std::optional<TeamContext> context = TeamService::currentContext())
        name = context->activeBusinessName;
    if (name.trimmed().isEmpty()) {
        // The typed confirmation needs the name: read it from the business itself.
        try {
            const QJsonValue row = co_await SupabaseDb::from(QStringLiteral("businesses"))
                                       .select(QStringLiteral("business_name"))
                                       .eq(QStringLiteral("id"), businessId)
                                       .maybeSingle()
                                       .data();
            name = row.toObject().value(QStringLiteral("business_name")).toString();
        } catch (...) {
        }
    }
    co_await Navigator::push(new DeleteBusinessScreen(businessId, name));
}

QCoro::Task<void> BusinessActions::leaveTeam(Place place)
{
    const QString text = place.isDrawer
                             ? QStringLiteral("Are you sure you want to leave this business? You will lose access to "
                                              "its data and return to your remaining businesses.")
                             : QStringLiteral("Are you sure you want to leave this business?");
    const bool yes = co_await ConfirmDialog::ask(place.view, QStringLiteral("Leave Business"), text,
                                                 place.isDrawer ? QStringLiteral("Leave Business") : QStringLiteral("Leave"));
    if (!yes)
        co_return;
    try {
        co_await TeamService::leaveTeam();
    } catch (...) {
        if (_shown(place))
            MessageBar::show(place.view, QStringLiteral("Failed to leave business"));
        co_return;
    }
    if (_shown(place))
        AppSession::requestRestart();
}

QCoro::Task<void> BusinessActions::logout(Place place)
{
    const bool yes = co_await ConfirmDialog::ask(place.view, QStringLiteral("Logout"),
                                                 QStringLiteral("Are you sure you want to logout?"), QStringLiteral("Logout"));
    if (!yes)
        co_return;
    // The local clean-up always runs and the user always ends at the sign-in screen: a failed
    // clean-up or sign-out request must not leave an empty workspace on screen.
    try {
        RealtimeService::unsubscribeAll();
    } catch (...) {
    }
    try {
        TeamService::clearPersistedState();
    } catch (...) {
    }
    try {
        co_await SupabaseAuthService::signOut();
    } catch (...) {
        // This device has already forgotten the session; the request's failure changes nothing.
    }
    AppSession::requestSignIn();
}

QCoro::Task<void> BusinessActions::deleteAccount(Place place)
{
    if (place.isDrawer && place.closePanel)
        place.closePanel();
    co_await Navigator::push(new DeleteAccountScreen);
}
