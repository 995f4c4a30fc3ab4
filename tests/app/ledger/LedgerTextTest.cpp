// The ledger screens' tables: entry labels and badges, kinds of account and their actions, the
// period windows in India time, and how typed amounts are read.
#include "screens/ledger/AccountLedgerDetailScreen.h"
#include "screens/ledger/LedgerText.h"
#include "screens/ledger/UdharDetailScreen.h"

#include <gtest/gtest.h>

namespace {

// These tests call the text and lookup helpers directly, with no window or backend, and go through
// tables of inputs and expected results. Labels and badges are worked out from a ledger entry's
// source and reference, periods from a clock value passed in by the test, and account actions from
// the account type. Because the clock is an argument, the expected dates are fixed and do not
// depend on the day the tests run. The two helpers here only build inputs: an entry with just its
// source, reference and label set, and a UTC time from text.
AccountLedgerEntry entryOf(const QString &source, const QString &reference = {}, const QString &label = {})
{
    AccountLedgerEntry entry;
    entry.entrySource = source;
    entry.referenceType = reference;
    entry.sourceLabel = label;
    return entry;
}

QDateTime utc(const char *text)
{
    // The trailing Z in the texts passed in is what makes the result UTC. Without it, Qt would
    // read the text as local time and the comparisons would depend on the machine's time zone.
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace

TEST(LedgerText, EntriesAreLabelledByReferenceFirstThenBySource)
{
    // The first rows give a source and a reference that disagree, to show that the reference
    // decides: a purchase_bill with opening_tax_credit is an opening entry, not a purchase. Of the
    // source labels given, only the expense's appears in the text. Transfers and the capitalised
    // "Manual" match no rule and get the general wording.
    const struct {
        const char *source, *reference, *sourceLabel;
        QString label, badge;
        QColor color;
    } cases[] = {
        {"purchase_bill", "opening_tax_credit", "", "Opening Input Tax Credit", "Opening ITC", QColor(0xE6, 0x51, 0x00)},
        {"adjustment", "opening_output_tax", "", "Opening Output Tax Liability", "Opening Output Tax", QColor(0x54, 0x6E, 0x7A)},
        {"manual", "manual_entry", "", "Manual Entry", "Manual", QColor(0x75, 0x75, 0x75)},
        {"adjustment", "opening_balance", "", "Opening Balance", "Opening", QColor(0x54, 0x6E, 0x7A)},
        {"purchase", "", "", "Purchase Entry", "Purchase", QColor(0xE6, 0x51, 0x00)},
        {"purchase_bill", "purchase_bill", "PB-0001", "Purchase Entry", "Purchase", QColor(0xE6, 0x51, 0x00)},
        {"sale", "", "", "Sale Entry", "Sale", QColor(0x19, 0x76, 0xD2)},
        {"sales_invoice", "invoice", "INV-0001", "Sale Entry", "Sale", QColor(0x19, 0x76, 0xD2)},
        {"payment", "", "", "Payment Entry", "Payment", QColor(0x7B, 0x1F, 0xA2)},
        {"invoice_payment", "invoice_payment", "", "Payment Entry", "Payment", QColor(0x7B, 0x1F, 0xA2)},
        {"purchase_bill_payment", "", "", "Payment Entry", "Payment", QColor(0x7B, 0x1F, 0xA2)},
        {"reversal", "", "", "Reversal Entry", "Reversal", QColor(0xD3, 0x2F, 0x2F)},
        {"expense", "expense", "Rent", "Expense — Rent", "Expense", QColor(0xF4, 0x51, 0x1E)},
        {"transfer", "transfer", "To Bank Balance", "Ledger Entry", "Entry", QColor(0x75, 0x75, 0x75)},
        {"Manual", "", "", "Ledger Entry", "Entry", QColor(0x75, 0x75, 0x75)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " / " + c.reference);
        const AccountLedgerEntry entry = entryOf(c.source, c.reference, c.sourceLabel);
        EXPECT_EQ(LedgerText::entryTypeLabel(entry), c.label);
        EXPECT_EQ(LedgerText::badge(entry), c.badge);
        // The colour is looked up from the source alone. The opening tax credit therefore keeps
        // the orange of a purchase although its label and badge say opening.
        EXPECT_EQ(LedgerText::badgeColor(entry.entrySource), c.color);
    }
}

TEST(LedgerText, AmountsTimesAndTypedNumbers)
{
    AccountLedgerEntry entry;
    entry.amount = 500;
    // Only the exact text "in" gives a plus sign. An empty direction or "IN" counts as money going
    // out.
    for (const auto &[direction, text] : {std::pair("in", "+ Rs. 500.00"), std::pair("out", "- Rs. 500.00"),
                                          std::pair("", "- Rs. 500.00"), std::pair("IN", "- Rs. 500.00")}) {
        entry.direction = direction;
        EXPECT_EQ(LedgerText::signedAmount(entry), text) << direction;
    }
    entry.amount = 1234567.5;
    entry.direction = "in";
    // Digits are grouped the Indian way: the last three together, then in pairs, so 1234567.5
    // becomes 12,34,567.50.
    EXPECT_EQ(LedgerText::signedAmount(entry), "+ Rs. 12,34,567.50");

    // India is 5 hours 30 minutes ahead of UTC, so 08:37 becomes 14:07, and 18:30 in the next
    // check is already midnight of the following day. Text that is not a time is shown unchanged.
    EXPECT_EQ(LedgerText::dateTime("2025-03-05T08:37:00Z"), "05/03/2025  14:07");
    EXPECT_EQ(LedgerText::dateTime("2025-03-04T18:30:00.123456+00:00"), "05/03/2025  00:00");
    EXPECT_EQ(LedgerText::dateTime("yesterday"), "yesterday");
    EXPECT_EQ(LedgerText::dateTime(""), "");

    // Commas may stand in Indian positions, as in 1,25,000.75. A sign, an exponent, "nan" and
    // "inf" are refused, although a general number parser may accept them. Zero is a valid reading
    // here, and it is left to the caller to refuse it.
    const struct {
        const char *typed;
        std::optional<double> read;
    } typed[] = {{"1,500", 1500}, {"  250.5 ", 250.5}, {"1,25,000.75", 125000.75}, {"-5", std::nullopt}, {"1e3", std::nullopt}, {"0", 0},
                 {"abc", std::nullopt}, {"", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}};
    for (const auto &t : typed)
        EXPECT_EQ(LedgerText::typedAmount(t.typed), t.read) << t.typed;
    // Whole amounts are written without decimals and others with exactly two. This also hides
    // floating-point residue: 0.1 + 0.2 is slightly more than 0.3 but is written as 0.30.
    EXPECT_EQ(LedgerText::editableAmount(1500), "1500");
    EXPECT_EQ(LedgerText::editableAmount(1500.5), "1500.50");
    EXPECT_EQ(LedgerText::editableAmount(-20), "-20");
    EXPECT_EQ(LedgerText::editableAmount(0.1 + 0.2), "0.30");
    EXPECT_EQ(LedgerText::editableAmount(0), "0");
}

TEST(LedgerText, PeriodsRollWithTheClockAndCustomRangesTakeWholeIndiaDays)
{
    // Rolling periods count back from this moment and keep its time of day, so three days back is
    // 2 March at 10:00, not midnight.
    const QDateTime now = utc("2025-03-05T10:00:00Z");
    const struct {
        LedgerText::Period period;
        QString label;
        const char *start;
    } rolling[] = {
        {LedgerText::Period::Last24Hours, "Last 24 Hours", "2025-03-04T10:00:00Z"},
        {LedgerText::Period::Last3Days, "3 Days", "2025-03-02T10:00:00Z"},
        {LedgerText::Period::Last7Days, "7 Days", "2025-02-26T10:00:00Z"},
        {LedgerText::Period::Last21Days, "21 Days", "2025-02-12T10:00:00Z"},
        {LedgerText::Period::Last30Days, "30 Days", "2025-02-03T10:00:00Z"},
        {LedgerText::Period::Last90Days, "90 Days", "2024-12-05T10:00:00Z"},
    };
    for (const auto &r : rolling) {
        SCOPED_TRACE(r.label.toStdString());
        EXPECT_EQ(LedgerText::periodLabel(r.period), r.label);
        const auto window = LedgerText::window(r.period, std::nullopt, now);
        ASSERT_TRUE(window);
        // A rolling window ends at now through its second field and leaves the third empty. A
        // custom range does the reverse, with an exclusive end in the third field, so callers must
        // pass both on.
        EXPECT_EQ(*window, (TimeWindow{utc(r.start), now, std::nullopt}));
    }
    EXPECT_EQ(LedgerText::periodLabel(LedgerText::Period::Custom), "Custom Range");
    EXPECT_EQ(LedgerText::periods().size(), 7);

    // An India day starts at 18:30 UTC on the day before. The range from 27 February to 2 March
    // therefore starts on 26 February at 18:30 and ends just before 2 March at 18:30, which takes
    // in the whole last day.
    const struct {
        const char *name;
        std::optional<DateRange> range;
        const char *start, *endBefore;
    } custom[] = {
        {"one day", DateRange{QDate(2025, 3, 5), QDate(2025, 3, 5)}, "2025-03-04T18:30:00Z", "2025-03-05T18:30:00Z"},
        {"across a month end", DateRange{QDate(2025, 2, 27), QDate(2025, 3, 2)}, "2025-02-26T18:30:00Z",
         "2025-03-02T18:30:00Z"},
        {"across a year end", DateRange{QDate(2024, 12, 31), QDate(2025, 1, 1)}, "2024-12-30T18:30:00Z",
         "2025-01-01T18:30:00Z"},
    };
    for (const auto &c : custom) {
        SCOPED_TRACE(c.name);
        const auto window = LedgerText::window(LedgerText::Period::Custom, c.range, now);
        ASSERT_TRUE(window);
        EXPECT_EQ(*window, (TimeWindow{utc(c.start), std::nullopt, utc(c.endBefore)}));
    }
    // A custom period with no dates chosen has no window at all, so callers must check the result
    // before using it.
    EXPECT_FALSE(LedgerText::window(LedgerText::Period::Custom, std::nullopt, now));

    // The pickable days: a year back from India's today, which may already be tomorrow in UTC.
    const struct {
        const char *now;
        QDate first, last;
    } pickable[] = {
        {"2025-03-05T10:00:00Z", QDate(2024, 3, 5), QDate(2025, 3, 5)},
        {"2025-03-05T19:00:00Z", QDate(2024, 3, 6), QDate(2025, 3, 6)},
        {"2028-02-29T06:00:00Z", QDate(2027, 3, 1), QDate(2028, 2, 29)},
    };
    // At 19:00 UTC it is 00:30 on 6 March in India, so both ends move on by a day. A year back
    // from 29 February 2028 is a date that does not exist, and it becomes 1 March 2027, not 28
    // February.
    for (const auto &p : pickable) {
        SCOPED_TRACE(p.now);
        EXPECT_EQ(LedgerText::pickableDays(utc(p.now)), (DateRange{p.first, p.last}));
    }
}

TEST(LedgerText, KindsOfAccountDecideTheActionsAndTheOpeningBalance)
{
    using S = AccountLedgerDetailScreen;
    // Cash and bank offer a transfer to each other and an expense, receivable offers lending and
    // liability borrowing. The CGST, SGST and IGST accounts listed offer no opening balance, while
    // the two VAT accounts do.
    const struct {
        const char *type;
        QStringList actions;
        bool opening;
    } cases[] = {
        {"cash", {"Add", "Reduce", "Transfer to Bank", "Expense"}, true},
        {"bank", {"Add", "Reduce", "Transfer to Cash", "Expense"}, true},
        {"receivable", {"Add", "Reduce", "Lend Money"}, true},
        {"liability", {"Add", "Reduce", "Borrow Money"}, true},
        {"input_cgst_credit", {"Add", "Reduce"}, false},
        {"input_igst_credit", {"Add", "Reduce"}, false},
        {"output_sgst_payable", {"Add", "Reduce"}, false},
        {"input_vat_credit", {"Add", "Reduce"}, true},
        {"output_vat_payable", {"Add", "Reduce"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(S::actionLabels(c.type), c.actions);
        EXPECT_EQ(S::offersOpeningBalance(c.type), c.opening);
    }

    // The wording depends on the type as well as the account: "via Cash" for a loan given, "from
    // Bank" for a repayment. The last row shows the fallbacks, where an unknown type reads as a
    // payment received and an unknown account as cash.
    const struct {
        const char *type;
        const char *account;
        QString label;
    } movements[] = {
        {"given", "cash", "Loan Given (via Cash)"},   {"taken", "bank", "Loan Taken (in Bank)"},
        {"repaid", "bank", "Repaid (from Bank)"},     {"received", "cash", "Payment Received (in Cash)"},
        {"refund", "upi", "Payment Received (in Cash)"},
    };
    for (const auto &m : movements) {
        UdharTransaction movement;
        movement.type = m.type;
        movement.sourceAccount = m.account;
        EXPECT_EQ(UdharDetailScreen::movementLabel(movement), m.label) << m.type;
    }
}
