// The report functions add up exactly the rows of their business and period: India days and
// period ends, invoice and bill types, claimed and blocked tax, expense categories, open
// documents; a member whose figures are hidden gets no cost, profit or stock value.
#include "ReportsFixture.h"

#include <QJsonArray>
#include <optional>

namespace {

using ReportFigures = ReportsFixture;
// A caller, and whether their figures are hidden.
using Viewer = std::pair<QString, bool>;

// One expected value of a report, for a caller who sees everything and for one whose figures are
// hidden. An empty `hidden` differs from 0: the key must then be absent, whereas 0 must be present
// as a number.
struct Figure {
    const char *key;
    double owner;
    std::optional<double> hidden;   // none: left out of the hidden member's answer
};

// Checks only the listed keys, so a report may carry others without failing.
void expectFigures(const QJsonObject &seen, const QList<Figure> &figures, bool hiddenView)
{
    for (const Figure &f : figures) {
        if (hiddenView && !f.hidden) {
            EXPECT_FALSE(seen.contains(f.key)) << f.key << " is withheld";
            continue;
        }
        // Without the type check a missing key would read as 0 and pass wherever 0 is expected.
        // ASSERT leaves only this helper: the remaining figures of the list are skipped, but the
        // calling test goes on.
        ASSERT_TRUE(seen.value(f.key).isDouble()) << f.key;
        EXPECT_DOUBLE_EQ(seen.value(f.key).toDouble(), hiddenView ? *f.hidden : f.owner) << f.key;
    }
}

// Sums the ledger balances of the named accounts, counting an account with no entry as 0. The
// books are read anew on each call.
double balanceOf(const QString &businessId, const QStringList &accounts)
{
    const BusinessBooks books = BusinessBooks::read(businessId);
    double sum = 0;
    for (const QString &account : accounts)
        sum += books.balances.value(account, "0").toDouble();
    return sum;
}

// Reads the profit in hundredths as a whole number and scales it back, so 12.34 travels as 1234.
double storedProfit(qint64 invoiceId)
{
    return BusinessWorld::count("SELECT (total_profit * 100)::bigint FROM invoices WHERE id = $1",
                                {QByteArray::number(invoiceId)}) / 100.0;
}

// The reports give one figure for input tax and one for output tax, each the sum of its CGST,
// SGST, IGST and VAT accounts.
const QStringList inputAccounts{"input_cgst_credit", "input_sgst_credit", "input_igst_credit", "input_vat_credit"};
const QStringList outputAccounts{"output_cgst_payable", "output_sgst_payable", "output_igst_payable",
                                 "output_vat_payable"};

// The derived figures follow from the rows: gross profit is 200 - 120 = 80 and net profit 80 -
// 10825 = -10745. The cost is that of the goods sold, not the 900 of purchases, and the claimed
// 1800 is not part of the expenses. Claimable tax is 90 + 1800 = 1890 and blocked tax 12 + 25 =
// 37; without the purchase bills the hidden member is left with 1800 and 25.
TEST_F(ReportFigures, ProfitAndLossOfMarchByTypeWithBothEndsIncluded)
{
    // Revenue: the tax invoice's 100 net of its 18, the bill of supply's 100; cost 40 + 80.
    // Purchases 500 (90 claimed) + 100 (12 blocked) + 300 without tax; expenses 10000 (1800
    // claimed) + 240 + 60 + 525 (25 blocked). The hidden member reads no purchase bill at all.
    const QList<Figure> figures{
        {"revenue", 200, 200},
        {"gst_sales", 100, 100},
        {"non_gst_sales", 100, 100},
        {"tax_collected", 18, 18},
        {"purchase_subtotal", 900, 0},
        {"gst_purchase_subtotal", 600, 0},
        {"non_gst_purchase_subtotal", 300, 0},
        {"purchase_tax", 102, 0},
        {"expense_tax", 1825, 1825},
        {"claimable_input_tax_credit", 1890, 1800},
        {"blocked_input_tax", 37, 25},
        {"cogs", 120, std::nullopt},
        {"gross_profit", 80, std::nullopt},
        {"invoice_count", 2, 2},
        {"purchase_count", 3, 0},
        {"total_expenses", 10825, 10825},
        {"expense_count", 4, 4},
        {"net_profit", -10745, std::nullopt},
    };
    // Arrays compare in order, so the categories must come largest total first. Food & Meals joins
    // two expenses, 240 + 60. The hidden member gets the same list.
    const QJsonArray categories{QJsonObject{{"category", "Rent"}, {"total", 10000}, {"count", 1}},
                                QJsonObject{{"category", "Travel"}, {"total", 525}, {"count", 1}},
                                QJsonObject{{"category", "Food & Meals"}, {"total", 300}, {"count", 2}}};
    for (const auto &[user, hiddenView] : QList<Viewer>{{w.ownerA, false}, {w.fullControl, false}, {hidden, true}}) {
        SCOPED_TRACE(hiddenView ? "hidden figures" : "figures shown");
        const QJsonObject report = march(user);
        expectFigures(report, figures, hiddenView);
        EXPECT_EQ(report.value("expense_by_category").toArray(), categories);
    }
}

TEST_F(ReportFigures, PeriodsTakeRowsFromTheirFirstToTheirLastInstant)
{
    // Both ends of a period are included, and India is 5:30 ahead of UTC. March 1 at 00:00Z is
    // 05:30 in India, so the UTC case loses the invoice and the expense dated at India's midnight:
    // 1 of March's 2 invoices, 3 of its 4 expenses and 100 of its 200 revenue. Its end,
    // 18:29:59.999Z, is still the last millisecond of March 31 in India. A reversed period is
    // expected to give zeros, not a refusal.
    struct Case {
        const char *name, *start, *end;
        int invoices, bills, expenses;
        double revenue;
    } cases[] = {
        {"March's first instant alone", "2025-03-01T00:00:00+05:30", "2025-03-01T00:00:00+05:30", 1, 0, 1, 100},
        {"March 31 as an India day", "2025-03-31T00:00:00+05:30", "2025-03-31T23:59:59.999+05:30", 1, 1, 1, 100},
        {"up to the instant before March", "2025-02-01T00:00:00+05:30", "2025-02-28T23:59:59.999+05:30", 1, 1, 0, 200},
        {"March 1 in UTC misses India's first hours", "2025-03-01T00:00:00Z", "2025-03-31T18:29:59.999Z", 1, 3, 3,
         100},
        {"April from its first instant", "2025-04-01T00:00:00+05:30", "2025-04-30T23:59:59+05:30", 1, 0, 1, 500},
        {"an end before the start", "2025-03-31T00:00:00+05:30", "2025-03-01T00:00:00+05:30", 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject report = answer(w.ownerA, "get_profit_loss_report", {{"p_start_date", c.start},
                                                                               {"p_end_date", c.end}});
        EXPECT_EQ(report.value("invoice_count").toInteger(), c.invoices);
        EXPECT_EQ(report.value("purchase_count").toInteger(), c.bills);
        EXPECT_EQ(report.value("expense_count").toInteger(), c.expenses);
        EXPECT_DOUBLE_EQ(report.value("revenue").toDouble(), c.revenue);
    }
}

TEST_F(ReportFigures, DashboardCountsTodayInIndiaTimeAndTheFiveNewestBills)
{
    // Profit and balances are read from the database instead of being written as literals, so the
    // dashboard is held to what the books say.
    const double profit = storedProfit(atMidnight) + storedProfit(lastOfToday);
    // Net worth without stock: cash, bank, receivables and input tax, less liabilities and output
    // tax. The owner's figure adds the stock, 240 + 100 + 501 + 10 = 851. The hidden member gets
    // this sum alone, whereas get_reports_snapshot leaves net_worth out for them.
    const double money = balanceOf(w.businessA, {"cash"}) + balanceOf(w.businessA, {"bank"})
                         + balanceOf(w.businessA, {"receivable"}) + balanceOf(w.businessA, inputAccounts)
                         - balanceOf(w.businessA, {"liability"}) - balanceOf(w.businessA, outputAccounts);
    // Stock at cost: rice 6 x 40, dal 5 x 20, oil 5.01 x 100, soap 1 x 10.
    const QList<Figure> figures{
        {"total_items", 5, 5},
        {"low_stock_items", 2, 2},   // dal (5) and soap (1); not oil (5.01), salt (0) or rice (6)
        {"total_customers", 2, 2},
        {"total_suppliers", 1, 1},
        {"today_sales", 150, 150},   // midnight's 100 and the last instant's 50
        {"today_profit", profit, std::nullopt},
        {"due_today", 1, 1},         // the bill of supply; not the paid one, nor B's
        {"overdue", 1, 1},
        {"cash", balanceOf(w.businessA, {"cash"}), balanceOf(w.businessA, {"cash"})},
        {"bank", balanceOf(w.businessA, {"bank"}), balanceOf(w.businessA, {"bank"})},
        {"receivable", balanceOf(w.businessA, {"receivable"}), balanceOf(w.businessA, {"receivable"})},
        {"liability", balanceOf(w.businessA, {"liability"}), balanceOf(w.businessA, {"liability"})},
        {"input_tax_credit", balanceOf(w.businessA, inputAccounts), balanceOf(w.businessA, inputAccounts)},
        {"output_tax_payable", balanceOf(w.businessA, outputAccounts), balanceOf(w.businessA, outputAccounts)},
        {"stock_value", 851, std::nullopt},
        {"net_worth", money + 851, money},
    };
    // Newest first and not limited to today: the bill of the next midnight leads the list although
    // today_sales leaves it out.
    const QList<qint64> newest{nextMidnight, lastOfToday, atMidnight, beforeToday, afterPeriod};
    for (const auto &[user, hiddenView] : QList<Viewer>{{w.ownerA, false}, {hidden, true}}) {
        SCOPED_TRACE(hiddenView ? "hidden figures" : "figures shown");
        const QJsonObject summary = answer(user, "get_dashboard_snapshot_by_business");
        expectFigures(summary, figures, hiddenView);
        QList<qint64> listed;
        for (const QJsonValue &bill : summary.value("recent_bills").toArray())
            listed << bill.toObject().value("id").toInteger();
        EXPECT_EQ(listed, newest);
        // The leading bill is the one dated at the next midnight, as the created_at check below
        // confirms.
        const QJsonObject first = summary.value("recent_bills").toArray().first().toObject();
        EXPECT_DOUBLE_EQ(first.value("grand_total").toDouble(), 900);
        EXPECT_EQ(first.value("payment_status").toString(), "paid");
        EXPECT_EQ(first.value("customer_name").toString(), "Walk-in");
        EXPECT_FALSE(first.value("invoice_number").toString().isEmpty());
        // QDateTime compares instants, so the offset in which the server writes the time does not
        // matter.
        EXPECT_EQ(QDateTime::fromString(first.value("created_at").toString(), Qt::ISODateWithMs),
                  todayStart.addDays(1));
    }
}

TEST_F(ReportFigures, DashboardWithoutABusinessNamedIsTheCallersOwn)
{
    // The whole answers are compared, so the two functions must agree on every key and not just on
    // the totals.
    EXPECT_EQ(answer(w.ownerA, "get_dashboard_snapshot", {}, false),
              answer(w.ownerA, "get_dashboard_snapshot_by_business"));
    // A member's own business is the one they belong to, seen as they may see it.
    const QJsonObject member = answer(hidden, "get_dashboard_snapshot", {}, false);
    EXPECT_EQ(member, answer(hidden, "get_dashboard_snapshot_by_business"));
    // Falling back to the member's business must not lift the hiding of figures.
    EXPECT_FALSE(member.contains("today_profit"));
    const QJsonObject other = answer(w.ownerB, "get_dashboard_snapshot", {}, false);
    // Business B holds 1 item and sales of 5000 against A's 5 and 150, so an answer from the wrong
    // business would show.
    EXPECT_EQ(other.value("total_items").toInteger(), 1);
    EXPECT_DOUBLE_EQ(other.value("today_sales").toDouble(), 5000);
    // Someone who belongs to no business sees an empty one.
    const QJsonObject none = answer(w.stranger, "get_dashboard_snapshot", {}, false);
    EXPECT_EQ(none.value("total_items").toInteger(), 0);
    EXPECT_DOUBLE_EQ(none.value("today_sales").toDouble(), 0);
    EXPECT_EQ(none.value("recent_bills").toArray(), QJsonArray());
}

TEST_F(ReportFigures, SnapshotAndOutstandingAddUpEveryOpenDocument)
{
    // Open invoices: the bill of supply (100), the partly paid one (150), today's credit (50).
    // Open bills: 590, 200 of the partly paid 300, and 1000 from February.
    const double cash = balanceOf(w.businessA, {"cash"}), bank = balanceOf(w.businessA, {"bank"});
    // Cash, bank and tax balances come from the ledger, while the receivable and the liability are
    // fixed by the open documents: 100 + 150 + 50 = 300 and 590 + 200 + 1000 = 1790.
    const double input = balanceOf(w.businessA, inputAccounts), output = balanceOf(w.businessA, outputAccounts);
    // For the hidden member the bills' liability and count are 0 here, not absent. Stock value and
    // net worth are left out altogether.
    const QList<Figure> snapshot{
        {"cash", cash, cash},
        {"bank", bank, bank},
        {"receivable", 300, 300},
        {"liability", 1790, 0},
        {"input_tax_credit", input, input},
        {"output_tax_payable", output, output},
        {"unpaid_invoices_count", 3, 3},
        {"unpaid_purchase_bills_count", 3, 0},
        {"stock_value", 851, std::nullopt},
        {"net_worth", 851 + cash + bank + 300 + input - 1790 - output, std::nullopt},
    };
    // The same four figures as in the snapshot, with receivable and liability under the names
    // total_receivable and total_payable. Both functions must agree for every viewer.
    const QList<Figure> outstanding{
        {"total_receivable", 300, 300},
        {"total_payable", 1790, 0},
        {"unpaid_invoices_count", 3, 3},
        {"unpaid_purchase_bills_count", 3, 0},
    };
    for (const auto &[user, hiddenView] : QList<Viewer>{{w.ownerA, false}, {w.fullControl, false}, {hidden, true}}) {
        SCOPED_TRACE(hiddenView ? "hidden figures" : "figures shown");
        expectFigures(answer(user, "get_reports_snapshot"), snapshot, hiddenView);
        expectFigures(answer(user, "get_outstanding_summary"), outstanding, hiddenView);
    }
    // Without a business named, the caller's own.
    EXPECT_EQ(answer(w.ownerA, "get_reports_snapshot", {{"p_business_id", QJsonValue()}}, false),
              answer(w.ownerA, "get_reports_snapshot"));
    EXPECT_EQ(answer(w.ownerA, "get_outstanding_summary", {}, false), answer(w.ownerA, "get_outstanding_summary"));
    // Owner B names their own business. Its 5000 and 8260 are far from A's 300 and 1790, so rows
    // counted across businesses would show in either total.
    const QJsonObject b = answer(w.ownerB, "get_outstanding_summary", {{"p_business_id", w.businessB}}, false);
    EXPECT_DOUBLE_EQ(b.value("total_receivable").toDouble(), 5000);
    EXPECT_DOUBLE_EQ(b.value("total_payable").toDouble(), 8260);
}

} // namespace
