#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;

// The main window's placement: logical pixels scaled by the monitor's DPI / 96, each value
// truncated toward zero (at 120 DPI, 10,10 1280x720 becomes 12,12 1600x900).
class WindowGeometry {
public:
    static QRect scaled(QPoint origin, QSize size, int dpi);
    // The monitor's DPI as the platform reports it in physical pixels.
    static int dpiOf(const QScreen *screen);
};
