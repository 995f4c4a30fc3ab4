#pragma once

#include "SalesReportData.h"

#include <QList>
#include <QWidget>

// The daily sales as bars on a common baseline: each bar's height follows its share of the
// largest day, its amount stands above it in short form and its label below where there is
// room for one. As wide as its bars (at least 320), to sit in a horizontally scrolling area.
class SalesBarChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int barWidth = 34;
    static constexpr int gap = 10;
    static constexpr int tallest = 130;

    explicit SalesBarChart(QList<DailySalesPoint> points, QWidget *parent = nullptr);

    const QList<DailySalesPoint> &points() const { return m_points; }

    // The width of `count` bars with their gaps, at least 320.
    static int chartWidth(int count);
    // The largest amount, or 1 when no day sold anything.
    static double scale(const QList<DailySalesPoint> &points);
    // 130 for the largest day, at least 18 for any sale, 10 for a day without sales.
    static double barHeight(double amount, double scale);
    // Whether bar `index` of `count` carries its label: all up to 7, every other up to 14, every
    // third up to 31, else every fifth; the last always from 15 on.
    static bool showsLabel(int index, int count);
    // 1.2Cr, 1.5L, 2.5k, or the amount rounded.
    static QString compactAmount(double amount);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<DailySalesPoint> m_points;
};
