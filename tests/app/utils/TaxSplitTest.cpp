// Tax to the paisa: ties that double arithmetic blurs still round as their decimal value does (as
// the database rounds them), and a CGST/SGST pair always adds up to the rounded tax it divides.
#include "utils/Paise.h"
#include "utils/TaxSplit.h"

#include <gtest/gtest.h>
#include <iomanip>

TEST(TaxSplit, TaxRoundsToThePaisaAsItsDecimalValueDoes)
{
    const struct {
        double amount;
        double paisa;
    } cases[] = {
        {91.52542372881356, 91.53},
        {2.2049999999999996, 2.21},   // 12.25 x 18 %, a tie that double arithmetic put below
        {2.205, 2.21},
        {0.505, 0.51},
        {1.004999, 1.00},             // below the tie by more than noise
        {0.0049, 0},
        {-1.005, -1.01},
        {0, 0},
        {12345678.905, 12345678.91},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TaxSplit::toPaisa(c.amount), c.paisa) << std::setprecision(17) << c.amount;
}

TEST(TaxSplit, CgstTakesItsShareWithAHalfPaisaGoingDownAndSgstTheRest)
{
    const struct {
        double total, cgstRate, sgstRate;
        double cgst, sgst;
    } cases[] = {
        {91.53, 9, 9, 45.76, 45.77},
        {91.52, 9, 9, 45.76, 45.76},
        {0.01, 9, 9, 0, 0.01},
        {5.29, 2.5, 2.5, 2.64, 2.65},
        {1.00, 4, 8, 0.33, 0.67},       // unequal rates: nearest paisa, the rest to SGST
        {1.00, 8, 4, 0.67, 0.33},
        {10, 0, 0, 0, 10},              // no rates to divide by: nothing is lost
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << " at " << c.cgstRate << "/" << c.sgstRate);
        const TaxSplit::Pair pair = TaxSplit::cgstSgst(c.total, c.cgstRate, c.sgstRate);
        EXPECT_EQ(pair.cgst, c.cgst);
        EXPECT_EQ(pair.sgst, c.sgst);
        EXPECT_EQ(*Paise::of(pair.cgst) + *Paise::of(pair.sgst), *Paise::of(c.total));
    }
}
