#include "NavigatorHost.h"

#include <QApplication>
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
