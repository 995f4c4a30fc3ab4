#include "Navigator.h"

#include "NavigatorHost.h"

#include <QCoroSignal>
#include <QPointer>
#include <QWidget>

NavigatorHost *Navigator::host()
{
    return NavigatorHost::current();
}

QCoro::Task<QVariant> Navigator::push(QWidget *screen)
{
    NavigatorHost *stack = host();
    if (!stack) {
        delete screen;
        co_return QVariant();
    }
    QPointer<NavigatorRoute> route = stack->pushRoute(screen);
    route->awaited = true;
    const QVariant result = co_await qCoro(route.data(), &NavigatorRoute::popped);
    // The route goes only now: its "popped" reaches this wait as a queued call to the route, which
    // deleting the route earlier (a deferred delete run first) would drop, leaving the opener
    // waiting for ever.
    if (route)
        route->deleteLater();
    co_return result;
}

void Navigator::pop(QWidget *screen, QVariant result)
{
    if (NavigatorHost *stack = host())
        stack->popRoute(screen, result);
}

void Navigator::popTop(QVariant result)
{
    NavigatorHost *stack = host();
    if (stack && stack->depth() > 1)
        stack->popRoute(stack->top(), result);
}

void Navigator::replaceStack(QWidget *screen)
{
    if (NavigatorHost *stack = host())
        stack->replaceAll(screen);
    else
        delete screen;
}

QWidget *Navigator::top()
{
    NavigatorHost *stack = host();
    return stack ? stack->top() : nullptr;
}

int Navigator::depth()
{
    NavigatorHost *stack = host();
    return stack ? stack->depth() : 0;
}

bool Navigator::isMounted(const QWidget *widget)
{
    NavigatorHost *stack = host();
    if (!stack)
        return false;
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (stack->contains(w))
            return true;
    return false;
}
