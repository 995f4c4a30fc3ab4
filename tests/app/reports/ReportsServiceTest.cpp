// ReportsService against the local backend, on one shop's books made fresh for each test: the
// figures read from the business's summary functions, the snapshot's figures summed from its
// rows, and what a member whose figures are hidden, or who may not see reports, gets.
#include "AwaitTask.h"
#include "JsonReply.h"
#include "TestBackend.h"
#include "items/ItemsTestWorld.h"
#include "services/core/SupabaseDb.h"
#include "services/reports/OutstandingReportService.h"
#include "services/reports/ReportPeriod.h"
#include "services/reports/ReportsService.h"
#include "services/reports/ReportsTableSums.h"
#include "services/team/TeamService.h"
#include "utils/ErrorText.h"

#include <gtest/gtest.h>

namespace {

// March 2025 in India: 1 March 00:00 to 31 March 23:59:59.999 (+05:30).
const QDateTime marchStart(QDate(2025, 2, 28), QTime(18, 30), Qt::UTC);
// QTime holds nothing finer than a millisecond. The rest of that last millisecond is added when
// the bound is written as text, which is what lets INV-2, at 23:59:59.9995, count as March.
const QDateTime marchEnd(QDate(2025, 3, 31), QTime(18, 29, 59, 999), Qt::UTC);

class ReportsBooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        world = std::make_unique<ItemsTestWorld>();
        world->addItem("Rice", 10, 40, 100); // stock worth 400
        auto db = TestBackend::admin();
        const QList<PgParam> business{world->businessId.toUtf8()};
        // The rows as they stand, without the triggers that would post them to the ledger.
        db->exec("SET session_replication_role = replica");
        // The balances inserted next must be the only ones, as the snapshot is compared as a
        // whole.
        db->exec("DELETE FROM account_balances WHERE business_id = $1", business);
        // The receivable and liability balances are far off what the documents owe, so a snapshot
        // that took them from the ledger would stand out. The three input credits add up to 20 and
        // the two output taxes to 8.
        db->exec("INSERT INTO account_balances (business_id, account_type, balance) VALUES"
                 " ($1, 'cash', 1000), ($1, 'bank', 500), ($1, 'receivable', 99999), ($1, 'liability', 88888),"
                 " ($1, 'input_cgst_credit', 9), ($1, 'input_sgst_credit', 9), ($1, 'input_igst_credit', 2),"
                 " ($1, 'output_cgst_payable', 4), ($1, 'output_sgst_payable', 4)",
                 business);
        // The period's first instant and its very last (microseconds after its last millisecond
        // begins), a settled invoice inside, one just before (still open) and one just after.
        db->exec("INSERT INTO invoices (business_id, invoice_number, customer_name, invoice_type, payment_status,"
                 " subtotal, tax_amount, grand_total, total_cost, due_amount, created_at) VALUES"
                 " ($1, 'INV-1', 'Anita', 'gst_invoice', 'unpaid', 100, 18, 118, 40, 118, '2025-03-01T00:00:00+05:30'),"
                 " ($1, 'INV-2', 'Ravi', 'non_gst_invoice', 'partial', 90, 5, 100, 80, 30,"
                 "  '2025-03-31T23:59:59.9995+05:30'),"
                 " ($1, 'INV-3', 'Walk-in', 'gst_invoice', 'paid', 200, 10, 210, 50, 5, '2025-03-15T12:00:00+05:30'),"
                 " ($1, 'INV-0', 'Old', 'gst_invoice', 'unpaid', 1000, 0, 1000, 1, 7,"
                 "  '2025-02-28T23:59:59.999+05:30'),"
                 " ($1, 'INV-4', 'Next', 'gst_invoice', 'paid', 500, 0, 500, 1, 0, '2025-04-01T00:00:00+05:30')",
                 business);
        // B-0 is from February: it is outside the March purchases of 200 + 50 but still open, so
        // it counts in the liability, 236 + 40 = 276.
        db->exec("INSERT INTO purchase_bills (business_id, bill_number, supplier_name_snapshot, purchase_bill_type,"
                 " payment_status, subtotal, tax_amount, input_tax_credit_amount, blocked_tax_amount, due_amount,"
                 " created_at) VALUES"
                 " ($1, 'B-1', 'Kumar', 'gst_purchase', 'unpaid', 200, 36, 30, 6, 236, '2025-03-10T10:00:00+05:30'),"
                 " ($1, 'B-2', 'Lal', 'non_gst_purchase', 'paid', 50, 0, 0, 0, 0, '2025-03-11T10:00:00+05:30'),"
                 " ($1, 'B-0', 'Kumar', 'gst_purchase', 'partial', 999, 0, 0, 0, 40, '2025-02-01T10:00:00+05:30')",
                 business);
        // Four expenses fall in March: 300 + 20 + 30 + 100 = 450 before tax. The second Rent, of
        // 999, is dated 2 April and must stay out.
        db->exec("INSERT INTO expenses (business_id, category, amount, tax_amount, input_tax_credit_amount,"
                 " blocked_tax_amount, total_paid, source_account, created_at) VALUES"
                 " ($1, 'Rent', 300, 0, 0, 0, 300, 'cash', '2025-03-05T10:00:00+05:30'),"
                 " ($1, 'Tea', 20, 0, 0, 0, 20, 'cash', '2025-03-06T10:00:00+05:30'),"
                 " ($1, 'Tea', 30, 0, 0, 0, 30, 'cash', '2025-03-07T10:00:00+05:30'),"
                 " ($1, 'Internet', 100, 18, 10, 8, 118, 'bank', '2025-03-20T10:00:00+05:30'),"
                 " ($1, 'Rent', 999, 0, 0, 0, 999, 'cash', '2025-04-02T10:00:00+05:30')",
                 business);
    }

    // The report expected for March, put together by hand from the rows in SetUp. Without figures
    // shown, whatever rests on cost, purchases or profit keeps the value of a new report.
    static ProfitLossReport march(bool figuresShown)
    {
        ProfitLossReport report;
        report.revenue = 400; // 100 + 200 net of tax, the bill of supply's 100 in full
        report.gstSales = 300;
        report.nonGstSales = 100;
        // 18 + 10 from the two GST invoices. The 5 on the non-GST invoice is part of its revenue
        // instead.
        report.taxCollected = 28;
        report.expenseTax = 18;
        report.invoiceCount = 3;
        report.totalExpenses = 450;
        report.expenseCount = 4;
        // Largest amount first, each with its number of expenses: the two Teas, 20 + 30, come last
        // as 50.
        report.expenseByCategory = {{"Rent", 300, 1}, {"Internet", 100, 1}, {"Tea", 50, 2}};
        // These are the expense's shares, 10 claimable and 8 blocked. The bill's 30 and 6 are
        // added below only when purchases may be seen, giving 40 and 14.
        report.claimableInputTaxCredit = 10;
        report.blockedInputTax = 8;
        if (figuresShown) {
            report.purchaseSubtotal = 250;
            report.gstPurchaseSubtotal = 200;
            report.nonGstPurchaseSubtotal = 50;
            report.purchaseTax = 36;
            report.claimableInputTaxCredit += 30;
            report.blockedInputTax += 6;
            report.purchaseCount = 2;
            // Costs of 40 + 80 + 50 for the three March invoices. Then 400 - 170 = 230 gross, and
            // 230 - 450 of expenses = -220 net; the 250 of purchases is not deducted a second
            // time.
            report.cogs = 170;
            report.grossProfit = 230;
            report.netProfit = -220;
        }
        return report;
    }

    std::unique_ptr<ItemsTestWorld> world;
};

