/*
 * Pins the widths at which the layout changes: 1240 is the first wide desktop width, and content
 * is capped at the larger limit from 1500 and at the smaller one from 1100 to 1499.
 */
#include "utils/AdaptiveLayout.h"

#include <QWidget>
#include <gtest/gtest.h>

TEST(AdaptiveLayout, Breakpoints)
{
    EXPECT_FALSE(AdaptiveLayout::isDesktopWide(1239.9));
    EXPECT_TRUE(AdaptiveLayout::isDesktopWide(1240));
    const struct {
        double width, expected;
    } cases[] = {{1600, 1280}, {1500, 1280}, {1499, 1040}, {1100, 1040}, {1099, 1099}, {400, 400}};
    for (const auto &c : cases)
        EXPECT_EQ(AdaptiveLayout::contentMaxWidth(c.width, 1280, 1040), c.expected) << c.width;
}

TEST(AdaptiveLayout, ReadsTheWindowOfTheGivenWidget)
{
    QWidget window;
    window.resize(1300, 700);
    auto *child = new QWidget(&window);
    child->resize(100, 100);
    // The child itself is 100 wide, so only the 1300 of its window can make this true.
    EXPECT_TRUE(AdaptiveLayout::isDesktopWide(child));
    EXPECT_EQ(AdaptiveLayout::contentMaxWidth(child, 1280, 1040), 1040);
}
