/*
 * Tells a tap from a long press with one single-shot timer: a left press starts it, a release
 * while it still runs is a tap, and its timeout is the long press.
 */
#include "widgets/PressableCard.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QTimer>

PressableCard::PressableCard(QWidget *parent) : QFrame(parent)
{
    setCursor(Qt::PointingHandCursor);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(longPressMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_held = true;
        longPress();
    });
}

void PressableCard::press()
{
    // Runs a copy from the event loop, as longPress() does; with the card as context, nothing runs
    // if it is deleted first.
    if (m_onTap)
        QTimer::singleShot(0, this, [action = m_onTap] { action(); });
}

void PressableCard::longPress()
{
    if (m_onLongPress) {
        // The action may delete the card: run it from the event loop, on a copy.
        QTimer::singleShot(0, this, [action = m_onLongPress] { action(); });
    }
}

void PressableCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_held = false;
        m_timer->start();
    }
    QFrame::mousePressEvent(event);
}

void PressableCard::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPending = m_timer->isActive();
    m_timer->stop();
    if (event->button() == Qt::LeftButton && wasPending && !m_held && rect().contains(event->position().toPoint())
        && m_onTap) {
        press();
    }
    QFrame::mouseReleaseEvent(event);
}

void PressableCard::contextMenuEvent(QContextMenuEvent *event)
{
    // Ends a hold in progress, so the same gesture cannot also fire the timeout or count as a tap
    // on release.
    m_timer->stop();
    longPress();
    event->accept();
}
