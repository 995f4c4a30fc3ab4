// The money and tax rules of a bill, against values worked out by hand.
#include "services/invoices/InvoiceDraft.h"

#include <gtest/gtest.h>
#include <vector>

namespace {
// Amounts are sums of doubles and can differ from the hand-worked figure in the last bits. This
// margin absorbs that yet is far below 0.01, so a result one paisa off still fails.
constexpr double near = 1e-9;

// The values fill TaxRate by position. Five doubles stand side by side, so two swapped rates would
// still compile and just give wrong tax.
TaxRate rate(qint64 id, const char *name, const char *category, double total, double cgst, double sgst, double igst,
             double vat)
{
    return TaxRate{id, name, category, total, cgst, sgst, igst, vat};
}

// The first argument is the id that LineCase::templateId refers to, so renumbering a rate changes
// which tax the rows below expect.
const TaxRate gst18 = rate(1, "GST 18%", "gst", 18, 9, 9, 18, 0);
const TaxRate gst12Bare = rate(2, "GST 12%", "gst", 12, 0, 0, 0, 0);   // components left to be derived
const TaxRate vat5 = rate(3, "VAT 5%", "vat", 5, 0, 0, 0, 5);
const TaxRate gst5 = rate(4, "GST 5%", "gst", 5, 2.5, 2.5, 5, 0);
// A rate of zero with a real category: its lines get no tax and open no group, yet the saved line
// keeps "gst".
const TaxRate exempt = rate(5, "Exempt", "gst", 0, 0, 0, 0, 0);
// Its category is neither "gst" nor "vat", so its 10 % raises the line total (100 to 110) without
// entering any tax component.
const TaxRate cess = rate(6, "Cess 10", "cess", 10, 0, 0, 0, 0);
// Same category and rate as gst18 under another id and name, which shows that lines are grouped by
// category and rate, not by template.
const TaxRate gst18Goods = rate(7, "Goods 18", "gst", 18, 9, 9, 18, 0);

struct LineCase {
    // No id means an untaxed line. An id that draftOf does not list, such as 42, ends up untaxed
    // as well.
    std::optional<qint64> templateId;     // the item's template
    double price;
    double quantity;
    const char *mode;
    // A rate held by the line itself. It wins over the template: template 1 (18 %) with gst12Bare
    // frozen is taxed at 12 %.
    std::optional<TaxRate> frozen = std::nullopt;
};

BillItem billItem(const LineCase &given)
{
    BillItem line;
    line.item.id = 100;
    line.item.name = "Tea";
    line.item.taxRateId = given.templateId;
    line.price = given.price;
    line.quantity = given.quantity;
    line.pricingMode = given.mode;
    line.taxRate = given.frozen;
    return line;
}

// Builds a draft in which tax applies: switch on, shop state known, customer in the same state.
// Tests that need another setting overwrite the fields afterwards. The invoice type and the GST
// selection keep the draft's own defaults.
InvoiceDraft draftOf(const std::vector<LineCase> &lines, const QString &customerState = "Karnataka")
{
    InvoiceDraft draft;
    // The list is not in id order (id 3 stands second), so the rows pass only when a template is
    // looked up by its id and not by its place.
    draft.taxRates = {exempt, vat5, gst5, gst12Bare, gst18, gst18Goods, cess};
    draft.taxEnabled = true;
    draft.businessState = "Karnataka";
    draft.customerState = customerState;
    for (const LineCase &given : lines)
        draft.lines.append(billItem(given));
    return draft;
}
} // namespace

