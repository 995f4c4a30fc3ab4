#pragma once

#include <QString>

// The one money text: "Rs. " with Indian digit grouping (12,34,567) and two decimals.
class CurrencyFormat {
public:
    static QString format(double amount);
    static QString groupIndian(const QString &integerDigits);
};
