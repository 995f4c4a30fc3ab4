/*
 * Turns a match score into one to three filled dots once, in the constructor, and paints them
 * centred in a fixed-size column.
 */
#include "ConfidenceDots.h"

#include "theme/AppColors.h"

#include <QPainter>

namespace {
// The header's sizeHint() of 6 by 24 follows from these two and dotCount, so change them together.
constexpr double dotSize = 6;
constexpr double dotGap = 3;
} // namespace

ConfidenceDots::ConfidenceDots(double score, QWidget *parent) : QWidget(parent), m_filled(filledFor(score))
{
    setObjectName(QStringLiteral("confidenceDots"));
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Confidence %1 of %2").arg(m_filled).arg(dotCount));
}

int ConfidenceDots::filledFor(double score)
{
    if (score >= 0.86)
        return 3;
    return score >= 0.70 ? 2 : 1;
}

void ConfidenceDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // 3 * 6 + 2 * 3 = 24, so at the fixed height of 24 this is 0.
    const double top = (height() - (dotCount * dotSize + (dotCount - 1) * dotGap)) / 2;
    for (int dot = 0; dot < dotCount; ++dot) {
        painter.setBrush(dot < m_filled ? AppColors::brand : AppColors::border);
        painter.drawEllipse(QRectF((width() - dotSize) / 2, top + dot * (dotSize + dotGap), dotSize, dotSize));
    }
}
