// The GST arithmetic checked against worked examples published outside this project: one shop
// makes each example's sale, purchase or expense through the functions the application calls,
// and the profit and loss, the balance snapshot and the six GST accounts (what the tax credit and
// tax liability screens show) must come to exactly the published figures.
#include "../purchases/PurchasesClient.h"

#include <QDateTime>

#include <QJsonArray>

namespace {

using GstWorkedExamples = PurchasesFixture;

// A GST sale at a price that already holds the tax.
QJsonObject inclusiveLine(double price, double rate, bool sameState)
{
    QJsonObject line = gstLine(std::nullopt, 1, price, rate, sameState);
    line.insert("pricing_mode_snapshot", "inclusive");
    line.insert("line_total", price);
    return line;
}

struct Expected {
    const char *what;
    double figure;
    double seen;
};

} // namespace

TEST_F(GstWorkedExamples, ReportsAndTaxAccountsComeToThePublishedFigures)
{
    const auto sell = [&](const QJsonArray &lines, const QJsonObject &fields = {}) {
        const TestReply reply = owner->create(invoiceHeaderFor(lines, fields), lines);
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    };

    // Sales.
    // Intra-state, price without tax: 10,000 at 18 % gives CGST 900 and SGST 900.
    //   http://gyaanschool.com/Content/Get/q5-m-s-beauty-products-paid-18-gst-on-cosmetics-worth-l-6000-and-sold-to-a-customer-for-l-10-000-wha
    sell({gstLine(std::nullopt, 1, 10000, 18, true)});
    // Inter-state, price without tax: 10,000 at 18 % gives IGST 1,800, 11,800 in all.
    //   https://taxpilot-orpin.vercel.app/gst-calculator
    sell({gstLine(std::nullopt, 1, 10000, 18, false)});
    // Inter-state, price with tax: 50,000 at 18 % holds IGST 50,000 x 18 / 118 = 7,627.12 (the
    // page shows it to the rupee, 7627).
    //   https://tallysolutions.com/gst/tax-value-calculation-when-price-is-inclusive-of-gst/
    sell({inclusiveLine(50000, 18, false)});
    // Intra-state, price with tax: 20,000 at 18 % holds 3,050.85 of tax, CGST 1,525.42 (same page).
    // The page also gives SGST as 1,525.42, halving 3,050.84, a paisa short of its own total:
    // the invoice keeps the total, so the odd paisa is SGST's, 1,525.43.
    sell({inclusiveLine(20000, 18, true)});
    // A bill of supply carries no tax: the 500 is all revenue.
    //   https://help.quicko.com/support/solutions/articles/84000349858-what-is-bill-of-supply-under-gst-
    sell({invoiceLine(std::nullopt, 1, 500)}, {{"invoice_type", "non_gst_invoice"}});

    // Purchases.
    // Inter-state stock of 1,00,000 with IGST at 12 %: input IGST 12,000.
    //   http://sinewave.co.in/Knowldgebase/gst-knowledge-bank/concept-of-input-tax-credit-part2.aspx
    owner->createBillOk({purchaseLine(std::nullopt, 1, 100000, 12, true, true, Split::OtherState)});
    // Intra-state goods of 8,400 at 18 %: CGST 756 + SGST 756, 9,912 in all; the credit is
    // blocked (section 17(5), e.g. goods for personal use), so none reaches the input accounts.
    //   https://schoollearningcommons.info/question/mr-kumar-a-registered-dealer-purchased-goods-worth-rs-40000-from-a-dealer-within-the-same-state-20831777-69/
    //   https://ledgester.in/guides/blocked-itc-section-17-5/
    owner->createBillOk({purchaseLine(std::nullopt, 1, 8400, 18, true, false, Split::SameState)});

    // Expense: rent of 10,000 plus 18 % GST claimed, CGST 900 + SGST 900, 11,800 paid.
    //   https://taxpilot-orpin.vercel.app/gst-calculator
    ASSERT_EQ(owner->createExpense("Rent", 10000.0, "bank", "gst_expense", "tax_exclusive", 18.0, true).status, 200);

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QJsonObject pl = owner->rpc("get_profit_loss_report",
                                      {{"p_start_date", now.addDays(-1).toString(Qt::ISODateWithMs)},
                                       {"p_end_date", now.addDays(1).toString(Qt::ISODateWithMs)},
                                       {"p_business_id", w.businessA}})
                               .json()
                               .object();
    const QJsonObject snapshot =
        owner->rpc("get_reports_snapshot", {{"p_business_id", w.businessA}}).json().object();
    const QMap<QString, QString> balances = PurchaseBooks::read(w.businessA).balances;
    const auto account = [&](const char *type) { return balances.value(type, "0").toDouble(); };

    // Output tax: 900 + 1,525.42; 900 + 1,525.43; 1,800 + 7,627.12. Input: 900, 900, 12,000.
    const double output = 900 + 900 + 1800 + 7627.12 + 3050.85;
    const double revenue = 10000 + 10000 + (50000 - 7627.12) + (20000 - 3050.85) + 500;
    const QList<Expected> figures{
        {"output CGST account", 2425.42, account("output_cgst_payable")},
        {"output SGST account", 2425.43, account("output_sgst_payable")},
        {"output IGST account", 9427.12, account("output_igst_payable")},
        {"input CGST account", 900, account("input_cgst_credit")},
        {"input SGST account", 900, account("input_sgst_credit")},
        {"input IGST account", 12000, account("input_igst_credit")},
        {"snapshot output_tax_payable", output, snapshot.value("output_tax_payable").toDouble(-1)},
        {"snapshot input_tax_credit", 13800, snapshot.value("input_tax_credit").toDouble(-1)},
        {"tax_collected", output, pl.value("tax_collected").toDouble(-1)},
        {"revenue", revenue, pl.value("revenue").toDouble(-1)},
        {"gst_sales", revenue - 500, pl.value("gst_sales").toDouble(-1)},
        {"non_gst_sales", 500, pl.value("non_gst_sales").toDouble(-1)},
        {"purchase_subtotal", 108400, pl.value("purchase_subtotal").toDouble(-1)},
        {"purchase_tax", 12000 + 1512, pl.value("purchase_tax").toDouble(-1)},
        {"claimable_input_tax_credit", 12000 + 1800, pl.value("claimable_input_tax_credit").toDouble(-1)},
        {"blocked_input_tax", 1512, pl.value("blocked_input_tax").toDouble(-1)},
        {"expense_tax", 1800, pl.value("expense_tax").toDouble(-1)},
        {"total_expenses", 10000, pl.value("total_expenses").toDouble(-1)},
        {"invoice_count", 5, pl.value("invoice_count").toDouble(-1)},
    };
    for (const Expected &e : figures)
        EXPECT_EQ(qRound64(e.seen * 100), qRound64(e.figure * 100)) << e.what << ": " << e.seen;
}
