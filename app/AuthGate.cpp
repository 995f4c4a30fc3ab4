/*
 * Chooses the first page from three questions put to m_sources: is there a session, does the
 * context load, does the user have a business. _initialize() records the answers in m_loading,
 * m_signedIn and m_errorText, and _showState() turns those flags into a page, so every change of
 * them ends with a call to it. Retry sets the flags back to loading and takes the same path again,
 * while restart() replaces the screen stack with a new gate.
 */
#include "AuthGate.h"

#include "BackendClient.h"
#include "BootstrapErrorScreen.h"
#include "GateScreens.h"
#include "services/core/AppSession.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "utils/ErrorText.h"
#include "widgets/CircularProgressIndicator.h"
#include "widgets/Navigator.h"

#include <QStackedLayout>
#include <QVBoxLayout>

AuthGate::Sources AuthGate::Sources::live()
{
    return {
        [] { return BackendClient::isInitialized() && BackendClient::instance().auth().currentSession().has_value(); },
        []() -> QCoro::Task<void> { co_await TeamService::loadContext(); },
        [] { return TeamService::hasAnyBusiness(); },
    };
}

AuthGate::AuthGate(QWidget *parent) : AuthGate(Sources::live(), parent) {}

void AuthGate::restart()
{
    Navigator::replaceStack(new AuthGate);
}

void AuthGate::showSignIn()
{
    Navigator::replaceStack(GateScreens::createLoginScreen());
}

void AuthGate::followSession()
{
    // Remembers which session is already connected: a second connection would run restart() twice
    // for one request.
    static QPointer<AppSession> followed;
    AppSession *session = &AppSession::instance();
    if (followed == session)
        return;
    followed = session;
    connect(session, &AppSession::restartRequested, session, &AuthGate::restart);
    connect(session, &AppSession::signInRequested, session, &AuthGate::showSignIn);
}

AuthGate::AuthGate(Sources sources, QWidget *parent) : QWidget(parent), m_sources(std::move(sources))
{
    setObjectName(QStringLiteral("AuthGate"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // m_loading starts true, so this puts up the loading page. _initialize() then runs up to its
    // first suspension inside this constructor; without a session the sign-in page has already
    // replaced the loading page when it returns.
    _showState();
    _initialize();
}

void AuthGate::_showSignedOut()
{
    m_loading = false;
    m_signedIn = false;
    m_errorText.reset();
    _showState();
}

QCoro::Task<void> AuthGate::_initialize()
{
    // Kept in the coroutine's own frame, so it can still be tested after the await, when the gate
    // and its members may be gone.
    QPointer<AuthGate> self(this);
    if (!m_sources.hasSession()) {
        _showSignedOut();
        co_return;
    }

    // The failure is stored rather than handled in the catch, so that success and failure both
    // pass the two checks below.
    std::exception_ptr failure;
    try {
        co_await m_sources.loadContext();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) // the gate left the screen meanwhile: the result is dropped
        co_return;
    if (!m_sources.hasSession()) {
        // The stored sign-in was refused on the way (its refresh failed): whatever the load
        // answered was read without a user, so it must not lead to create-or-join.
        _showSignedOut();
        co_return;
    }
    m_signedIn = true;
    m_loading = false;
    if (failure)
        m_errorText = ErrorText::of(failure);
    else
        m_errorText.reset();
    _showState();
}

void AuthGate::_retry()
{
    m_loading = true;
    m_errorText.reset();
    _showState();
    _initialize();
}

void AuthGate::_showState()
{
    // Loading is tested first because _retry() leaves m_signedIn true: with loading true, signed
    // in true and no error, the later tests would already open a workspace page.
    QWidget *next = nullptr;
    if (m_loading)
        next = _loadingPage();
    else if (!m_signedIn)
        next = GateScreens::createLoginScreen();
    else if (!m_errorText)
        next = m_sources.hasAnyBusiness() ? GateScreens::createHomeShell() : GateScreens::createBusinessAccessScreen();
    else
        next = new BootstrapErrorScreen(*m_errorText, [this] { _retry(); });

    if (m_page) {
        m_stack->removeWidget(m_page);
        m_page->deleteLater(); // Retry's click handler may still be running inside it
    }
    m_page = next;
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
}

QWidget *AuthGate::_loadingPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("AuthGateLoading"));
    page->setAutoFillBackground(true);
    QPalette background = page->palette();
    background.setColor(QPalette::Window, AppColors::background);
    page->setPalette(background);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new CircularProgressIndicator(page, 2), 0, Qt::AlignCenter);
    return page;
}
