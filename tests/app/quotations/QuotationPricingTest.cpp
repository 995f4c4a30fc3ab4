// Quotation line pricing: line totals, taxable amounts and the quotation's totals, as tables of
// cases; which template taxes a line; what a line leaves in the backend and reads back as.
#include "services/quotations/QuotationPricing.h"

#include <gtest/gtest.h>

namespace {

TaxRate gst(qint64 id, double rate, const QString &name = {})
{
    TaxRate r;
    r.id = id;
    r.name = name.isEmpty() ? QStringLiteral("GST %1%").arg(rate) : name;
    r.taxCategory = "gst";
    r.totalRate = rate;
    r.cgstRate = rate / 2;
    r.sgstRate = rate / 2;
    r.igstRate = rate;
    return r;
}

Item item(qint64 id, std::optional<qint64> taxRateId = std::nullopt)
{
    Item i;
    i.id = id;
    i.name = QStringLiteral("Item %1").arg(id);
    i.sku = "SKU";
    i.taxRateId = taxRateId;
    return i;
}

QuotationDraftLine line(double price, double quantity, const QString &mode, std::optional<qint64> itemRate = std::nullopt)
{
    QuotationDraftLine l;
    l.bill.item = item(1, itemRate);
    l.bill.price = price;
    l.bill.quantity = quantity;
    l.bill.pricingMode = mode;
    return l;
}

QuotationTaxSetup taxed(QList<TaxRate> rates)
{
    return {true, std::move(rates), "Maharashtra", "Gujarat"};
}

TEST(QuotationPricing, LineAmountsByModeAndRate)
{
    struct Case {
        double price, quantity;
        const char *mode;
        double rate;   // 0: no rate applies
        double total, taxable;
    };
    const Case cases[] = {
        {118, 2, "inclusive", 18, 236, 200},
        {100, 2, "exclusive", 18, 236, 200},
        {100, 2, " Exclusive ", 18, 236, 200},
        {100, 2, "exclusive", 0, 200, 200},
        {100, 2, "inclusive", 0, 200, 200},
        {105, 1, "inclusive", 5, 105, 100},
        {10.10, 3, "exclusive", 12, 10.10 * 3 * 1.12, 10.10 * 3},
        {50, 0.5, "something else", 28, 25, 25 / 1.28},
        {0, 4, "exclusive", 18, 0, 0},
    };
    for (const Case &c : cases) {
        BillItem bill = line(c.price, c.quantity, c.mode).bill;
        const std::optional<TaxRate> rate = c.rate > 0 ? std::optional<TaxRate>(gst(1, c.rate)) : std::nullopt;
        EXPECT_DOUBLE_EQ(QuotationPricing::lineTotal(bill, rate), c.total) << c.price << " " << c.mode << " " << c.rate;
        EXPECT_DOUBLE_EQ(QuotationPricing::taxableTotal(bill, rate), c.taxable) << c.price << " " << c.mode << " " << c.rate;
    }
}

TEST(QuotationPricing, TaxAppliesWithTheSwitchAndTheBusinesssState)
{
    const QList<TaxRate> rates{gst(5, 18)};
    struct Case {
        bool enabled;
        const char *businessState, *customerState;
        bool noTax;
        double grandTotal, tax;
    };
    const Case cases[] = {
        {true, "Maharashtra", "Gujarat", false, 236, 36},     // the states need not match
        {true, "Maharashtra", "Maharashtra", false, 236, 36},
        {true, "Maharashtra", "  ", false, 236, 36},          // no customer state: sold at the shop
        {true, "", "Gujarat", false, 200, 0},
        {false, "Maharashtra", "Gujarat", false, 200, 0},
        {true, "Maharashtra", "Gujarat", true, 200, 0},       // "No Tax" chosen sticks
    };
    for (const Case &c : cases) {
        QuotationDraftLine l = line(100, 2, "exclusive", 5);
        l.noTax = c.noTax;
        const QuotationTaxSetup setup{c.enabled, rates, c.businessState, c.customerState};
        const QuotationTotals totals = QuotationPricing::totals({l}, setup);
        EXPECT_DOUBLE_EQ(totals.grandTotal, c.grandTotal) << c.businessState << "/" << c.customerState << " " << c.noTax;
        EXPECT_DOUBLE_EQ(totals.tax, c.tax);
        EXPECT_DOUBLE_EQ(totals.subtotal + totals.tax, totals.grandTotal);
    }
}

TEST(QuotationPricing, TotalsSumEveryLineWithItsOwnRate)
{
    const QList<TaxRate> rates{gst(5, 18), gst(6, 5)};
    QuotationDraftLine fixed = line(100, 1, "exclusive");
    fixed.bill.taxRate = gst(6, 5);                                    // fixed on the line
    const QList<QuotationDraftLine> lines{line(118, 2, "inclusive", 5), line(100, 2, "exclusive", 5), fixed,
                                          line(50, 1, "exclusive", 99)};   // a template not loaded: untaxed
    const QuotationTotals totals = QuotationPricing::totals(lines, taxed(rates));
    EXPECT_DOUBLE_EQ(totals.grandTotal, 236 + 236 + 105 + 50);
    EXPECT_DOUBLE_EQ(totals.tax, 36 + 36 + 5);
    EXPECT_DOUBLE_EQ(totals.subtotal, 200 + 200 + 100 + 50);
}

TEST(QuotationPricing, SnapshotsAndTheirWayBack)
{
    const QList<TaxRate> rates{gst(5, 18), gst(7, 0, "Exempt")};
    // A zero-rate template: no tax, "No Tax" with the template's category and zero rates.
    const QuotationLine exempt = QuotationPricing::snapshot(line(100, 2, "exclusive", 7), taxed(rates));
    EXPECT_EQ(exempt.taxLabelSnapshot, "No Tax");
    EXPECT_EQ(exempt.taxCategorySnapshot, "gst");
    EXPECT_DOUBLE_EQ(exempt.lineTotal, 200);

    const QuotationLine taxedLine = QuotationPricing::snapshot(line(100, 2, "exclusive", 5), taxed(rates));
    EXPECT_EQ(taxedLine.taxLabelSnapshot, "GST 18%");
    EXPECT_DOUBLE_EQ(taxedLine.cgstRateSnapshot, 9);
    EXPECT_DOUBLE_EQ(taxedLine.igstRateSnapshot, 18);
    EXPECT_DOUBLE_EQ(taxedLine.lineTotal, 236);
    EXPECT_EQ(taxedLine.itemId, 1);

    // Read back with the catalogue: the template that matches label and rate is fixed again.
    const QuotationDraftLine back = QuotationPricing::fromStored(taxedLine, {item(1, std::nullopt)}, rates);
    ASSERT_TRUE(back.bill.taxRate.has_value());
    EXPECT_EQ(back.bill.taxRate->id, 5);
    EXPECT_DOUBLE_EQ(back.bill.price, 100);

    // An item gone from the catalogue is rebuilt from the snapshots; a renamed template no
    // longer matches.
    QuotationLine renamed = taxedLine;
    renamed.taxLabelSnapshot = "Old name";
    const QuotationDraftLine rebuilt = QuotationPricing::fromStored(renamed, {}, rates);
    EXPECT_EQ(rebuilt.bill.item.name, "Item 1");
    EXPECT_EQ(rebuilt.bill.item.sku, "SKU");
    EXPECT_FALSE(rebuilt.bill.item.taxRateId.has_value());
    EXPECT_FALSE(rebuilt.bill.taxRate.has_value());

    // "No Tax" chosen on a line whose item has a template survives the round trip.
    QuotationDraftLine chosen = line(100, 2, "exclusive", 5);
    chosen.noTax = true;
    const QuotationLine stored = QuotationPricing::snapshot(chosen, taxed(rates));
    EXPECT_TRUE(stored.noTax);
    EXPECT_EQ(stored.taxLabelSnapshot, "No Tax");
    const QuotationDraftLine reopened = QuotationPricing::fromStored(stored, {item(1, 5)}, rates);
    EXPECT_FALSE(QuotationPricing::appliedTaxRate(reopened, taxed(rates)).has_value());
    EXPECT_DOUBLE_EQ(QuotationPricing::totals({reopened}, taxed(rates)).grandTotal, 200);
}

} // namespace
