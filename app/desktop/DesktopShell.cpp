/*
 * Lays out the sidebar beside the title bar and page, animates both, and turns Control key presses
 * into section changes. Selections leave through the callback given to the constructor; the shell
 * around this frame answers with rebuild(), which refreshes the sidebar, replaces the title bar
 * and swaps the page. The collapsed flag and the animations live here, so they survive such a
 * rebuild. The page transition first runs when the frame is shown, and later only when the section
 * differs from the last one.
 */
#include "DesktopShell.h"

#include "DesktopSidebar.h"
#include "DesktopTitlebar.h"
#include "services/team/TeamService.h"
#include "widgets/AppGlyphs.h"
#include "widgets/MessageBar.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

// The section text is both what is checked for visibility and what is passed to the select
// callback, so it must match the section names used there.
struct Shortcut {
    int key;
    const char *section;
};

// In this order; the first row whose key is pressed with Control wins.
constexpr Shortcut shortcuts[] = {
    {Qt::Key_D, "Dashboard"}, {Qt::Key_I, "Items"},    {Qt::Key_O, "Orders"},
    {Qt::Key_Q, "Quotations"}, {Qt::Key_B, "Billing"}, {Qt::Key_P, "Receive Payment"},
    {Qt::Key_U, "Customers & Suppliers"}, {Qt::Key_T, "Taxes"}, {Qt::Key_L, "Ledger"},
    {Qt::Key_R, "Reports"},   {Qt::Key_M, "DizuRovuraza"}, {Qt::Key_Comma, "Settings"},
};

} // namespace

DesktopShell::DesktopShell(QString section, QString title, QString businessName, SelectSection onSelect,
                           std::function<void()> onBusinessChanged, QWidget *body, QWidget *parent)
    : QWidget(parent), m_section(section), m_lastSection(section), m_onSelect(std::move(onSelect)),
      m_onBusinessChanged(std::move(onBusinessChanged))
{
    setObjectName(QStringLiteral("DesktopShell"));
    setFocusPolicy(Qt::StrongFocus);
    // Filters the events of the whole application, not just this widget's children. Qt drops the
    // filter by itself when this object is destroyed.
    qApp->installEventFilter(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebarColumn = new QWidget(this);
    m_sidebarColumn->setObjectName(QStringLiteral("sidebarColumn"));
    m_sidebarColumn->setFixedWidth(expandedWidth);
    // The sidebar is a child of the column but in no layout, so _placeSidebar sets its geometry.
    // This lets the column be narrower than the sidebar during the animation.
    m_sidebar = new DesktopSidebar(section, m_onSelect, m_onBusinessChanged, [this] { _toggleSidebar(); }, false,
                                   m_sidebarColumn);
    row->addWidget(m_sidebarColumn);

    auto *right = new QWidget(this);
    m_rightColumn = new QVBoxLayout(right);
    m_rightColumn->setContentsMargins(0, 0, 0, 0);
    m_rightColumn->setSpacing(0);
    m_titlebar = new DesktopTitlebar(title, businessName, right);
    m_rightColumn->addWidget(m_titlebar);
    m_pageHolder = new QWidget(right);
    m_pageHolder->setObjectName(QStringLiteral("desktopPage"));
    m_pageLayout = new QVBoxLayout(m_pageHolder);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    m_body.setLayout(m_pageLayout);
    m_pageFade = new QGraphicsOpacityEffect(m_pageHolder);
    m_pageFade->setOpacity(1.0);
    // The holder takes ownership of the effect. It sits on the holder rather than on the page, so
    // it stays in place when pages are swapped.
    m_pageHolder->setGraphicsEffect(m_pageFade);
    m_rightColumn->addWidget(m_pageHolder, 1);
    row->addWidget(right, 1);

    m_pageController.setDuration(220);
    m_pageController.setStartValue(0.0);
    m_pageController.setEndValue(1.0);
    m_pageController.setEasingCurve(QEasingCurve::OutCubic);
    // One value from 0 to 1 drives both fade and slide. With a holder 1000 wide, the left margin
    // starts at about 18, is about 9 at 0.5 and ends at 0.
    connect(&m_pageController, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble();
        m_pageFade->setOpacity(t);
        m_pageLayout->setContentsMargins(int((1.0 - t) * 0.018 * m_pageHolder->width()), 0, 0, 0);
    });
    // Settles the page fully opaque and flush left at the end of a run.
    connect(&m_pageController, &QVariantAnimation::finished, this, [this] {
        m_pageFade->setOpacity(1.0);
        m_pageLayout->setContentsMargins(0, 0, 0, 0);
    });

    m_sidebarWidth.setDuration(260);
    m_sidebarWidth.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_sidebarWidth, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_sidebarColumn->setFixedWidth(value.toInt()); });

    _setBody(body);
    _placeSidebar();
}

