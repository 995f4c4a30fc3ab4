#pragma once

#include <QString>

// The shared number texts of quantities and tax rates.
class NumberText {
public:
    // Whole numbers without decimals, else up to three decimals with trailing zeros cut.
    static QString quantity(double value);
    // The fewest decimals (up to three) that show the rate, each test made on the double product:
    // 18 -> "18", 2.5 -> "2.5", 0.25 -> "0.25", 1.15 -> "1.150".
    static QString taxRate(double value);
    // A list's count of matches: "1200", or "more than 1000" where a broad search stopped counting.
    static QString matchCount(qint64 total, bool moreThan);
};
