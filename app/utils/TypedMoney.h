#pragma once

#include <QString>
#include <optional>

// Money as a person types it, held to the paisa where the field is read: a field never sends
// 33.335, which the database would keep and every screen would show as 33.34.
class TypedMoney {
public:
    // `text` as an amount: spaces around it and "," grouping marks dropped, an optional sign,
    // digits with at most one decimal point and an optional exponent ("1e3"). The amount is
    // rounded to the paisa from the digits typed, halves away from zero ("33.335" is 33.34,
    // "-0.005" is -0.01), so the double sent is exactly the one of a two-decimal text. None for
    // anything else, and for amounts of more than `maxDigits` digits of paise.
    static std::optional<double> read(const QString &text);

    // More digits of paise than this (ten lakh crore rupees) cannot be an amount a shop types.
    static constexpr int maxDigits = 15;
};
