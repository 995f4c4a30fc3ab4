// The purchase bill editor's figures, worked out by hand: line totals inclusive and exclusive of
// tax, credit and blocked tax, the CGST/SGST or IGST split by the two states, the bill's totals,
// and the lines as they are saved.
#include "services/purchases/PurchaseBillDraft.h"

#include <gtest/gtest.h>

namespace {

// The component rates are taken as given and not checked against the total, so a template can have
// a total of 18 and no components at all.
TaxRate rate(qint64 id, const char *name, const char *category, double total, double cgst, double sgst, double igst,
             double vat = 0)
{
    TaxRate r;
    r.id = id;
    r.name = QString::fromUtf8(name);
    r.taxCategory = QString::fromUtf8(category);
    r.totalRate = total;
    r.cgstRate = cgst;
    r.sgstRate = sgst;
    r.igstRate = igst;
    r.vatRate = vat;
    return r;
}

// The texts derive from the id, so item 7 is "Item 7" with "SKU-7". taxRateId refers to a template
// in the draft's taxRates; nullopt means the item has none.
Item item(qint64 id, std::optional<qint64> taxRateId, const char *mode = "inclusive", double price = 0)
{
    Item i;
    i.id = id;
    i.name = QStringLiteral("Item %1").arg(id);
    i.sku = QStringLiteral("SKU-%1").arg(id);
    i.hsnCode = QStringLiteral("0402");
    i.unitOfMeasure = QStringLiteral("Box");
    i.taxRateId = taxRateId;
    i.pricingMode = QString::fromUtf8(mode);
    i.purchasePrice = price;
    return i;
}

// Both states are Maharashtra unless a test passes another supplier state, so the default split is
// CGST/SGST. Template 2 has a total of 18 without components, which makes the draft derive the
// split from the total. The tests refer to these templates by id, so renumbering them changes the
// expected figures.
PurchaseBillDraft gstDraft(const QString &supplierState = QStringLiteral("Maharashtra"))
{
    PurchaseBillDraft draft;
    draft.taxEnabled = true;
    draft.gstBill = true;
    draft.claimInputTaxCredit = true;
    draft.businessState = QStringLiteral("Maharashtra");
    draft.supplierState = supplierState;
    draft.taxRates = {rate(1, "GST 18%", "gst", 18, 9, 9, 18), rate(2, "GST 18% plain", "gst", 18, 0, 0, 0),
                      rate(3, "VAT 5%", "vat", 5, 0, 0, 0, 5), rate(4, "GST 12%", "gst", 12, 6, 6, 12)};
    return draft;
}

TEST(PurchaseBillDraft, LineFiguresFollowRateModeCreditAndStates)
{
    // Cases are filled by position, so the order of these fields must match every row of the table
    // below. The rates are percentages; the last three figures are amounts for the whole bill.
    struct Case {
        const char *name;
        PurchaseBillDraft draft;
        PurchaseDraftItem line;
        double net, tax, gross, credit, blocked;
        QString label, category;
        double cgstRate, sgstRate, igstRate, vatRate;
        double cgst, sgst, igst;
    };
    // With no mode given the line's own mode stays empty, and the expected figures then follow the
    // mode of the item.
    const auto line = [](const Item &i, double price, double quantity, const QString &mode = {}) {
        PurchaseDraftItem l;
        l.item = i;
        l.unitPrice = price;
        l.quantity = quantity;
        l.pricingMode = mode;
        return l;
    };
    PurchaseBillDraft off = gstDraft();
    off.claimInputTaxCredit = false;
    PurchaseBillDraft nonGst = gstDraft();
    nonGst.gstBill = false;
    nonGst.claimInputTaxCredit = false;
    PurchaseBillDraft switchOff = gstDraft();
    switchOff.taxEnabled = false;
    PurchaseBillDraft noBusinessState = gstDraft();
    // A state of blanks only has to count as missing, which leads to IGST even though the
    // supplier's state is known.
    noBusinessState.businessState = QStringLiteral("  ");
    // The item's template says 18%, but the snapshot of 28% must win: 128 / 1.28 is a net of 100
    // and 28 of tax, where 18% would give a net of about 108.47.
    PurchaseDraftItem stored = line(item(7, 1), 128, 1, QStringLiteral("inclusive"));
    stored.taxSnapshot = TaxRate{std::nullopt, QStringLiteral("GST 28%"), QStringLiteral("gst"), 28, 14, 14, 28, 0};
    PurchaseDraftItem storedUntaxed = line(item(8, 1), 50, 2, QStringLiteral("exclusive"));
    // The label still says 18% while every rate is 0. The rate decides: no tax is charged and the
    // label becomes "No Tax", yet the category "gst" is kept.
    storedUntaxed.taxSnapshot = TaxRate{std::nullopt, QStringLiteral("GST 18%"), QStringLiteral("gst"), 0, 0, 0, 0, 0};

    // Inclusive prices are divided back: 118 / 1.18 is 100 net and 18 tax. Exclusive ones are
    // added to: 100 x 2 is 200 net, 36 tax, 236 gross. In the last case " Exclusive " must be
    // trimmed and matched in any case; read as inclusive, 50 x 2 at 12% would give a net of about
    // 89.29 instead of 100.
    const QList<Case> cases{
        {"inclusive 118 at 18%, same state", gstDraft(), line(item(1, 1), 118, 1), 100, 18, 118, 18, 0,
         "GST 18%", "gst", 9, 9, 0, 0, 9, 9, 0},
        {"exclusive 100 x 2 at 18%, other state", gstDraft("Karnataka"), line(item(1, 1, "exclusive"), 100, 2),
         200, 36, 236, 36, 0, "GST 18%", "gst", 0, 0, 18, 0, 0, 0, 36},
        {"credit off: all of the tax blocked, still split", off, line(item(1, 1, "exclusive"), 100, 1),
         100, 18, 118, 0, 18, "GST 18%", "gst", 9, 9, 0, 0, 9, 9, 0},
        {"no component rates, same state (any case, blanks)", gstDraft("  maharashtra "), line(item(2, 2), 118, 1),
         100, 18, 118, 18, 0, "GST 18% plain", "gst", 9, 9, 0, 0, 9, 9, 0},
        {"no component rates, other state", gstDraft("Goa"), line(item(2, 2), 118, 1),
         100, 18, 118, 18, 0, "GST 18% plain", "gst", 0, 0, 18, 0, 0, 0, 18},
        {"VAT is charged but not split", gstDraft(), line(item(3, 3, "exclusive"), 100, 1),
         100, 5, 105, 5, 0, "VAT 5%", "vat", 0, 0, 0, 5, 0, 0, 0},
        {"non-GST bill", nonGst, line(item(1, 1), 118, 2), 236, 0, 236, 0, 0, "No Tax", "", 0, 0, 0, 0, 0, 0, 0},
        {"tax switch off", switchOff, line(item(1, 1), 118, 2), 236, 0, 236, 0, 0, "No Tax", "", 0, 0, 0, 0, 0, 0, 0},
        {"item without a template", gstDraft(), line(item(5, std::nullopt), 40, 3), 120, 0, 120, 0, 0,
         "No Tax", "", 0, 0, 0, 0, 0, 0, 0},
        {"template no longer loaded", gstDraft(), line(item(5, 99), 40, 3), 120, 0, 120, 0, 0,
         "No Tax", "", 0, 0, 0, 0, 0, 0, 0},
        {"supplier state missing: IGST", gstDraft(""), line(item(1, 1), 118, 1), 100, 18, 118, 18, 0,
         "GST 18%", "gst", 0, 0, 18, 0, 0, 0, 18},
        {"business state missing: IGST", noBusinessState, line(item(1, 1), 118, 1), 100, 18, 118, 18, 0,
         "GST 18%", "gst", 0, 0, 18, 0, 0, 0, 18},
        {"a stored line keeps its 28%", gstDraft(), stored, 100, 28, 128, 28, 0, "GST 28%", "gst", 14, 14, 0, 0, 14, 14, 0},
        {"a stored line of 0% stays untaxed", gstDraft(), storedUntaxed, 100, 0, 100, 0, 0, "No Tax", "gst",
         0, 0, 0, 0, 0, 0, 0},
        {"the line's own mode wins over the item's", gstDraft("Goa"), line(item(4, 4, "inclusive"), 50, 2, " Exclusive "),
         100, 12, 112, 12, 0, "GST 12%", "gst", 0, 0, 12, 0, 0, 0, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PurchaseBillDraft draft = c.draft;
        // The line has to be in the draft, because the CGST, SGST and IGST amounts are asked of
        // the whole bill. With a single line they equal that line's own split.
        draft.lines = {c.line};
        const PurchaseDraftItem &l = draft.lines.first();
        // Dividing by 1.18 need not give an exact 100 in binary, so amounts get a small tolerance.
        EXPECT_NEAR(draft.netLineTotal(l), c.net, 1e-9);
        EXPECT_NEAR(draft.taxAmount(l), c.tax, 1e-9);
        EXPECT_NEAR(draft.grossLineTotal(l), c.gross, 1e-9);
        EXPECT_NEAR(draft.inputTaxCredit(l), c.credit, 1e-9);
        EXPECT_NEAR(draft.blockedTax(l), c.blocked, 1e-9);
        EXPECT_EQ(draft.taxLabel(l), c.label);
        EXPECT_EQ(draft.taxCategory(l), c.category);
        EXPECT_DOUBLE_EQ(draft.cgstRate(l), c.cgstRate);
        EXPECT_DOUBLE_EQ(draft.sgstRate(l), c.sgstRate);
        EXPECT_DOUBLE_EQ(draft.igstRate(l), c.igstRate);
        EXPECT_DOUBLE_EQ(draft.vatRate(l), c.vatRate);
        EXPECT_NEAR(draft.cgstAmount(), c.cgst, 1e-9);
        EXPECT_NEAR(draft.sgstAmount(), c.sgst, 1e-9);
        EXPECT_NEAR(draft.igstAmount(), c.igst, 1e-9);

        // Saved as computed, the gross total as the line total.
        const PurchaseBillLine saved = draft.toLine(l);
        EXPECT_DOUBLE_EQ(saved.netLineTotal, draft.netLineTotal(l));
        EXPECT_DOUBLE_EQ(saved.lineTotal, draft.grossLineTotal(l));
        EXPECT_NEAR(saved.inputTaxCreditAmount, c.credit, 1e-9);
        EXPECT_EQ(saved.taxLabelSnapshot, c.label);
        EXPECT_EQ(saved.taxCategorySnapshot, c.category);
        EXPECT_DOUBLE_EQ(saved.cgstRateSnapshot, c.cgstRate);
        EXPECT_DOUBLE_EQ(saved.igstRateSnapshot, c.igstRate);
        EXPECT_DOUBLE_EQ(saved.vatRateSnapshot, c.vatRate);
    }
}

TEST(PurchaseBillDraft, TheBillsTaxIsRoundedOncePerGroupAndTheRestAddsUp)
{
    PurchaseBillDraft draft = gstDraft();
    // A draft without lines totals zero.
    EXPECT_EQ(draft.grandTotal(), 0);
    EXPECT_EQ(draft.subtotal(), 0);
    EXPECT_EQ(draft.inputTaxCreditTotal(), 0);

    draft.addItem(item(1, 1, "exclusive", 10.10));   // 3 x 10.10 at 18%, same state: tax 5.454
    draft.updateQuantity(0, 3);
    draft.addItem(item(3, 3, "inclusive", 105));      // VAT 5% inclusive: tax 5
    draft.addItem(item(5, std::nullopt, "inclusive", 20));
    // 5.454 is 5.45 of tax; its CGST half of 2.725 goes down, so SGST takes the odd paisa.
    EXPECT_NEAR(draft.taxTotal(), 10.45, 1e-9);
    // The grand total adds the unrounded lines: 30.30 + 5.454 is 35.754, and with 105 and 20 it is
    // 160.754. The subtotal is what remains after the rounded tax, 150.304, so subtotal and tax
    // still add up to the grand total.
    EXPECT_NEAR(draft.grandTotal(), 35.754 + 105 + 20, 1e-9);
    EXPECT_NEAR(draft.subtotal(), 35.754 + 105 + 20 - 10.45, 1e-9);
    EXPECT_NEAR(draft.inputTaxCreditTotal(), 10.45, 1e-9);
    EXPECT_EQ(draft.blockedTaxTotal(), 0);
    EXPECT_NEAR(draft.cgstAmount(), 2.72, 1e-9);
    EXPECT_NEAR(draft.sgstAmount(), 2.73, 1e-9);
    // Both states are the same, so there is no IGST, and the 5 of VAT appears in none of the three
    // split amounts.
    EXPECT_EQ(draft.igstAmount(), 0);

    // Turning the claim off moves the same 10.45 from credit to blocked tax; the lines themselves
    // are untouched.
    draft.claimInputTaxCredit = false;
    EXPECT_EQ(draft.inputTaxCreditTotal(), 0);
    EXPECT_NEAR(draft.blockedTaxTotal(), 10.45, 1e-9);

    // Starting from an empty header shows that the totals come from the draft.
    const PurchaseBill header = draft.withTotals(PurchaseBill{});
    EXPECT_DOUBLE_EQ(header.grandTotal, draft.grandTotal());
    EXPECT_DOUBLE_EQ(header.subtotal, draft.subtotal());
    EXPECT_DOUBLE_EQ(header.blockedTaxAmount, draft.blockedTaxTotal());
    EXPECT_EQ(draft.toLines().size(), 3);
}

TEST(PurchaseBillDraft, LineOperationsMergeTheSameItemAndKeepQuantitiesAboveZero)
{
    PurchaseBillDraft draft = gstDraft();
    draft.addItem(item(1, 1, "exclusive", 40));
    draft.addItem(item(2, 1, "inclusive", 60));
    draft.addItem(item(1, 1, "exclusive", 40));
    ASSERT_EQ(draft.lines.size(), 2);
    // The second addition of item 1 raised the quantity of its line, although another item was
    // added in between.
    EXPECT_EQ(draft.lines[0].quantity, 2);
    EXPECT_EQ(draft.lines[0].unitPrice, 40);
    EXPECT_EQ(draft.lines[0].pricingMode, "exclusive");
    // A newly added line carries no snapshot, so its tax comes from the item's template.
    EXPECT_FALSE(draft.lines[0].taxSnapshot);

    struct Step {
        double from;
        double after;
    };
    // Minus takes one off only if something above zero is left: 1.5 becomes 0.5, while 1 and 0.5
    // stay as they are. The last step leaves a quantity of 2, which the increase below relies on.
    for (const Step &s : {Step{1, 1}, Step{1.5, 0.5}, Step{0.5, 0.5}, Step{3, 2}}) {
        draft.updateQuantity(1, s.from);
        draft.decreaseQty(1);
        EXPECT_DOUBLE_EQ(draft.lines[1].quantity, s.after) << "minus at " << s.from;
    }
    draft.increaseQty(1);
    EXPECT_DOUBLE_EQ(draft.lines[1].quantity, 3);
    draft.updateUnitPrice(1, 0);
    EXPECT_EQ(draft.grossLineTotal(draft.lines[1]), 0);
    draft.updatePricingMode(0, QStringLiteral("inclusive"));
    // Two at 40 are 80 once the price includes the tax; as an exclusive price they came to 94.40.
    EXPECT_NEAR(draft.grossLineTotal(draft.lines[0]), 80, 1e-9);
    draft.removeLine(0);
    ASSERT_EQ(draft.lines.size(), 1);
    // Removing the first line moves item 2 down to index 0, so indexes held from before a removal
    // no longer fit.
    EXPECT_EQ(draft.lines[0].item.id, 2);
    draft.removeLine(5);   // out of range: nothing
    EXPECT_EQ(draft.lines.size(), 1);
}

TEST(PurchaseBillDraft, StoredLinesKeepTheirTaxAndTheirItemWhenItIsGone)
{
    PurchaseBillLine kept;
    kept.itemId = 1;
    kept.quantity = 2;
    kept.purchasePriceSnapshot = 100;
    kept.pricingModeSnapshot = QStringLiteral("exclusive");
    kept.taxLabelSnapshot = QStringLiteral("GST 5%");
    kept.taxCategorySnapshot = QStringLiteral("gst");
    kept.taxTotalRateSnapshot = 5;
    kept.igstRateSnapshot = 5;
    // Copies the quantity, pricing mode and tax of the first line, so the two differ in identity,
    // descriptive texts and price.
    PurchaseBillLine gone = kept;
    gone.itemId = 42;   // archived or deleted since
    gone.itemNameSnapshot = QStringLiteral("Old Biscuits");
    gone.skuSnapshot = QStringLiteral("OB-1");
    gone.hsnCodeSnapshot = QStringLiteral("1905");
    gone.unitOfMeasureSnapshot = QStringLiteral("Carton");
    gone.purchasePriceSnapshot = 55.5;

    PurchaseBillDraft draft = gstDraft("Goa");
    const Item catalogueItem = item(1, 1, "inclusive", 90);   // its template is 18% now
    // Only item 1 is in the catalogue passed in, so item 42 has to be rebuilt from its own
    // snapshots.
    draft.loadStoredLines({kept, gone, kept}, {catalogueItem});
    ASSERT_EQ(draft.lines.size(), 3);   // the same item twice stays two lines
    EXPECT_EQ(draft.lines[0].item, catalogueItem);
    EXPECT_EQ(draft.effectiveTaxRate(draft.lines[0]), 5);
    // 2 x 100 exclusive at the stored 5% is 210. The catalogue's inclusive price of 90 would have
    // given 180, so price and mode come from the stored line too.
    EXPECT_NEAR(draft.grossLineTotal(draft.lines[0]), 210, 1e-9);

    // Saving the rebuilt line again must return the same snapshots, or editing an old bill would
    // lose the details of an item that is gone.
    const PurchaseBillLine again = draft.toLine(draft.lines[1]);
    EXPECT_EQ(again.itemId, 42);
    EXPECT_EQ(again.itemNameSnapshot, "Old Biscuits");
    EXPECT_EQ(again.skuSnapshot, "OB-1");
    EXPECT_EQ(again.hsnCodeSnapshot, "1905");
    EXPECT_EQ(again.unitOfMeasureSnapshot, "Carton");
    EXPECT_EQ(again.purchasePriceSnapshot, 55.5);
    EXPECT_EQ(again.taxLabelSnapshot, "GST 5%");
    EXPECT_EQ(again.igstRateSnapshot, 5);
    EXPECT_EQ(draft.lines[1].item.stock, 0);
    // Without a template on the rebuilt item, the 5% can only come from the line's snapshot.
    EXPECT_FALSE(draft.lines[1].item.taxRateId);

    // Adding the item again raises the first of its lines.
    draft.addItem(catalogueItem);
    // The first line of item 1 goes from 2 to 3, and its second line keeps 2.
    EXPECT_EQ(draft.lines[0].quantity, 3);
    EXPECT_EQ(draft.lines[2].quantity, 2);
}

} // namespace