TEST_F(ReportsBooks, TheOwnerSeesEveryFigureOfTheBusiness)
{
    // Receivable and liability are what the open documents still owe, however old; the ledger's
    // own receivable and liability accounts are not them.
    const ReportsSnapshot snapshot = awaitTask(ReportsService::getSnapshot());
    // Net worth comes to 1791. The closing counts are the three open invoices and two open bills.
    // INV-3 is paid, so the 5 still in its due amount is left out of the 155.
    EXPECT_EQ(snapshot, (ReportsSnapshot{1000, 500, 118 + 30 + 7, 236 + 40, 20, 8, 400,
                                         400 + 1000 + 500 + 155 + 20 - 276 - 8, 3, 2}));
    EXPECT_EQ(awaitTask(ReportsService::getProfitLossReport(marchStart, marchEnd)), march(true));

    // A period that ends a millisecond earlier loses the bill of supply; one from the next
    // instant on holds nothing of March.
    const ProfitLossReport shorter =
        awaitTask(ReportsService::getProfitLossReport(marchStart, marchEnd.addMSecs(-1)));
    // INV-2 lies in the millisecond that was cut off; INV-1 and INV-3 remain.
    EXPECT_EQ(shorter.invoiceCount, 2);
    EXPECT_EQ(shorter.nonGstSales, 0);
    const ProfitLossReport april = awaitTask(
        ReportsService::getProfitLossReport(marchEnd.addMSecs(1), marchEnd.addMSecs(1).addSecs(3600)));
    // Only INV-4, stamped at exactly 00:00 on 1 April in India, which shows that the start bound
    // is inclusive and that March and April share no row.
    EXPECT_EQ(april.invoiceCount, 1);
    EXPECT_EQ(april.revenue, 500);
}

