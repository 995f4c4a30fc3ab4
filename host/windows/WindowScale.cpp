#include "WindowScale.h"

ScaledBounds ScaleToDpi(int x, int y, int width, int height, unsigned dpi)
{
    const double factor = dpi / 96.0;
    // A conversion to int truncates toward zero, as the placement wants.
    const auto scale = [factor](int value) { return static_cast<int>(value * factor); };
    return {scale(x), scale(y), scale(width), scale(height)};
}
