#pragma once

#include <QString>
#include <optional>

// Reads the quantity in what was said: digits ("2.5 kg", "1/2", "2 1/2 dozen") or English and
// Hindi number words ("two and a half", "do hazaar", "three point five", "half dozen").
// "dozen" and "hundred" multiply the number before them, "thousand" closes a group, a one to
// nine followed by a tens word is hundreds ("one fifty" is 150, "two twenty five" 225), and a
// fraction is read whole, never cut to its numerator.
namespace SpokenQuantity {

// None when nothing was said as a number, when number words come to zero, or for a fraction
// over zero. Digits are taken as they stand, so "0" reads as 0 (the caller refuses it).
std::optional<double> read(const QString &phrase);

// True when the phrase is only a quantity: numbers, unit words and the words that join a
// fraction ("and a half", "point"), with at least one number above zero.
bool isQuantityOnly(const QString &phrase);

}
