#include "TaxSplit.h"

#include <cmath>

namespace {

// Millionths of a rupee, or none when a double cannot hold them exactly.
bool micros(double amount, double &out)
{
    if (!std::isfinite(amount) || std::abs(amount) >= 1.0e9)
        return false;
    out = std::round(amount * 1.0e6);
    return true;
}

} // namespace

double TaxSplit::toPaisa(double amount)
{
    double m = 0;
    if (!micros(amount, m))
        return std::isfinite(amount) ? std::round(amount * 100) / 100 : amount;
    // 10,000 millionths make a paisa; halves go away from zero.
    const double paise = std::trunc((std::abs(m) + 5000) / 10000);
    return std::copysign(paise, amount) / 100;
}

TaxSplit::Pair TaxSplit::cgstSgst(double roundedTotal, double cgstRate, double sgstRate)
{
    const double rates = cgstRate + sgstRate;
    if (!(rates > 0))
        return {0, roundedTotal};
    double m = 0;
    const double share = roundedTotal * cgstRate / rates;
    if (!micros(share, m))
        return {toPaisa(share), roundedTotal - toPaisa(share)};
    // Nearest paisa with a half going down: the odd paisa of an even split stays with SGST.
    const double paise = std::copysign(std::ceil((std::abs(m) - 5000) / 10000), share);
    const double cgst = paise / 100;
    // The rest in whole paise, so no double noise is left in SGST.
    const double sgst = std::round(roundedTotal * 100 - paise) / 100;
    return {cgst, sgst};
}
