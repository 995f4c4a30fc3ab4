/*
 * Runs the stored callback when the left button is released inside the frame; dragging off before
 * the release cancels the tap.
 */
#include "widgets/TapFrame.h"

#include <QMouseEvent>

TapFrame::TapFrame(std::function<void()> onTap, QWidget *parent) : QFrame(parent), m_onTap(std::move(onTap))
{
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
}

void TapFrame::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}
