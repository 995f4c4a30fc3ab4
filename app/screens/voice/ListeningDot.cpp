/*
 * Paints a filled circle whose radius follows an animation owned elsewhere, asking for a repaint
 * each time its value changes. Without an animation the dot stays still at pulse 0.
 */
#include "ListeningDot.h"

#include "theme/AppColors.h"

#include <QPainter>

ListeningDot::ListeningDot(QVariantAnimation *pulse, QWidget *parent) : QWidget(parent), m_pulse(pulse)
{
    setObjectName(QStringLiteral("listeningDot"));
    setFixedSize(sizeHint());
    if (m_pulse)
        connect(m_pulse, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void ListeningDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::brand);
    // Pulse 0 gives a radius of 4 × 0.85 = 3.4 and pulse 1 gives 4 × 1.25 = 5, which fits the
    // 12-pixel widget.
    const double radius = diameter / 2 * scaleFor(m_pulse ? m_pulse->currentValue().toDouble() : 0.0);
    painter.drawEllipse(QRectF(rect()).center(), radius, radius);
}
