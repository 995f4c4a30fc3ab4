/*
 * Paints a checkable button as a track, a thumb and, with focus, a dotted outline. Position and
 * colour are read from the button's state at each paint, so nothing else has to be kept in step.
 */
#include "ToggleSwitch.h"

#include "theme/AppColors.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At the hinted 46 by 26 px the track is 44 by 20, with a radius of 10 that makes its ends
    // half circles.
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    const qreal radius = track.height() / 2;
    QColor trackColour = isChecked() ? AppColors::brand : AppColors::border;
    if (!isEnabled())
        trackColour.setAlpha(120);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColour);
    painter.drawRoundedRect(track, radius, radius);

    const qreal diameter = height() - 4;
    // At 46 by 26 px the thumb is 22 px across, its left edge at 2 when off and at 46 - 22 - 2 =
    // 22 when on.
    const qreal x = isChecked() ? width() - diameter - 2 : 2;
    painter.setBrush(AppColors::onBrand);
    painter.setPen(QPen(AppColors::border, 1));
    painter.drawEllipse(QRectF(x, 2, diameter, diameter));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(AppColors::brand, 1, Qt::DotLine));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 2, radius + 2);
    }
}
