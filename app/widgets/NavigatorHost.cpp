#include "NavigatorHost.h"

#include "UnsavedChanges.h"

#include <QApplication>
#include <QCloseEvent>
#include <QStackedLayout>

namespace {
QList<QPointer<NavigatorHost>> &hosts()
{
    static QList<QPointer<NavigatorHost>> list;
    return list;
}
} // namespace

NavigatorHost::NavigatorHost(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NavigatorHost"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    hosts().append(this);
}

NavigatorHost::~NavigatorHost()
{
    hosts().removeAll(this);
    hosts().removeAll(nullptr);
    // Openers still waiting hear that their screens are gone.
    const QList<NavigatorRoute *> routes = m_routes;
    m_routes.clear();
    for (NavigatorRoute *route : routes) {
        emit route->popped(QVariant());
        if (!route->awaited)
            route->deleteLater();
    }
}

NavigatorHost *NavigatorHost::current()
{
    hosts().removeAll(nullptr);
    return hosts().isEmpty() ? nullptr : hosts().constLast().data();
}

NavigatorRoute *NavigatorHost::pushRoute(QWidget *screen)
{
    auto *route = new NavigatorRoute(screen);
    m_routes.append(route);
    m_stack->addWidget(screen);
    m_stack->setCurrentWidget(screen);
    // The keyboard leaves the covered screen, unless the new one already took it on showing.
    if (!screen->isAncestorOf(QApplication::focusWidget()))
        screen->setFocus();
    emit stackChanged();
    return route;
}

void NavigatorHost::popRoute(QWidget *screen, const QVariant &result)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_routes.size(); ++i)
        if (m_routes[i]->screen() == screen)
            index = i;
    if (index < 0)
        return;
    while (m_routes.size() > index) {
        NavigatorRoute *route = m_routes.takeLast();
        _close(route, m_routes.size() == index ? result : QVariant());
    }
    if (QWidget *shown = top())
        m_stack->setCurrentWidget(shown);
    emit stackChanged();
}

void NavigatorHost::replaceAll(QWidget *screen)
{
    const QList<NavigatorRoute *> old = m_routes;
    m_routes.clear();
    auto *route = new NavigatorRoute(screen);
    m_routes.append(route);
    m_stack->addWidget(screen);
    m_stack->setCurrentWidget(screen);
    for (auto it = old.crbegin(); it != old.crend(); ++it)
        _close(*it, QVariant());
    emit stackChanged();
}

void NavigatorHost::_close(NavigatorRoute *route, const QVariant &result)
{
    if (QWidget *screen = route->screen()) {
        m_stack->removeWidget(screen);
        screen->hide();
        screen->deleteLater(); // the screen's own click handler may still be running
    }
    emit route->popped(result);
    if (!route->awaited) // else the awaiting push deletes it once "popped" has reached it
        route->deleteLater();
}

QWidget *NavigatorHost::top() const
{
    return m_routes.isEmpty() ? nullptr : m_routes.constLast()->screen();
}

bool NavigatorHost::contains(const QWidget *screen) const
{
    for (NavigatorRoute *route : m_routes)
        if (route->screen() == screen)
            return true;
    return false;
}

bool NavigatorHost::event(QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
        _watchWindow();
    return QWidget::event(event);
}

// The host lies somewhere inside the window (the host program's, or its own when alone): the
// window's close button reaches only the window, so the host listens there.
void NavigatorHost::_watchWindow()
{
    QWidget *top = window();
    if (top == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = top;
    m_window->installEventFilter(this);
}

bool NavigatorHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && !m_closeConfirmed) {
        for (auto it = m_routes.crbegin(); it != m_routes.crend(); ++it) {
            // The screen itself, or a page inside it (the profile in the workspace's settings).
            if (QWidget *changed = UnsavedChanges::changedWithin((*it)->screen())) {
                event->ignore();
                _confirmClose(changed);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> NavigatorHost::_confirmClose(QWidget *changed)
{
    QPointer<NavigatorHost> self(this);
    const bool discard = co_await UnsavedChanges::confirmDiscard(changed);
    if (!discard || !self || !self->m_window)
        co_return;
    // One answer covers the whole window, whichever other screens hold changes.
    self->m_closeConfirmed = true;
    self->m_window->close();
    if (self)
        self->m_closeConfirmed = false;
}
