/*
 * Draws one bar per day from a fixed list of points, with plain QPainter calls and no child
 * widgets. The constructor sets the minimum size from the number of points, which makes a
 * surrounding scroll area scroll once the bars need more room. Painting then takes its scale, bar
 * heights, amounts and labels from the static helpers, which depend on nothing but their
 * arguments.
 */
#include "SalesBarChart.h"

#include "theme/AppColors.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kLabelHeight = 20;
constexpr int kAmountHeight = 16;
} // namespace

SalesBarChart::SalesBarChart(QList<DailySalesPoint> points, QWidget *parent) : QWidget(parent), m_points(std::move(points))
{
    setObjectName(QStringLiteral("salesBarChart"));
    setMinimumWidth(chartWidth(int(m_points.size())));
    // 130 for the tallest bar, 20 for the day label, 16 for the amount and 8 to spare make 174.
    setMinimumHeight(tallest + kLabelHeight + kAmountHeight + 8);
}

int SalesBarChart::chartWidth(int count)
{
    // There is one gap fewer than bars: 30 bars need 30 * 34 + 29 * 10 = 1310, and 7 need 298,
    // which is raised to 320. The inner max keeps an empty list from counting a gap of -1.
    const int bars = count * barWidth + std::max(0, count - 1) * gap;
    return std::max(320, bars);
}

double SalesBarChart::scale(const QList<DailySalesPoint> &points)
{
    double largest = 0;
    for (const DailySalesPoint &point : points)
        largest = std::max(largest, point.amount);
    // barHeight() divides by this, so it must never be 0.
    return largest > 0 ? largest : 1;
}

double SalesBarChart::barHeight(double amount, double scale)
{
    if (amount <= 0)
        return 10;
    // With 10000 as the largest day, 500 would come to 6.5 and is raised to 18, so a small sale
    // still stands out from the 10 of an empty day.
    return std::max(18.0, tallest * amount / scale);
}

bool SalesBarChart::showsLabel(int index, int count)
{
    if (count <= 7)
        return true;
    if (count <= 14)
        return index % 2 == 0;
    // With 20 bars the labels fall on 0, 3, 6 and so on to 18, and on 19 as the last.
    const bool last = index == count - 1;
    if (count <= 31)
        return index % 3 == 0 || last;
    return index % 5 == 0 || last;
}

QString SalesBarChart::compactAmount(double amount)
{
    // Tested from the largest unit down, so 250000 stops at "2.5L" and never reaches the
    // thousands.
    if (amount >= 10000000)
        return QString::number(amount / 10000000, 'f', 1) + QStringLiteral("Cr");
    if (amount >= 100000)
        return QString::number(amount / 100000, 'f', 1) + QStringLiteral("L");
    if (amount >= 1000)
        return QString::number(amount / 1000, 'f', 1) + QStringLiteral("k");
    return QString::number(std::round(amount), 'f', 0);
}

QSize SalesBarChart::sizeHint() const
{
    return {chartWidth(int(m_points.size())), minimumHeight()};
}

void SalesBarChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double top = scale(m_points);
    const int count = int(m_points.size());
    // Taken before the loop, where a local named height hides the widget's height().
    const int baseline = height() - kLabelHeight;
    QFont small = font();
    small.setPixelSize(10);
    painter.setFont(small);
    const QFontMetrics metrics(small);

    for (int i = 0; i < count; ++i) {
        const DailySalesPoint &point = m_points.at(i);
        const int x = i * (barWidth + gap);
        const double height = barHeight(point.amount, top);
        const QRectF bar(x, baseline - height, barWidth, height);
        QPainterPath shape;
        shape.addRoundedRect(bar, 6, 6);
        painter.fillPath(shape, point.amount > 0 ? AppColors::brand : AppColors::border);

        if (point.amount > 0) {
            painter.setPen(AppColors::darkText);
            // The text may spread over half a gap on either side of its bar: 34 + 10 - 2 = 42
            // pixels before it is shortened.
            const QString amount = metrics.elidedText(compactAmount(point.amount), Qt::ElideRight, barWidth + gap - 2);
            painter.drawText(QRectF(x - gap / 2.0, bar.top() - kAmountHeight, barWidth + gap, kAmountHeight),
                             Qt::AlignHCenter | Qt::AlignBottom, amount);
        }
        if (showsLabel(i, count)) {
            painter.setPen(AppColors::mutedText);
            painter.drawText(QRectF(x - gap / 2.0, baseline + 2, barWidth + gap, kLabelHeight - 2),
                             Qt::AlignHCenter | Qt::AlignTop, point.label);
        }
    }
}