// Each row is a whole draft with its expected totals. An exclusive price has tax added on top (200
// becomes 236), while an inclusive price keeps the total at 200 and takes the tax out of it.
TEST(InvoiceTotals, TaxSplitsAndSumsMatchHandComputedValues)
{
    // 200 / 1.18 = 169.4915...: its 30.5085 of tax is 30.51, split 15.25 + 15.26.
    const struct Case {
        const char *name;
        InvoiceDraft draft;
        // The grand total is stated on its own because subtotal plus tax does not always give it:
        // the cess row has 100 and 0, but 110 to pay.
        double subtotal, cgst, sgst, igst, vat, tax, grand;
        // Groups come in rising rate, and equal rates keep the order of their first lines. VAT 5%
        // therefore precedes GST 18% even when its line comes second.
        QStringList groups;               // labels, in order
    } cases[] = {
        {"exclusive, same state", draftOf({{1, 100, 2, "exclusive"}}), 200, 18, 18, 0, 0, 36, 236, {"GST 18%"}},
        {"inclusive, same state", draftOf({{1, 100, 2, "inclusive"}}), 200 - 30.51, 15.25, 15.26, 0, 0, 30.51, 200,
         {"GST 18%"}},
        {"other state: IGST", draftOf({{1, 100, 2, "exclusive"}}, "Kerala"), 200, 0, 0, 36, 0, 36, 236, {"GST 18%"}},
        {"state compared trimmed and in any case", draftOf({{1, 100, 2, "exclusive"}}, "  karnataka "), 200, 18, 18, 0,
         0, 36, 236, {"GST 18%"}},
        {"mode compared trimmed and in any case", draftOf({{1, 100, 2, " EXCLUSIVE "}}), 200, 18, 18, 0, 0, 36, 236,
         {"GST 18%"}},
        {"no customer state: sold at the shop, within its state", draftOf({{1, 100, 2, "exclusive"}}, "  "), 200, 18,
         18, 0, 0, 36, 236, {"GST 18%"}},
        {"components derived from the total, same state", draftOf({{2, 100, 1, "exclusive"}}), 100, 6, 6, 0, 0, 12,
         112, {"GST 12%"}},
        {"components derived from the total, other state", draftOf({{2, 100, 1, "exclusive"}}, "Goa"), 100, 0, 0, 12,
         0, 12, 112, {"GST 12%"}},
        {"VAT and GST of one rate keep their first-line order",
         draftOf({{3, 100, 1, "exclusive"}, {4, 200, 1, "exclusive"}}), 300, 5, 5, 0, 5, 15, 315, {"VAT 5%", "GST 5%"}},
        {"groups ordered by rate", draftOf({{1, 100, 1, "exclusive"}, {3, 100, 1, "exclusive"}}), 200, 9, 9, 0, 5, 23,
         223, {"VAT 5%", "GST 18%"}},
        {"one group per category and rate, named by its first line",
         draftOf({{7, 100, 1, "exclusive"}, {1, 50, 2, "exclusive"}}), 200, 18, 18, 0, 0, 36, 236, {"Goods 18"}},
        {"unknown category: taxable value only, its tax still in the line total",
         draftOf({{6, 100, 1, "exclusive"}}), 100, 0, 0, 0, 0, 0, 110, {"Cess 10"}},
        {"a zero rate is untaxed", draftOf({{5, 100, 1, "exclusive"}}), 100, 0, 0, 0, 0, 0, 100, {}},
        {"a template the business does not have is untaxed", draftOf({{42, 100, 1, "exclusive"}}), 100, 0, 0, 0, 0,
         0, 100, {}},
        {"untaxed and taxed lines together", draftOf({{std::nullopt, 50, 3, "exclusive"}, {1, 100, 1, "exclusive"}}),
         250, 9, 9, 0, 0, 18, 268, {"GST 18%"}},
        {"a frozen rate wins over the item's template", draftOf({{1, 100, 1, "exclusive", gst12Bare}}), 100, 6, 6, 0,
         0, 12, 112, {"GST 12%"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const InvoiceTotals totals = c.draft.totals();
        EXPECT_NEAR(totals.subtotal, c.subtotal, near);
        EXPECT_NEAR(totals.cgstAmount, c.cgst, near);
        EXPECT_NEAR(totals.sgstAmount, c.sgst, near);
        EXPECT_NEAR(totals.igstAmount, c.igst, near);
        EXPECT_NEAR(totals.vatAmount, c.vat, near);
        EXPECT_NEAR(totals.taxAmount, c.tax, near);
        EXPECT_NEAR(totals.grandTotal, c.grand, near);
        QStringList labels;
        double groupedTaxable = 0;
        for (const GroupedTaxBreakdown &group : totals.taxBreakdowns) {
            labels << group.label;
            groupedTaxable += group.taxableValue;
        }
        // Comparing the lists also checks order and count, so a stray group for an untaxed line
        // would fail here.
        EXPECT_EQ(labels, c.groups);
        // Every group's amounts add up to the invoice's tax.
        double groupedTax = 0;
        for (const GroupedTaxBreakdown &group : totals.taxBreakdowns)
            groupedTax += group.cgstAmount + group.sgstAmount + group.igstAmount + group.vatAmount;
        EXPECT_NEAR(groupedTax, totals.taxAmount, near);
        // An upper bound rather than equality, because untaxed lines count in the subtotal but
        // belong to no group: 50 x 3 untaxed plus 100 taxed gives 250 against 100 grouped.
        EXPECT_LE(groupedTaxable, totals.subtotal + near);
    }
}

// Tax needs the switch on, a GST invoice and a known shop state. Each row takes one of these away,
// and every amount of tax, group and saved rate must then vanish together.
TEST(InvoiceTotals, NothingIsTaxedUnlessEveryConditionHolds)
{
    const struct {
        const char *name;
        bool taxEnabled, gstSelected;
        const char *businessState;
        const char *customerState;
    } cases[] = {
        {"tax switch off", false, true, "Karnataka", "Karnataka"},
        {"bill of supply", true, false, "Karnataka", "Karnataka"},
        {"business state unknown", true, true, " ", "Karnataka"},
        {"neither state known", true, true, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The second line carries a frozen 5 % VAT, so the rows also prove that a frozen rate does
        // not get past a missing condition.
        InvoiceDraft draft = draftOf({{1, 100, 2, "exclusive"}, {3, 10, 1, "exclusive", vat5}}, c.customerState);
        // Set after draftOf, which has already switched tax on and put the shop in Karnataka.
        draft.taxEnabled = c.taxEnabled;
        draft.gstInvoiceSelected = c.gstSelected;
        draft.businessState = c.businessState;
        const InvoiceTotals totals = draft.totals();
        // The whole struct can be compared exactly since 100 x 2 + 10 x 1 are whole numbers. The
        // empty last member demands that no tax group is left over.
        EXPECT_EQ(totals, (InvoiceTotals{210, 0, 0, 0, 0, 0, 210, {}}));   // exclusive prices taken unchanged
        EXPECT_FALSE(draft.hasGstItems());
        EXPECT_FALSE(draft.hasVatItems());
        // This is the line with the frozen VAT. Taxed it would total 10.50; here it must be saved
        // at 10 with its label, category and rate cleared.
        const InvoiceLine saved = draft.lineSnapshot(draft.lines[1]);
        EXPECT_EQ(saved.taxLabelSnapshot, "No Tax");
        EXPECT_EQ(saved.taxCategorySnapshot, "");
        EXPECT_EQ(saved.vatRateSnapshot, 0.0);
        EXPECT_EQ(saved.lineTotal, 10.0);
    }
}

TEST(InvoiceTotals, GroupsShowTheRatesOfTheLineThatOpenedThem)
{
    InvoiceDraft draft = draftOf({{2, 100, 1, "exclusive"}, {1, 100, 1, "exclusive"}});
    const InvoiceTotals same = draft.totals();
    // An assertion that ends the test, because the code below indexes into the list.
    ASSERT_EQ(same.taxBreakdowns.size(), 2);
    const GroupedTaxBreakdown twelve = same.taxBreakdowns[0];
    EXPECT_EQ(twelve.category, "gst");
    EXPECT_EQ(twelve.cgstRate, 6.0);   // half the total when the template has none
    EXPECT_EQ(twelve.sgstRate, 6.0);
    EXPECT_EQ(twelve.igstRate, 0.0);
    EXPECT_NEAR(twelve.taxableValue, 100, near);
    // The key joins the category and the rate written with six decimals, so equal rates always
    // give the same text.
    EXPECT_EQ(TaxGrouping::groupKey("gst", 2.5), "gst_2.500000");

    // The same draft is used again with another customer state. Its totals must follow the current
    // fields, with the full 12 % moving from the two halves to IGST.
    draft.customerState = "Goa";
    const GroupedTaxBreakdown across = draft.totals().taxBreakdowns[0];
    EXPECT_EQ(across.cgstRate, 0.0);
    EXPECT_EQ(across.igstRate, 12.0);
    EXPECT_NEAR(across.igstAmount, 12, near);
    EXPECT_TRUE(draft.hasGstItems());
    EXPECT_FALSE(draft.hasVatItems());
}

TEST(InvoiceTotals, SavedLinesPrintTheGroupsTheEditorShowed)
{
    // A walk-in customer (no state) buys at the shop: the printed split is the editor's too.
    for (const char *customerState : {"Karnataka", "Kerala", ""}) {
        SCOPED_TRACE(customerState);
        // The blank customer state counts as within, since the supply then takes place in the
        // shop's own state.
        const bool within = QString(customerState) != "Kerala";
        // The mix covers both pricing modes, a fractional quantity, an untaxed line, a zero rate,
        // and two templates (1 and 7) that have to merge into one GST 18 % group.
        const InvoiceDraft draft = draftOf({{1, 100, 2, "exclusive"},
                                            {3, 40, 1.5, "inclusive"},
                                            {std::nullopt, 10, 1, "exclusive"},
                                            {5, 20, 1, "exclusive"},
                                            {7, 99.99, 3, "inclusive"}},
                                           customerState);
        QList<InvoiceLine> saved;
        double savedTotal = 0;
        for (const BillItem &line : draft.lines) {
            // Saved in draft order. The group order and names depend on which line comes first,
            // and the checks below pick lines by index.
            saved.append(draft.lineSnapshot(line));
            savedTotal += saved.last().lineTotal;
        }
        const InvoiceTotals totals = draft.totals();
        // Compared exactly, so the grand total has to be the plain sum of the saved line totals:
        // 236 + 60 + 10 + 20 + 299.97 = 625.97.
        EXPECT_EQ(savedTotal, totals.grandTotal);
        // The regrouping gets the two states and the saved lines but no list of rates, so each
        // snapshot must hold enough to rebuild the editor's groups by itself.
        EXPECT_EQ(TaxGrouping::ofSavedLines("Karnataka", customerState, saved), totals.taxBreakdowns);

        // Untaxed lines say so; a zero-rate template keeps its category.
        EXPECT_EQ(saved[2].taxLabelSnapshot, "No Tax");
        EXPECT_EQ(saved[2].taxCategorySnapshot, "");
        EXPECT_EQ(saved[3].taxLabelSnapshot, "No Tax");
        EXPECT_EQ(saved[3].taxCategorySnapshot, "gst");
        EXPECT_EQ(saved[0].taxLabelSnapshot, "GST 18%");
        // The split is settled when the line is saved: 9 % CGST within the state, or none and the
        // full 18 % as IGST outside it.
        EXPECT_EQ(saved[0].cgstRateSnapshot, within ? 9.0 : 0.0);
        EXPECT_EQ(saved[0].igstRateSnapshot, within ? 0.0 : 18.0);
        EXPECT_EQ(saved[1].vatRateSnapshot, 5.0);
        EXPECT_EQ(saved[0].sellPriceSnapshot, 100.0);
        // The same in all three rounds: the customer's state changes how the tax is split, not
        // what the line costs.
        EXPECT_EQ(saved[0].lineTotal, 200 * 1.18);
    }
    // A state missing on either side prints as another state; a missing customer state is the
    // shop's own, a missing shop state supplies nowhere.
    EXPECT_FALSE(TaxGrouping::statesMatch("", ""));
    EXPECT_TRUE(TaxGrouping::statesMatch(" Goa", "goa "));
    EXPECT_TRUE(TaxGrouping::suppliedWithinState(" Goa", "  "));
    EXPECT_FALSE(TaxGrouping::suppliedWithinState("Goa", "Kerala"));
    EXPECT_FALSE(TaxGrouping::suppliedWithinState("", ""));
    // The customer's state when given, otherwise the shop's, and trimmed in both cases.
    EXPECT_EQ(TaxGrouping::placeOfSupply(" Goa ", ""), "Goa");
    EXPECT_EQ(TaxGrouping::placeOfSupply("Goa", " Kerala"), "Kerala");
}

// The editor asks before saving a GST invoice that leaves a taxed item without its tax.
TEST(InvoiceTotals, ATaxedItemLeftUntaxedOnAGstInvoiceIsNoticed)
{
    const struct {
        const char *name;
        bool taxEnabled, gstSelected;
        const char *businessState;
        std::vector<LineCase> lines;
        // True when a line whose own rate is above zero would go out untaxed on a GST invoice. One
        // such line is enough, and a frozen zero rate counts as the line's rate even if its
        // template says 18 %.
        bool noticed;
    } cases[] = {
        {"taxed within the state", true, true, "Karnataka", {{1, 100, 1, "exclusive"}}, false},
        {"the shop's state unknown", true, true, "", {{1, 100, 1, "exclusive"}}, true},
        {"one taxed line among untaxed ones", true, true, " ", {{std::nullopt, 5, 1, "exclusive"}, {3, 10, 1, "inclusive"}},
         true},
        {"untaxed and zero-rate items only", true, true, "", {{std::nullopt, 5, 1, "exclusive"}, {5, 10, 1, "exclusive"}},
         false},
        {"a line frozen at no tax", true, true, "", {{1, 100, 1, "exclusive", exempt}}, false},
        {"a bill of supply is never taxed", true, false, "", {{1, 100, 1, "exclusive"}}, false},
        {"the tax switch off", false, true, "", {{1, 100, 1, "exclusive"}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // With no customer state the shop's state decides the place of supply, so a blank shop
        // state leaves the tax nowhere to apply.
        InvoiceDraft draft = draftOf(c.lines, "");
        draft.taxEnabled = c.taxEnabled;
        draft.gstInvoiceSelected = c.gstSelected;
        // The type is changed for the bill of supply alone; the row with the tax switch off keeps
        // the default type and so tests the switch by itself.
        if (!c.gstSelected)
            draft.invoiceType = QStringLiteral("non_gst_invoice");
        draft.businessState = c.businessState;
        EXPECT_EQ(draft.leavesTaxedItemsUntaxed(), c.noticed);
    }
}

// Prices and line totals are money: to the paisa, as the backend stores and checks them, so the
// summary, the saved lines and the stored invoice show one figure.
TEST(InvoiceTotals, LinesArePricedAndTotalledToThePaisa)
{
    // 3 at 10.005 is priced at 10.01 (30.03); 7 at 40.50 plus 5 % is 297.675, shown as 297.68,
    // whose tax is 14.18.
    const InvoiceDraft draft = draftOf({{std::nullopt, 10.005, 3, "inclusive"}, {4, 40.5, 7, "exclusive"}});
    const InvoiceLine untaxed = draft.lineSnapshot(draft.lines[0]);
    const InvoiceLine taxed = draft.lineSnapshot(draft.lines[1]);
    // The price is rounded before it is multiplied: 3 x 10.01 = 30.03, whereas 3 x 10.005 = 30.015
    // could never reach that figure.
    EXPECT_EQ(untaxed.sellPriceSnapshot, 10.01);
    EXPECT_EQ(untaxed.lineTotal, 30.03);
    EXPECT_EQ(taxed.lineTotal, 297.68);
    const InvoiceTotals totals = draft.totals();
    EXPECT_NEAR(totals.grandTotal, 327.71, near);
    EXPECT_NEAR(totals.taxAmount, 14.18, near);
    EXPECT_NEAR(totals.cgstAmount, 7.09, near);
    // The parts add up to the paisa: 30.03 + 283.50 is the subtotal, and with 14.18 of tax it
    // makes 327.71.
    EXPECT_NEAR(totals.subtotal, 313.53, near);
}

// Cash and bank count as paid in full whatever was typed. Credit takes the typed amount, rounded
// to the paisa and held between zero and the total, and the status follows from the result.
TEST(InvoiceTotals, PaymentSnapshotFollowsModeAndCollectedAmount)
{
    const struct {
        const char *mode;
        // Outer spaces and thousands commas are accepted. Text that is no finite number, or is
        // negative, counts as nothing collected.
        const char *typed;
        // When present it replaces the typed text: 90 typed over a stored 30 stays 30. It is
        // capped too, so 120 received on a total of 100 shows 100 paid.
        std::optional<double> editedPaid;     // editing: the stored paid amount
        double grand;
        const char *status;
        double paid, due;
    } cases[] = {
        {"cash", "40", {}, 100, "paid", 100, 0},
        {"bank", "", {}, 100, "paid", 100, 0},
        {"credit", "", {}, 100, "unpaid", 0, 100},
        {"credit", "40", {}, 100, "partial", 40, 60},
        {"credit", " 1,500 ", {}, 2000, "partial", 1500, 500},
        {"credit", "99.99995", {}, 100, "paid", 100, 0},  // collected money is held to the paisa
        {"credit", "33.335", {}, 100, "partial", 33.34, 100 - 33.34},
        {"credit", "150", {}, 100, "paid", 100, 0},
        {"credit", "-5", {}, 100, "unpaid", 0, 100},
        {"credit", "forty", {}, 100, "unpaid", 0, 100},
        {"credit", "Infinity", {}, 100, "unpaid", 0, 100},
        {"credit", "nan", {}, 100, "unpaid", 0, 100},
        {"credit", "90", 30, 100, "partial", 30, 70},    // an edit keeps what was received
        {"credit", "", 120, 100, "paid", 100, 0},
        {"credit", "", {}, -10, "paid", 0, 0},           // a negative total leaves nothing due
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " '" + c.typed + "' of " + std::to_string(c.grand));
        InvoiceDraft draft;
        draft.paymentMode = c.mode;
        draft.collectedAmountText = c.typed;
        // The flag and the stored amount are set together, so the rows without a stored amount run
        // as new invoices.
        draft.isEditing = c.editedPaid.has_value();
        draft.editedPaidAmount = c.editedPaid.value_or(0);
        // The total is passed in, which is why this draft needs no lines.
        const PaymentSnapshot snapshot = draft.paymentSnapshot(c.grand);
        EXPECT_EQ(snapshot.status, c.status);
        EXPECT_NEAR(snapshot.paidAmount, c.paid, 1e-12);
        EXPECT_NEAR(snapshot.dueAmount, c.due, 1e-12);
    }
}

// With tax off the saved type is non_gst_invoice even against an explicit choice. With tax on the
// choice stands, and no choice means gst_invoice.
TEST(InvoiceTotals, TheSavedTypeFollowsTheTaxSwitch)
{
    const struct {
        bool taxEnabled;
        std::optional<QString> chosen;
        const char *saved;
    } cases[] = {
        {true, std::nullopt, "gst_invoice"},
        {true, "non_gst_invoice", "non_gst_invoice"},
        {true, "gst_invoice", "gst_invoice"},
        {false, "gst_invoice", "non_gst_invoice"},
        {false, std::nullopt, "non_gst_invoice"},
    };
    for (const auto &c : cases) {
        InvoiceDraft draft;
        draft.taxEnabled = c.taxEnabled;
        draft.invoiceType = c.chosen;
        EXPECT_EQ(draft.invoiceTypeToSave(), c.saved) << c.taxEnabled << " " << c.chosen.value_or("none").toStdString();
        // The component rates follow the same choice.
        EXPECT_EQ(draft.isGstInvoice(), QString(c.saved) == "gst_invoice");
    }
}

// Only the exact lower-case words are translated. Blank text reads as Unpaid, and anything else,
// "PAID" included, comes back unchanged.
TEST(InvoiceTotals, PaymentStatusLabels)
{
    const std::pair<const char *, const char *> cases[] = {
        {"paid", "Paid"}, {"partial", "Partial"}, {"unpaid", "Unpaid"}, {"", "Unpaid"}, {"  ", "Unpaid"},
        {"overdue", "overdue"}, {"PAID", "PAID"},
    };
    for (const auto &[status, label] : cases)
        EXPECT_EQ(InvoiceDraft::paymentStatusLabel(status), label) << status;
}
