/*
 * Paints three progress segments and moves the highlight between them. setActiveIndex changes
 * m_active at once, so markers and labels switch with the next paint, while each bar whose colour
 * must change fades through its own animation. The animations write their in-between colours into
 * m_barColours and ask for a repaint; paintEvent only reads that array and m_active.
 */
#include "VoiceStepIndicator.h"

#include "theme/AppColors.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int barHeight = 4;
constexpr int gap = 8;
constexpr int markerSize = 14;
} // namespace

VoiceStepIndicator::VoiceStepIndicator(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("voiceStepIndicator"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    // The bars start on their settled colours, so nothing fades at first. The lambda captures
    // segment by value because the loop variable is gone when an animation reports a colour.
    for (int segment = 0; segment < segmentCount; ++segment) {
        m_barColours[segment] = barColourFor(segment, m_active);
        QVariantAnimation &fade = m_barFades[segment];
        fade.setDuration(colourChangeMs);
        connect(&fade, &QVariantAnimation::valueChanged, this, [this, segment](const QVariant &value) {
            m_barColours[segment] = value.value<QColor>();
            update();
        });
    }
    setAccessibleName(labelAt(m_active));
}

void VoiceStepIndicator::setActiveIndex(int index)
{
    // Clamped before the comparison: 7 counts as 2 and -1 as 0, so such a value also returns early
    // when that segment is already active.
    index = qBound(0, index, segmentCount - 1);
    if (index == m_active)
        return;
    m_active = index;
    for (int segment = 0; segment < segmentCount; ++segment) {
        const QColor target = barColourFor(segment, m_active);
        QVariantAnimation &fade = m_barFades[segment];
        // Stopped first, so that a fade still heading for its former target cannot overwrite the
        // colour chosen below. Going from 0 to 2 fades segments 1 and 2 and leaves 0 alone.
        fade.stop();
        if (m_barColours[segment] == target)
            continue;
        // Hidden, there is nothing to watch: the colour is set at once.
        if (!isVisible()) {
            m_barColours[segment] = target;
            continue;
        }
        // Starts from the colour shown now, perhaps midway through an earlier fade, so that a
        // quick second change causes no jump.
        fade.setStartValue(m_barColours[segment]);
        fade.setEndValue(target);
        fade.start();
    }
    setAccessibleName(labelAt(m_active));
    update();
}

QString VoiceStepIndicator::labelAt(int segment)
{
    switch (segment) {
    case 0: return QStringLiteral("Customer");
    case 1: return QStringLiteral("Item");
    case 2: return QStringLiteral("Quantity");
    }
    return {};
}

VoiceStepIndicator::Marker VoiceStepIndicator::markerFor(int segment, int activeIndex)
{
    if (segment < activeIndex)
        return Marker::Done;
    return segment == activeIndex ? Marker::Active : Marker::Later;
}

QColor VoiceStepIndicator::barColourFor(int segment, int activeIndex)
{
    return segment <= activeIndex ? AppColors::brand : AppColors::border;
}

void VoiceStepIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At a width of 300 the two gaps take 16, each segment gets 284 / 3, about 94.7, and the
    // segments start at 0, 102.7 and 205.3.
    const qreal segmentWidth = (width() - gap * (segmentCount - 1)) / qreal(segmentCount);
    QFont font = this->font();
    font.setPixelSize(12);
    for (int segment = 0; segment < segmentCount; ++segment) {
        const qreal x = segment * (segmentWidth + gap);
        // Each round ends with the label's pen set, which would otherwise outline the next bar and
        // marker.
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_barColours[segment]);
        painter.drawRoundedRect(QRectF(x, 0, segmentWidth, barHeight), barHeight / 2.0, barHeight / 2.0);

        const Marker marker = markerFor(segment, m_active);
        // The marker spans 14 to 28 from the top and the label box 11 to 31, which fits the fixed
        // height of 34.
        const QRectF markerBox(x, barHeight + 10, markerSize, markerSize);
        switch (marker) {
        case Marker::Done: {
            painter.setBrush(AppColors::brand);
            painter.drawEllipse(markerBox);
            QPainterPath tick;
            tick.moveTo(markerBox.left() + 3.8, markerBox.center().y() + 0.2);
            tick.lineTo(markerBox.left() + 6.2, markerBox.center().y() + 2.6);
            tick.lineTo(markerBox.right() - 3.4, markerBox.center().y() - 2.4);
            painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(tick);
            break;
        }
        case Marker::Active:
            painter.setBrush(AppColors::brand);
            painter.drawEllipse(markerBox.center(), 4.5, 4.5);
            break;
        case Marker::Later:
            painter.setBrush(AppColors::border);
            painter.drawEllipse(markerBox.center(), 3.5, 3.5);
            break;
        }

        font.setWeight(marker == Marker::Active ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(marker == Marker::Later ? AppColors::mutedText : AppColors::darkText);
        const QRectF labelBox(markerBox.right() + 6, markerBox.top() - 3, segmentWidth - markerSize - 6, markerSize + 6);
        painter.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(labelAt(segment), Qt::ElideRight, int(labelBox.width())));
    }
}
