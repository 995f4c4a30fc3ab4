/*
 * Keeps one page and shows it in one of two frames, chosen by the window's width. Selections,
 * business changes, the handled team changes and a crossing of the width limit lead to _rebuild,
 * which reads the context, makes a new page only when its identity differs, and hands it to the
 * frame in use. The page is shared state: it has to leave a frame before that frame goes. A
 * removal from the team leads to the sign-in request instead.
 */
#include "HomeShell.h"

#include "AppBarFrame.h"
#include "services/core/AppSession.h"
#include "DesktopShell.h"
#include "SectionTable.h"
#include "services/team/TeamEvents.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "widgets/Navigator.h"
#include "widgets/Text.h"
#include "widgets/UnsavedChanges.h"

#include <QStackedLayout>

namespace {

// Closes the frame of the other width; the page it holds moves to the frame that replaces it.
template <typename Frame>
void dropFrame(QPointer<Frame> &frame, QStackedLayout *frames)
{
    if (!frame)
        return;
    // The page has to be out before the frame is deleted, since a QWidget deletes its children
    // with it.
    frame->takeBody();
    frames->removeWidget(frame);
    frame->deleteLater();
    // deleteLater runs only later, so the pointer is cleared here; otherwise _rebuild and
    // resizeEvent would still take the frame for the one in use.
    frame = nullptr;
}

} // namespace

HomeShell::HomeShell(QWidget *parent) : QWidget(parent), m_currentSection(_defaultSection())
{
    setObjectName(QStringLiteral("HomeShell"));
    Text::fillBackground(this, AppColors::background);
    m_frames = new QStackedLayout(this);
    m_frames->setContentsMargins(0, 0, 0, 0);

    // The listener goes with the shell: the destructor stops listening.
    TeamService::listenForTeamChanges([this](const QString &action) { _onTeamChange(action); });
    // The team channel verified this user's removal and signed them out.
    connect(&TeamService::events(), &TeamEvents::signedOutByRemoval, this, &HomeShell::_handleTeamRemoval);
    _rebuild();
}

HomeShell::~HomeShell()
{
    TeamService::stopListening();
}

QString HomeShell::_defaultSection()
{
    return TeamService::isMember() ? QStringLiteral("Home") : QStringLiteral("Dashboard");
}

QString HomeShell::_sanitizeSection(const QString &section)
{
    return TeamService::isSectionVisible(section) ? section : _defaultSection();
}

QString HomeShell::shownSection() const
{
    return _sanitizeSection(m_currentSection);
}

DesktopShell *HomeShell::desktopShell() const
{
    return m_desktop;
}

AppBarFrame *HomeShell::appBarFrame() const
{
    return m_narrow;
}

bool HomeShell::_useDesktopShell() const
{
    // Measures the top-level window, not the shell: 1180 gives the desktop frame, 1179 the narrow
    // one. The window may not have its final width during construction, and showEvent checks
    // again.
    return window()->width() >= desktopFrom;
}

void HomeShell::selectSection(const QString &section)
{
    const QString identity = SectionTable::identityOf(_sanitizeSection(section), TeamService::activeBusinessId());
    // Choosing the section already shown gives the same identity, so its page stays and no
    // question is needed.
    if (m_body && identity != m_bodyIdentity && UnsavedChanges::changedWithin(m_body)) {
        _askThenSelect(section);
        return;
    }
    _select(section);
}

// The section is taken by value because the coroutine can outlive the caller's string. The shell
// can go while the question is open, hence the guarded pointer tested after the wait.
QCoro::Task<void> HomeShell::_askThenSelect(QString section)
{
    QPointer<HomeShell> self(this);
    const bool discard = co_await UnsavedChanges::confirmDiscardWithin(m_body);
    if (discard && self)
        self->_select(section);
}

void HomeShell::_select(const QString &section)
{
    m_currentSection = _sanitizeSection(section);
    _rebuild();
    if (!_useDesktopShell() && m_narrow)
        m_narrow->closeDrawer();
}

// The way for a page to open another section; unlike selectSection it neither asks about unsaved
// edits nor closes the drawer.
void HomeShell::_navigateToSectionFromBody(const QString &section)
{
    m_currentSection = _sanitizeSection(section);
    _rebuild();
}

void HomeShell::_handleBusinessChanged()
{
    // The new context may hide the section. The default then replaces the stored one, so switching
    // back does not bring the old section back.
    m_currentSection = _sanitizeSection(m_currentSection);
    _rebuild();
}

void HomeShell::_rebuild()
{
    const QString section = shownSection();
    const QString title = SectionTable::titleOf(section);
    const auto context = TeamService::currentContext();
    const QString businessName = context ? context->activeBusinessName : QString();

    // A page keeps its state while its section and business stay; either change builds it anew.
    const QString identity = SectionTable::identityOf(section, TeamService::activeBusinessId());
    // The old page is kept until the frame has the new one. It may be the caller, through its
    // navigate callback, so it is deleted later rather than at once.
    QWidget *previous = nullptr;
    if (!m_body || identity != m_bodyIdentity) {
        previous = m_body;
        // The page lives inside this shell, in one of its frames.
        m_body = SectionTable::createScreen(section, [this](const QString &key) { _navigateToSectionFromBody(key); });
        m_body->setProperty("sectionIdentity", identity);
        m_bodyIdentity = identity;
    }

    if (_useDesktopShell()) {
        dropFrame(m_narrow, m_frames);
        if (!m_desktop) {
            m_desktop = new DesktopShell(
                section, title, businessName, [this](const QString &key) { selectSection(key); },
                [this] { _handleBusinessChanged(); }, m_body, this);
            m_frames->addWidget(m_desktop);
            m_frames->setCurrentWidget(m_desktop);
        } else {
            m_desktop->rebuild(section, title, businessName, m_body);
        }
    } else {
        dropFrame(m_desktop, m_frames);
        if (!m_narrow) {
            // This frame is made without a page, so the rebuild below runs for a new frame too;
            // the desktop frame gets its page in the constructor.
            m_narrow = new AppBarFrame([this](const QString &key) { selectSection(key); },
                                       [this] { _handleBusinessChanged(); }, this);
            m_frames->addWidget(m_narrow);
            m_frames->setCurrentWidget(m_narrow);
        }
        m_narrow->rebuild(section, title, businessName, m_body);
    }
    if (previous) {
        previous->hide();
        previous->deleteLater();
    }
}

void HomeShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // True only when the frame in use no longer fits the width, as from 1200 to 1100. The identity
    // is unchanged then, so the page moves over with its state.
    if (_useDesktopShell() != bool(m_desktop))
        _rebuild();
}

void HomeShell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_useDesktopShell() != bool(m_desktop))
        _rebuild();
}

void HomeShell::_onTeamChange(const QString &action)
{
    if (m_removalInProgress || !Navigator::isMounted(this))
        return;
    // TeamService has already reloaded the context of a member and dealt with a removal.
    if (TeamService::isMember()) {
        if (action == QLatin1String("permissions_changed"))
            _handleBusinessChanged();
    } else if (TeamService::isOwner()) {
        if (action == QLatin1String("member_left"))
            _rebuild();
    }
}

void HomeShell::_handleTeamRemoval()
{
    if (m_removalInProgress || !Navigator::isMounted(this))
        return;
    // Set before the request, so that a repeated signal or a late team change returns early.
    m_removalInProgress = true;
    AppSession::requestSignIn();
}
