#include "BusinessActions.h"

#include "screens/business/CreateBusinessScreen.h"
#include "screens/team/JoinTeamScreen.h"
#include "screens/business/DeletionScreen.h"
#include "services/core/AppSession.h"
#include "services/core/SupabaseDb.h"
#include "services/auth/SupabaseAuthService.h"
#include "services/core/RealtimeService.h"
#include "services/team/TeamService.h"
#include "utils/AppException.h"
#include "widgets/ActionRunner.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/Navigator.h"
#include "widgets/UnsavedChanges.h"

#include <QPointer>
#include <memory>

namespace {

// What `task` answers; a failure of it reads as `text` instead of the service's own words.
// (Tasks and callbacks are named before they are awaited: GCC 12 destroys temporaries of an
// await twice.)
template <typename T>
QCoro::Task<T> failingAs(QCoro::Task<T> task, QString text)
{
    QCoro::Task<T> worded = task.then([](T value) { return value; },
                                      [text](const std::exception &) -> T { throw AppException(text); });
    co_return co_await std::move(worded);
}

QCoro::Task<void> failingAs(QCoro::Task<void> task, QString text)
{
    QCoro::Task<void> worded = task.then([] {}, [text](const std::exception &) { throw AppException(text); });
    co_await std::move(worded);
}

// The active business's name as stored; empty when it cannot be read.
QCoro::Task<QString> storedBusinessName(QString businessId)
{
    QCoro::Task<QJsonValue> read = SupabaseDb::from(QStringLiteral("businesses"))
                                       .select(QStringLiteral("business_name"))
                                       .eq(QStringLiteral("id"), businessId)
                                       .maybeSingle()
                                       .data();
    QCoro::Task<QString> name = read.then(
        [](const QJsonValue &row) { return row.toObject().value(QStringLiteral("business_name")).toString(); },
        [](const std::exception &) { return QString(); });
    co_return co_await std::move(name);
}

// A confirmation as the runner asks it: an answer only when the user agreed.
QCoro::Task<std::optional<bool>> agreed(QWidget *view, QString title, QString text, QString confirm)
{
    const bool yes = co_await ConfirmDialog::ask(view, title, text, confirm);
    if (yes)
        co_return true;
    co_return std::nullopt;
}

} // namespace

bool BusinessActions::_shown(const Place &place)
{
    return !place.view->property("closed").toBool() && Navigator::isMounted(place.view);
}

QCoro::Task<void> BusinessActions::switchBusiness(Place place, BusinessAccess business)
{
    if (business.businessId == TeamService::activeBusinessId()) {
        if (place.closeDropdown)
            place.closeDropdown();
        co_return;
    }
    // What an open editor holds goes with the business it was typed for: asked first.
    QPointer<QWidget> view = place.view;
    const bool discard = co_await UnsavedChanges::confirmDiscardWithin(place.view->window());
    if (!discard || !view)
        co_return;
    auto switched = std::make_shared<bool>(false);
    auto running = place.runner->run(
        [id = business.businessId, switched]() -> QCoro::Task<QString> {
            // A switch asked for while another runs is ignored (answers false).
            QCoro::Task<bool> switching = failingAs(TeamService::switchBusiness(id), QStringLiteral("Failed to switch business"));
            *switched = co_await std::move(switching);
            co_return QString();
        },
        [place, switched] {
            if (!*switched || !_shown(place))
                return;
            if (place.isDrawer) {
                if (place.closePanel)
                    place.closePanel();
            } else if (place.closeDropdown) {
                place.closeDropdown();
            }
            if (place.businessChanged)
                place.businessChanged();
        });
    co_await std::move(running);
}

QCoro::Task<void> BusinessActions::_openThenRestart(Place place, QWidget *screen)
{
    if (place.isDrawer && place.closePanel)
        place.closePanel();
    // Back without finishing: the sidebar restarts the workspace; the drawer is gone by now.
    auto loading = place.runner->load([screen] { return Navigator::push(screen); }, [place](const QVariant &) {
        if (_shown(place))
            AppSession::requestRestart();
    });
    co_await std::move(loading);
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
    // The typed confirmation needs the name: read it from the business itself.
    if (name.trimmed().isEmpty())
        name = co_await storedBusinessName(businessId);
    co_await Navigator::push(new DeleteBusinessScreen(businessId, name));
}

QCoro::Task<void> BusinessActions::leaveTeam(Place place)
{
    const QString text = place.isDrawer
                             ? QStringLiteral("Are you sure you want to leave this business? You will lose access to "
                                              "its data and return to your remaining businesses.")
                             : QStringLiteral("Are you sure you want to leave this business?");
    const QString confirm = place.isDrawer ? QStringLiteral("Leave Business") : QStringLiteral("Leave");
    auto running = place.runner->askThenRun(
        [view = place.view, text, confirm] { return agreed(view, QStringLiteral("Leave Business"), text, confirm); },
        [](bool) -> QCoro::Task<QString> {
            QCoro::Task<void> leaving = failingAs(TeamService::leaveTeam(), QStringLiteral("Failed to leave business"));
            co_await std::move(leaving);
            co_return QString();
        },
        [place] {
            if (_shown(place))
                AppSession::requestRestart();
        });
    co_await std::move(running);
}

QCoro::Task<void> BusinessActions::logout(Place place)
{
    const bool yes = co_await ConfirmDialog::ask(place.view, QStringLiteral("Logout"),
                                                 QStringLiteral("Are you sure you want to logout?"), QStringLiteral("Logout"));
    if (!yes)
        co_return;
    // The local clean-up always runs and the user always ends at the sign-in screen: a failed
    // sign-out request must not leave an empty workspace on screen.
    RealtimeService::unsubscribeAll();
    TeamService::clearPersistedState();
    // This device has already forgotten the session; the request's failure changes nothing.
    QCoro::Task<void> signingOut = SupabaseAuthService::signOut();
    QCoro::Task<void> quietly = signingOut.then([] {}, [](const std::exception &) {});
    co_await std::move(quietly);
    AppSession::requestSignIn();
}

QCoro::Task<void> BusinessActions::deleteAccount(Place place)
{
    if (place.isDrawer && place.closePanel)
        place.closePanel();
    co_await Navigator::push(new DeleteAccountScreen);
}