TEST_F(ReportsBooks, TheSummaryAndTheSummedRowsAgreeOnEveryFigure)
{
    const QJsonObject params{{"p_business_id", world->businessId}};
    // The same snapshot is fetched in two ways, from the server's summary function and by adding
    // up the rows, and the two must not drift apart.
    const QJsonObject summary = JsonReply::to<QJsonObject>(awaitTask(SupabaseDb::rpc("get_reports_snapshot", params)));
    const QJsonObject sums = awaitTask(ReportsTableSums::snapshotMap());
    // Checked in one direction: the summary may hold more keys than the sums, but a key of the
    // sums that the summary lacks is an error.
    for (const QString &key : sums.keys())
        EXPECT_TRUE(summary.contains(key)) << key.toStdString();
    // Both maps go through the same conversion with the same further arguments, so a difference
    // can only come from the maps.
    EXPECT_EQ(ReportsSnapshot::fromMap(summary, 0, false), ReportsSnapshot::fromMap(sums, 0, false));

    QJsonObject periodParams = params;
    // The bounds are sent as text made by the app's own helpers, so that the function is tried
    // with just what they produce.
    periodParams.insert("p_start_date", ReportPeriods::startText(marchStart));
    periodParams.insert("p_end_date", ReportPeriods::endText(marchEnd));
    const QJsonObject periodSummary =
        JsonReply::to<QJsonObject>(awaitTask(SupabaseDb::rpc("get_profit_loss_report", periodParams)));
    // The sorted keys pin the exact set the function returns: a key added, dropped or renamed
    // fails here, even where its value would not show in the report.
    QStringList keys = periodSummary.keys();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"blocked_input_tax", "claimable_input_tax_credit", "cogs", "expense_by_category",
                                 "expense_count", "expense_tax", "gross_profit", "gst_purchase_subtotal", "gst_sales",
                                 "invoice_count", "net_profit", "non_gst_purchase_subtotal", "non_gst_sales",
                                 "purchase_count", "purchase_subtotal", "purchase_tax", "revenue", "tax_collected",
                                 "total_expenses"}));
    EXPECT_EQ(ProfitLossReport::fromMap(periodSummary, false), march(true));
}

TEST_F(ReportsBooks, AMemberTheServerRefusesGetsTheRefusalNotFiguresSummedFromTheRowsTheyRead)
{
    // Invoices and purchase bills are theirs to read, the reports are not.
    const ItemsTestWorld::Person member = ItemsTestWorld::newPerson();
    // This member may create invoices and has no hidden figures, so the refusal can only be about
    // the missing right to reports.
    ItemsTestWorld::join(world->owner, world->businessId, member, {"create_invoice"}, false);
    world->signIn(member, world->businessId);
    // Stays as it is if nothing is thrown, so a call that wrongly succeeds fails the comparison
    // below.
    QString failure = "(no failure)";
    try {
        awaitTask(ReportsService::getProfitLossReport(marchStart, marchEnd));
    } catch (...) {
        // std::current_exception() holds the error only inside the handler, so the text has to be
        // made here.
        failure = ErrorText::forDisplay(std::current_exception());
    }
    EXPECT_EQ(failure, "You do not have permission to view reports");
}

TEST_F(ReportsBooks, AMemberWithHiddenFiguresSeesNeitherCostNorProfitNorStock)
{
    const ItemsTestWorld::Person member = ItemsTestWorld::newPerson();
    ItemsTestWorld::join(world->owner, world->businessId, member, {"full_control"}, true);
    world->signIn(member, world->businessId);
    // Stops early if the sign-in did not bring the flag along; the checks below would otherwise
    // fail for a less obvious reason.
    ASSERT_TRUE(TeamService::figuresHidden());

    // The purchase bills are cost documents such a member reads none of.
    const ReportsSnapshot snapshot = awaitTask(ReportsService::getSnapshot());
    // Liability, stock, net worth and the count of open bills are 0, while cash, bank, the 155
    // receivable and the tax balances stay as the owner sees them.
    EXPECT_EQ(snapshot, (ReportsSnapshot{1000, 500, 155, 0, 20, 8, 0, 0, 3, 0}));
    // The claimable credit is 10 here and not 40, since the bill's 30 is out of this member's
    // sight.
    EXPECT_EQ(awaitTask(ReportsService::getProfitLossReport(marchStart, marchEnd)), march(false));
}

TEST_F(ReportsBooks, OutstandingTotalsCoverEveryOpenDocumentNewestListedFirst)
{
    const OutstandingReport report = awaitTask(OutstandingReportService::load());
    ASSERT_TRUE(report.totals);
    // 118 + 30 + 7 and 236 + 40. No period applies, so February's documents count, while the paid
    // INV-3 does not.
    EXPECT_EQ(*report.totals, (OutstandingTotals{155, 276}));
    QStringList invoices, bills;
    for (const OutstandingDocument &document : report.invoices)
        invoices << document.number + " " + document.party + " " + QString::number(document.dueAmount);
    for (const OutstandingDocument &document : report.bills)
        bills << document.number + " " + QString::number(document.dueAmount);
    // By creation date: 31 March, 1 March, then 28 February. The bills follow the same rule, 10
    // March before 1 February.
    EXPECT_EQ(invoices, QStringList({"INV-2 Ravi 30", "INV-1 Anita 118", "INV-0 Old 7"}));
    EXPECT_EQ(bills, QStringList({"B-1 236", "B-0 40"}));
}

} // namespace