// Takes the focus on every show, but plays the transition only on the first, so hiding and showing
// the frame again does not repeat it.
void DesktopShell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocus();
    if (!m_transitionStarted) {
        m_transitionStarted = true;
        _runPageTransition();
    }
}

void DesktopShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeSidebar();
}

// Needed on each resize as well as on a toggle, since no layout keeps the sidebar's height equal
// to the frame's.
void DesktopShell::_placeSidebar()
{
    // The sidebar takes its new width at once; the column clips it while it animates.
    m_sidebar->setGeometry(0, 0, m_collapsed ? collapsedWidth : expandedWidth, height());
}

int DesktopShell::sidebarColumnWidth() const
{
    return m_sidebarColumn->width();
}

// Passes the current collapsed flag on, so the sidebar keeps its form. The page is swapped before
// the transition starts, so it is the new page that fades in.
void DesktopShell::rebuild(const QString &section, const QString &title, const QString &businessName, QWidget *body)
{
    m_section = section;
    m_sidebar->refresh(section, m_collapsed);
    auto *titlebar = new DesktopTitlebar(title, businessName, this);
    // Puts the new title bar in the old one's place in the layout. The old one remains a child
    // widget, so it is hidden at once and deleted when control is back in the event loop.
    m_rightColumn->replaceWidget(m_titlebar, titlebar);
    m_titlebar->hide();
    m_titlebar->deleteLater();
    m_titlebar = titlebar;
    titlebar->show();
    _setBody(body);
    // A rebuild of the same section, for instance with a new business name, changes the content
    // without a fade.
    if (section != m_lastSection) {
        m_lastSection = section;
        _runPageTransition();
    }
}

void DesktopShell::_setBody(QWidget *body)
{
    m_body.put(body);
}

QWidget *DesktopShell::takeBody()
{
    return m_body.take();
}

void DesktopShell::_runPageTransition()
{
    // start() does nothing on an animation that is already running, so it is stopped first to
    // begin again from 0.
    m_pageController.stop();
    m_pageController.start();
}

// Rebuilds the sidebar in its new form first, then animates only the column around it.
void DesktopShell::_toggleSidebar()
{
    m_collapsed = !m_collapsed;
    m_sidebar->refresh(m_section, m_collapsed);
    _placeSidebar();
    m_sidebarWidth.stop();
    // Starts from the width of this moment rather than a fixed end. A toggle back while the column
    // is at 150 goes on from 150 without a jump.
    m_sidebarWidth.setStartValue(m_sidebarColumn->width());
    m_sidebarWidth.setEndValue(m_collapsed ? collapsedWidth : expandedWidth);
    m_sidebarWidth.start();
}

// Returns true when the key was used up, which makes eventFilter stop it. Repeats of a held key
// are passed over, so holding Control and backslash toggles the sidebar once.
bool DesktopShell::_handleKey(QKeyEvent *event)
{
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat())
        return false;
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    if (event->key() == Qt::Key_Backslash) {
        _toggleSidebar();
        return true;
    }
    for (const Shortcut &shortcut : shortcuts) {
        if (shortcut.key != event->key())
            continue;
        const QString section = QString::fromUtf8(shortcut.section);
        // A section the user may not see still counts as handled: the message is shown and the key
        // does not reach the focused widget.
        if (TeamService::isSectionVisible(section))
            m_onSelect(section);
        else
            _showAccessDenied(section);
        return true;
    }
    return false;
}

bool DesktopShell::eventFilter(QObject *watched, QEvent *event)
{
    // Key presses reach the application's filter before the focused widget and its parents,
    // and go to the window itself when nothing has the focus.
    if (event->type() == QEvent::KeyPress && isVisible()) {
        auto *target = qobject_cast<QWidget *>(watched);
        // Key presses first pass through the window's QWindow, which is no QWidget, so the cast
        // skips that delivery. The window comparison leaves out dialogs and other top-level
        // windows. _handleKey has effects and therefore stands last in the condition.
        if (target && target->window() == window() && _handleKey(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopShell::_showAccessDenied(const QString &section)
{
    if (!isVisible())
        return;
    MessageBar::Options options;
    options.durationMs = 2000;
    options.icon = AppGlyphs::lock;
    // The left margin of 280 is expandedWidth plus 20, and it stays so when the sidebar is
    // collapsed.
    options.margins = QMargins(280, 0, 20, 16);
    MessageBar::show(this, QStringLiteral("You don't have access to \"") + section + QLatin1Char('"'), options);
}
