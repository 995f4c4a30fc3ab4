/*
 * Draws a three-quarter arc that a timer turns, running only while the widget is shown.
 */
#include "CircularProgressIndicator.h"

#include "theme/AppColors.h"

#include <QPainter>

CircularProgressIndicator::CircularProgressIndicator(QWidget *parent, qreal strokeWidth)
    : QWidget(parent), m_strokeWidth(strokeWidth), m_color(AppColors::brand)
{
    setFixedSize(sizeHint());
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Six degrees every 16 ms makes a full turn in 60 steps, about one second.
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void CircularProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_strokeWidth);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    // Half the pen lies outside the arc's path; without the inset the edges would clip it.
    const qreal inset = m_strokeWidth / 2 + 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Angles are in sixteenths of a degree and positive is counter-clockwise, so the minus turns
    // it clockwise.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

void CircularProgressIndicator::showEvent(QShowEvent *)
{
    m_timer.start();
}

void CircularProgressIndicator::hideEvent(QHideEvent *)
{
    m_timer.stop();
}
