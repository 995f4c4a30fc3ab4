/*
 * Computes the window's placement in physical pixels from a monitor's DPI, with 96 as the unscaled
 * base.
 */
#include "WindowGeometry.h"

#include <QScreen>
#include <cmath>

QRect WindowGeometry::scaled(QPoint origin, QSize size, int dpi)
{
    const double factor = dpi / 96.0;
    const auto scale = [factor](int value) { return static_cast<int>(std::trunc(value * factor)); };
    return QRect(scale(origin.x()), scale(origin.y()), scale(size.width()), scale(size.height()));
}

int WindowGeometry::dpiOf(const QScreen *screen)
{
    if (!screen)
        return 96;
    // Logical 96 with a ratio of 1.5 gives 144.
    return qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio());
}
