#pragma once

// A window as the running app has it: the screen stack inside a top-level window, with the
// app's theme and input rules applied, driven through the window as a person's mouse drives it
// (a click lands on whatever the window shows at that point, not on a chosen widget).
#include "WidgetTest.h"
#include "theme/AppTheme.h"
#include "widgets/InputPolicy.h"
#include "widgets/NavigatorHost.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>

struct InteractionWindow {
    NavigatorHost host;

    explicit InteractionWindow(QSize size = QSize(1100, 800))
    {
        auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
        AppTheme::lightTheme().applyTo(*application);
        InputPolicy::install(*application);
        host.resize(size);
        host.show();
        QTest::qWaitForWindowExposed(&host);
    }

    QPoint centreOf(const QWidget *widget) const { return widget->mapTo(&host, widget->rect().center()); }

    // A left click at `point` of the window.
    void clickAt(QPoint point)
    {
        QTest::mouseMove(host.windowHandle(), point); // the pointer travels there first
        QTest::mouseClick(host.windowHandle(), Qt::LeftButton, Qt::NoModifier, point);
        settleEvents();
    }
    void click(const QWidget *widget) { clickAt(centreOf(widget)); }

    // One notch of the mouse wheel (downwards for a negative `notches`) over `widget`.
    void wheel(const QWidget *widget, int notches = -1)
    {
        // Delivered as the window system delivers it: to the window, which finds the widget
        // under the pointer, with focus-on-wheel and propagation to the parents.
        const QPointF local = centreOf(widget);
        QWheelEvent event(local, host.mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&event);
        QCoreApplication::sendEvent(host.windowHandle(), &event);
        settleEvents();
    }
};

template <typename T>
T *named(const QWidget *parent, const QString &name)
{
    return parent->findChild<T *>(name);
}
