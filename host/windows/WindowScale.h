#pragma once

// Logical pixels to physical ones: each value times DPI / 96, truncated toward zero (at 120 DPI,
// 10,10 1280x720 becomes 12,12 1600x900). No Windows headers, so Linux tests it too.
struct ScaledBounds {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ScaledBounds &) const = default;
};

ScaledBounds ScaleToDpi(int x, int y, int width, int height, unsigned dpi);
