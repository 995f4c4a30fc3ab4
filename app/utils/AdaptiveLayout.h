#pragma once

class QWidget;

// Window-width breakpoints of the wide desktop layout and of content widths.
class AdaptiveLayout {
public:
    static constexpr double desktopWideFrom = 1240;
    static constexpr double contentWideFrom = 1500;
    static constexpr double contentMediumFrom = 1100;

    static bool isDesktopWide(const QWidget *context);
    static double contentMaxWidth(const QWidget *context, double wide, double medium);

    // The same rules for a known window width.
    static bool isDesktopWide(double windowWidth);
    static double contentMaxWidth(double windowWidth, double wide, double medium);

    static double windowWidth(const QWidget *context);
};
