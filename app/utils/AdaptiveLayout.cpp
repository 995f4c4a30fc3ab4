/*
 * Measures the window around a widget and tests its width against fixed breakpoints; the widget
 * overloads pass windowWidth() to the number ones.
 */
#include "AdaptiveLayout.h"

#include <QWidget>

double AdaptiveLayout::windowWidth(const QWidget *context)
{
    // A null context counts as width 0: not wide, with a content width of 0.
    return context ? context->window()->width() : 0;
}

bool AdaptiveLayout::isDesktopWide(const QWidget *context)
{
    return isDesktopWide(windowWidth(context));
}

double AdaptiveLayout::contentMaxWidth(const QWidget *context, double wide, double medium)
{
    return contentMaxWidth(windowWidth(context), wide, medium);
}

bool AdaptiveLayout::isDesktopWide(double windowWidth)
{
    return windowWidth >= desktopWideFrom;
}

double AdaptiveLayout::contentMaxWidth(double windowWidth, double wide, double medium)
{
    if (windowWidth >= contentWideFrom)
        return wide;
    if (windowWidth >= contentMediumFrom)
        return medium;
    return windowWidth;
}
