#pragma once

#include <QString>

// Fixed-decimal text of a double, rounded from its exact binary value to the nearest, a tie
// going away from zero (0.125 -> "0.13"). printf would round ties to even.
class DecimalText {
public:
    // The digits of |value| with `decimals` places, without a sign.
    static QString fixedAbs(double value, int decimals);
    // With a leading "-" for values below zero (also when the rounded digits are all zeros).
    static QString fixed(double value, int decimals);
};
