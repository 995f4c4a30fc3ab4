#pragma once

#include <QCoroTask>
#include <QVariant>

class QWidget;
class NavigatorHost;

// The screen stack. A screen is pushed on top and its opener awaits the result the screen pops
// with (`co_await Navigator::push(screen)`); an empty QVariant means it closed without one, or
// was removed with the whole stack. Flows that change who the user is replace the whole stack.
//
// The stack lives in the NavigatorHost created last that is still alive (the root view's, or a
// test's own).
class Navigator {
public:
    static NavigatorHost *host();

    // Shows `screen` on top and resolves when it leaves the stack. The push happens at once,
    // also when the task is not awaited.
    static QCoro::Task<QVariant> push(QWidget *screen);
    // Removes `screen` (and whatever lies above it) and hands `result` to its opener. A screen
    // that is no longer on the stack is left alone.
    static void pop(QWidget *screen, QVariant result = {});
    // Pops the topmost screen, unless it is the only one.
    static void popTop(QVariant result = {});
    // `screen` becomes the only screen; every other one is closed and its opener gets no result.
    static void replaceStack(QWidget *screen);

    static QWidget *top();
    static int depth();
    // True while `widget` lies inside a screen that is still on the stack: what handlers check
    // after an await before they touch their screen.
    static bool isMounted(const QWidget *widget);
};
