/*
 * Places, shows and releases a window around two hooks, one run after the native window exists and
 * one before it is given up. m_created marks that span and makes a repeated destroyNativeWindow do
 * nothing, which matters because closing, re-creating and destruction all call it.
 */
#include "HostWindow.h"

#include "WindowGeometry.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

HostWindow::HostWindow() = default;

HostWindow::~HostWindow()
{
    destroyNativeWindow();
}

bool HostWindow::createNativeWindow(const QString &title, QPoint origin, QSize size)
{
    destroyNativeWindow();
    QScreen *screen = QGuiApplication::screenAt(origin);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // At 192 DPI with a ratio of 2, 10,10 1280x720 scales to 20,20 2560x1440 here and is divided
    // back to 10,10 1280x720. At 120 DPI with a ratio of 1 it stays 12,12 1600x900.
    const QRect physical = WindowGeometry::scaled(origin, size, WindowGeometry::dpiOf(screen));
    // Qt places widgets in device-independent pixels: divide by the ratio it applies itself.
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    setWindowTitle(title);
    setGeometry(QRect(qRound(physical.x() / ratio), qRound(physical.y() / ratio),
                      qRound(physical.width() / ratio), qRound(physical.height() / ratio)));
    winId(); // the native window, still hidden
    // Set before the hook, so a window whose hook fails is still released later.
    m_created = true;
    return onNativeWindowCreated();
}

void HostWindow::destroyNativeWindow()
{
    if (!m_created)
        return;
    onNativeWindowDestroying();
    m_created = false;
    hide();
}

void HostWindow::embedChild(QWidget *child)
{
    m_child = child;
    // setParent hides the widget, so show must follow it.
    child->setParent(this);
    child->setGeometry(rect());
    child->show();
    child->setFocus();
}

void HostWindow::showWindow()
{
    showNormal();
}

void HostWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
}

bool HostWindow::event(QEvent *event)
{
    if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) && m_child)
        m_child->setFocus();
    return QWidget::event(event);
}

// Closing releases what the window runs, and with quit-when-closed ends the event loop.
void HostWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    destroyNativeWindow();
    if (m_quitWhenClosed)
        QCoreApplication::exit(0);
}
