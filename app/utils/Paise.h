#pragma once

#include <QtGlobal>
#include <optional>

// Money compared as the screens show it: in whole paise. Three times 10.10 is
// 30.299999999999997 in double precision and shows as 30.30; compared in paise it equals the
// 30.30 a user types.
class Paise {
public:
    // The amount in paise, rounded like the money text (halves away from zero); none for an
    // amount that is not finite or beyond what a qint64 of paise holds.
    static std::optional<qint64> of(double amount);
    // a > b in paise; false when either is not a finite amount.
    static bool exceeds(double a, double b);
};
