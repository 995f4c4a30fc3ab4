#pragma once

#include <QString>
#include <optional>

// A number as a person types one: digits, at most one decimal point, and commas between the
// digits before it as grouping marks ("1,250.50", "1,25,000"). No signs, exponents, spaces
// inside or other marks: "1e3" or "12.5.6" is a typo, never a value.
class TypedNumber {
public:
    // Money reads as a Decimal and is rounded to the paisa (TypedMoney).
    enum class Kind { Decimal, Whole, Money };
    enum class State {
        Empty,    // nothing but spaces
        Partial,  // may still become a number ("1,", ".")
        Complete, // a number
        TooLarge, // a number of `limit` or more
        Invalid,  // a typo
    };

    static State check(const QString &text, Kind kind = Kind::Decimal);
    // The value of a complete number; nullopt for anything else.
    static std::optional<double> parse(const QString &text, Kind kind = Kind::Decimal);
    // The same, with `emptyValue` for a field left empty.
    static std::optional<double> parseOr(const QString &text, double emptyValue, Kind kind = Kind::Decimal);
    // What a person reads when `label`'s text is not a number.
    static QString problem(const QString &label, Kind kind = Kind::Decimal);
    // What is wrong with `text` in `label`, in the user's words; empty for a number or nothing.
    static QString refusal(const QString &text, const QString &label, Kind kind = Kind::Decimal);
    // What a person reads when a figure reaches `limit`.
    static QString tooLarge(const QString &label);

    // More digits than this cannot be kept exactly.
    static constexpr int maxDigits = 15;
    // The server takes amounts and quantities below ten lakh crore (1e13); a field refuses them
    // from there up rather than letting the save fail.
    static constexpr double limit = 1e13;
};
