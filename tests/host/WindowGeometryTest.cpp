#include "WindowGeometry.h"

#include <gtest/gtest.h>

namespace {

// 10,10 1280x720 logical pixels, scaled by DPI / 96 and truncated toward zero.
TEST(HostWindowGeometry, ScalesTheMainWindowByTheMonitorsDpi)
{
    const struct {
        int dpi;
        QRect expected;
    } cases[] = {
        {96, QRect(10, 10, 1280, 720)},
        {120, QRect(12, 12, 1600, 900)},
        {144, QRect(15, 15, 1920, 1080)},
        {168, QRect(17, 17, 2240, 1260)},   // 17.5 truncates to 17
        {72, QRect(7, 7, 960, 540)},        // 7.5 truncates to 7
        {100, QRect(10, 10, 1333, 750)},    // 10.41 and 1333.33 truncate
        {192, QRect(20, 20, 2560, 1440)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WindowGeometry::scaled(QPoint(10, 10), QSize(1280, 720), c.dpi), c.expected) << c.dpi << " DPI";
}

TEST(HostWindowGeometry, TruncatesTowardZeroForNegativePositions)
{
    // A monitor left of the primary one has negative coordinates.
    EXPECT_EQ(WindowGeometry::scaled(QPoint(-10, -3), QSize(100, 100), 120), QRect(-12, -3, 125, 125));
}

} // namespace
