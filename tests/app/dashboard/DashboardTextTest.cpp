// The dashboard's texts: money as the whole application writes it, India dates of stored instants, and the
// payment status chips of recent bills.
#include "screens/dashboard/DashboardText.h"
#include "theme/AppColors.h"

#include <gtest/gtest.h>

TEST(DashboardText, MoneyIsTheApplicationsMoneyText)
{
    // Digits are grouped the Indian way, the last three and then in pairs, so 1234567.5 reads
    // 12,34,567.50. Rounding is to two places and may carry, 999.999 to 1,000.00, and the half in
    // 0.125 goes up to 0.13. Negative zero shows no minus.
    const struct {
        double amount;
        const char *text;
    } cases[] = {
        {-1234.5, "-Rs. 1,234.50"},  {0, "Rs. 0.00"},           {-0.0, "Rs. 0.00"},
        {1234567.5, "Rs. 12,34,567.50"}, {-500, "-Rs. 500.00"}, {999.999, "Rs. 1,000.00"},
        {0.125, "Rs. 0.13"},         {123456789012.0, "Rs. 1,23,45,67,89,012.00"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DashboardText::money(c.amount), QString::fromUtf8(c.text)) << c.amount;
        EXPECT_EQ(DashboardText::secureMoney(c.amount, false), "••••");
    }
    EXPECT_EQ(DashboardText::secureCount(42, true), "42");
    // Zero is masked like any other count, so the bullets don't give away that there is nothing.
    EXPECT_EQ(DashboardText::secureCount(0, false), "••••");
}

TEST(DashboardText, DatesAreTheIndiaDayOfTheStoredInstant)
{
    // India is 5:30 ahead of UTC, so its day starts at 18:30 UTC: 18:29:59 is still 23:59:59 on
    // the 4th, and one second later it is the 5th. Text that is no time comes back unchanged.
    const struct {
        const char *stored;
        const char *shown;
    } cases[] = {
        {"2026-01-04T20:00:00Z", "05/01/2026"},        // past India midnight already
        {"2026-01-04T18:29:59Z", "04/01/2026"},
        {"2026-01-04 18:30:00+00", "05/01/2026"},      // as the database writes it
        {"", ""},
        {"not a time", "not a time"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DashboardText::date(c.stored), c.shown) << c.stored;
}

TEST(DashboardText, StatusChipsAndWalkInCustomer)
{
    // A status outside the three known ones keeps its own text as the label and gets the grey.
    // That is why "Paid" with a capital looks right but isn't green.
    const struct {
        const char *stored;
        const char *label;
        QColor colour;
    } cases[] = {
        {"paid", "Paid", QColor(0x2E, 0x7D, 0x32)},
        {"partial", "Partial", QColor(0xB2, 0x6A, 0x00)},
        {"unpaid", "Unpaid", AppColors::error},
        {"refunded", "refunded", QColor(0x75, 0x75, 0x75)},
        {"", "", QColor(0x75, 0x75, 0x75)},
        {"Paid", "Paid", QColor(0x75, 0x75, 0x75)}, // stored texts are matched exactly
    };
    for (const auto &c : cases) {
        const DashboardText::StatusLook look = DashboardText::paymentStatus(c.stored);
        EXPECT_EQ(look.label, c.label) << c.stored;
        EXPECT_EQ(look.foreground, c.colour) << c.stored;
    }
    EXPECT_EQ(DashboardText::customer("   "), "Walk-in Customer");
    EXPECT_EQ(DashboardText::customer(""), "Walk-in Customer");
    // Only a blank name is replaced; any other is kept as stored, spaces included.
    EXPECT_EQ(DashboardText::customer(" Asha "), " Asha ");
}
