// The reports screen and the outstanding report against the local backend, on a small shop's
// books of this month and the last: the figures of the chosen period, the tax switch's GST part,
// what a member whose figures are hidden sees, and the detailed reports the tiles open.
#include "AwaitTask.h"
#include "TestBackend.h"
#include "WidgetTest.h"
#include "items/ItemsTestWorld.h"
#include "screens/items/StockReportScreen.h"
#include "screens/reports/OutstandingReportScreen.h"
#include "screens/reports/ReportTexts.h"
#include "screens/reports/ReportsScreen.h"
#include "screens/reports/SalesReportScreen.h"
#include "utils/CurrencyFormat.h"
#include "utils/IstTime.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Navigator is called without naming a host, so a test builds a Window before it pushes a screen
// and keeps it in scope while the screen is used. The fixed size keeps the layout the same from
// run to run.
struct Window {
    NavigatorHost host;
    Window()
    {
        host.resize(1280, 900);
        host.show();
    }
};

// Gives "(none)" for an absent label, which no expected amount equals, so a row that was not built
// shows up as a plain mismatch.
QString text(const QObject *root, const QString &name)
{
    const QLabel *label = child<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("(none)");
}

// Expected amounts pass through the app's own formatter, so these tests pin the amounts and not
// the currency's layout.
QString money(double amount)
{
    return CurrencyFormat::format(amount);
}

class ReportsScreenBooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        world = std::make_unique<ItemsTestWorld>();
        world->addItem("Rice", 10, 40, 100); // stock worth 400
        auto db = TestBackend::admin();
        // The shop's id is $1 in the statements below, which keeps them to this test's own shop.
        const QList<PgParam> business{world->businessId.toUtf8()};
        // The rows as they stand, without the triggers that would post them to the ledger.
        db->exec("SET session_replication_role = replica");
        // Clears whatever balances the shop already has, so that those inserted next are the only
        // ones and the net worth can be worked out by hand.
        db->exec("DELETE FROM account_balances WHERE business_id = $1", business);
        // No receivable or liability account is given. The 148 and 236 that the tests expect can
        // therefore only come from the open invoices and the open bill.
        db->exec("INSERT INTO account_balances (business_id, account_type, balance) VALUES"
                 " ($1, 'cash', 1000), ($1, 'bank', 500), ($1, 'input_cgst_credit', 9), ($1, 'output_cgst_payable', 4)",
                 business);
        // This month's rows a minute ago; last month's ten days before this India month began.
        db->exec("INSERT INTO invoices (business_id, invoice_number, customer_name, invoice_type, payment_status,"
                 " subtotal, tax_amount, grand_total, total_cost, due_amount, created_at) VALUES"
                 " ($1, 'INV-1', 'Anita', 'gst_invoice', 'unpaid', 100, 18, 118, 40, 118, now() - interval '2 minutes'),"
                 " ($1, 'INV-2', 'Ravi', 'non_gst_invoice', 'partial', 90, 5, 100, 80, 30, now() - interval '1 minute'),"
                 " ($1, 'INV-0', 'Old', 'gst_invoice', 'paid', 1000, 0, 1000, 1, 0,"
                 "  (date_trunc('month', now() AT TIME ZONE 'Asia/Kolkata') - interval '10 days') AT TIME ZONE 'Asia/Kolkata')",
                 business);
        // The bill owes 236, its subtotal of 200 plus 36 tax. Of that tax 30 can be claimed and 6
        // is blocked, so a figure that took the full tax as credit would show.
        db->exec("INSERT INTO purchase_bills (business_id, bill_number, supplier_name_snapshot, purchase_bill_type,"
                 " payment_status, subtotal, tax_amount, input_tax_credit_amount, blocked_tax_amount, due_amount,"
                 " created_at) VALUES"
                 " ($1, 'B-1', 'Kumar', 'gst_purchase', 'unpaid', 200, 36, 30, 6, 236, now() - interval '1 minute')",
                 business);
        // An expense without tax: it lowers the profit by 300 and leaves the GST figures alone.
        db->exec("INSERT INTO expenses (business_id, category, amount, tax_amount, input_tax_credit_amount,"
                 " blocked_tax_amount, total_paid, source_account, created_at) VALUES"
                 " ($1, 'Rent', 300, 0, 0, 0, 300, 'cash', now() - interval '1 minute')",
                 business);
    }

    // Writes the switch straight into the shop's profile row. It has to be called before the
    // screen is opened, as an open screen is not told of the change.
    void setTaxSwitch(bool on)
    {
        auto db = TestBackend::admin();
        db->exec("UPDATE business_profiles SET tax_system_enabled = $2 WHERE business_id = $1",
                 {world->businessId.toUtf8(), on ? "true" : "false"});
    }

    // The reports page pushed on a window, once its figures are in.
    ReportsScreen *openReports()
    {
        auto *screen = new ReportsScreen;
        Navigator::push(screen);
        // Null when the load does not end in time or ends without figures. Callers assert on the
        // result before using it.
        if (!waitUntil([&] { return !screen->isLoading(); }) || !screen->figures())
            return nullptr;
        return screen;
    }

    std::unique_ptr<ItemsTestWorld> world;
};

TEST_F(ReportsScreenBooks, ShowsThePeriodsFiguresAndTheGstPartOnlyWithTheTaxSwitchOn)
{
    // The same books are shown twice, each time in a new window, so that whatever differs between
    // the rounds comes from the switch alone.
    for (const bool taxOn : {false, true}) {
        SCOPED_TRACE(taxOn ? "tax switch on" : "tax switch off");
        setTaxSwitch(taxOn);
        Window window;
        ReportsScreen *screen = openReports();
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->period(), ReportPeriod::ThisMonth);
        EXPECT_TRUE(child<QPushButton>(screen, "periodChip:This Month")->isChecked());

        // Net worth: stock + cash + bank + receivable + input credit - liability - output tax, and
        // the caption names each of them.
        EXPECT_EQ(text(screen, "netWorthValue"), money(400 + 1000 + 500 + 148 + 9 - 236 - 4));
        // The caption must name the two tax accounts even with the tax switch off, because they
        // are part of the sum either way: the net worth is 1817 in both rounds.
        for (const char *account : {"Stock", "Cash", "Bank", "Receivable", "Input Tax Credit", "Liability",
                                    "Output Tax Payable"})
            EXPECT_TRUE(text(screen, "netWorthCaption").contains(account)) << account;
        // The dues of the two open invoices, 118 + 30. Last month's invoice is paid and adds
        // nothing.
        EXPECT_EQ(text(screen, "snapshotValue:Receivable"), money(148));
        EXPECT_TRUE(text(screen, "snapshotValueNote:Receivable").contains("open")) << "from open documents";
        // Two open invoices and one open bill.
        EXPECT_EQ(text(screen, "snapshotValue:Unpaid Items"), "3");

        // This month: the two invoices, the bill and the rent; last month's sale stays out.
        EXPECT_EQ(text(screen, "plValue:Revenue (Net Sales)"), money(200));
        // The costs of the two invoices, 40 + 80. The row carries a true minus sign (U+2212) and a
        // space before the amount, not a hyphen.
        EXPECT_EQ(text(screen, "plValue:COGS"), "\u2212 " + money(120));
        // Revenue is 200: the GST invoice counts its subtotal of 100, the non-GST one its grand
        // total of 100. Less the cost of 120 that leaves 80, and 80 / 200 is the 40.0% below.
        EXPECT_EQ(text(screen, "plValue:Gross Profit"), money(80));
        EXPECT_EQ(text(screen, "plValueNote:Gross Profit"), "40.0% margin");
        // 80 gross less 300 rent is -220. The purchase bill is not deducted, since the cost of
        // goods already stands for what was sold.
        EXPECT_EQ(text(screen, "plResultTitle"), "Net Loss");
        // The result card leaves the sign to its title, "Net Loss", and shows the bare 220, while
        // the Net Profit row below it shows -220.
        EXPECT_EQ(text(screen, "plResultValue"), money(220));
        EXPECT_EQ(text(screen, "plValue:Net Profit"), money(-220));
        EXPECT_EQ(text(screen, "statValue:Invoices"), "2");
        // 200 of revenue over 2 invoices.
        EXPECT_EQ(text(screen, "statValue:Avg Invoice"), ReportTexts::compactCurrency(100));
        EXPECT_TRUE(child<QWidget>(screen, "expenseCategory:Rent"));
        EXPECT_TRUE(child<QWidget>(screen, "section:Revenue Allocation"));

        // The GST part, in the profit and loss, the snapshot and its own summary.
        EXPECT_EQ(child<QWidget>(screen, "plValue:GST Sales") != nullptr, taxOn);
        // child() gives null for a widget that is not there, so one comparison checks presence
        // with the switch on and absence with it off.
        EXPECT_EQ(child<QWidget>(screen, "snapshotValue:Input Tax Credit") != nullptr, taxOn);
        EXPECT_EQ(child<QWidget>(screen, "section:GST Summary") != nullptr, taxOn);
        if (taxOn) {
            // Only the GST invoice's 18 is tax collected. The 5 recorded on the non-GST invoice is
            // already inside its revenue.
            EXPECT_EQ(text(screen, "plValue:Tax Collected"), money(18));
            // The period's credit comes from the bill's claimable 30, not from the ledger's input
            // credit balance of 9.
            EXPECT_EQ(text(screen, "gstValue:Input Tax Credit"), money(30));
            // 18 collected less 30 claimable is -12: more credit than tax owed.
            EXPECT_EQ(text(screen, "gstValue:Net GST Position"), money(18 - 30));
        }

        // Last month's chip: that month's one sale, under that month's dates.
        click(screen, "periodChip:Last Month");
        // The period is checked along with the loading state, so the figures of This Month, still
        // there from before the click, cannot end the wait.
        WAIT_UNTIL(!screen->isLoading() && screen->figures() && screen->figures()->period == ReportPeriod::LastMonth, 15000);
        EXPECT_TRUE(child<QPushButton>(screen, "periodChip:Last Month")->isChecked());
        EXPECT_FALSE(child<QPushButton>(screen, "periodChip:This Month")->isChecked());
        EXPECT_EQ(text(screen, "plValue:Revenue (Net Sales)"), money(1000));
        // Worked out from the India date, as the screen's periods are. On any day of March 2026
        // the start is 1 March, a month back gives 1 February and a day back gives 28 February.
        const QDate monthStart(IstTime::now().date().year(), IstTime::now().date().month(), 1);
        EXPECT_EQ(text(screen, "periodLine"), ReportTexts::shortDate(monthStart.addMonths(-1)) + " \u2014 "
                                                  + ReportTexts::shortDate(monthStart.addDays(-1)));
        EXPECT_EQ(text(screen, "netWorthValue"), money(1817)) << "the balances do not follow the period";
    }
}

TEST_F(ReportsScreenBooks, AMemberWithHiddenFiguresSeesNoProfitCostStockOrNetWorth)
{
    // The switch is on so that the GST summary can be checked too: hiding figures must not take it
    // away.
    setTaxSwitch(true);
    const ItemsTestWorld::Person member = ItemsTestWorld::newPerson();
    // The member gets full control and, by the last argument, hidden figures. Full control must
    // not bring the figures back. The membership has to exist before the member signs in to the
    // shop.
    ItemsTestWorld::join(world->owner, world->businessId, member, {"full_control"}, true);
    world->signIn(member, world->businessId);
    Window window;
    ReportsScreen *screen = openReports();
    ASSERT_TRUE(screen);
    for (const char *absent : {"netWorth", "plCard", "section:Profit & Loss", "section:Period Stats",
                               "section:Expense Breakdown", "section:Revenue Allocation"})
        EXPECT_FALSE(child<QWidget>(screen, absent)) << absent;
    // The tile stays and says "Hidden"; a 0 would read as an empty stock room.
    EXPECT_EQ(text(screen, "snapshotValue:Stock Value"), "Hidden");
    EXPECT_EQ(text(screen, "snapshotValue:Cash in Hand"), money(1000));
    EXPECT_EQ(text(screen, "snapshotValue:Receivable"), money(148));
    // The purchase bills are hidden from this member: their dues are not a 0.
    EXPECT_EQ(text(screen, "snapshotValue:Liability"), "Hidden");
    // This count takes in the bills as well. Showing only the 2 invoices would pass a part off as
    // the whole.
    EXPECT_EQ(text(screen, "snapshotValue:Unpaid Items"), "Hidden");
    // The GST summary stays: it holds no cost or profit.
    EXPECT_TRUE(child<QWidget>(screen, "section:GST Summary"));
    EXPECT_EQ(text(screen, "gstValue:Output Tax Collected"), money(18));
    // Sweeps all the labels, so a cost or profit row placed outside the sections named above is
    // caught too.
    for (QLabel *label : screen->findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains("COGS") || label->text().contains("Gross Profit")) << label->text().toStdString();

    auto *outstanding = new OutstandingReportScreen;
    Navigator::push(outstanding);
    WAIT_UNTIL(child<QLabel>(outstanding, "receivableTotalValue"), 15000);
    EXPECT_EQ(text(outstanding, "receivableTotalValue"), money(148));
    EXPECT_EQ(text(outstanding, "payableTotalValue"), "Hidden");
    // Hidden dues and no dues are different messages: telling this member that nothing is owed
    // would be wrong, as the shop owes 236.
    EXPECT_TRUE(child<QWidget>(outstanding, "supplierDuesHidden"));
    EXPECT_FALSE(child<QWidget>(outstanding, "noSupplierDues"));
}

TEST_F(ReportsScreenBooks, EachTileOpensItsReportOnTop)
{
    Window window;
    ReportsScreen *screen = openReports();
    ASSERT_TRUE(screen);
    const struct {
        const char *tile;
        // Tests the type of the page on top; qobject_cast gives null for a page of another class,
        // and also for a null pointer.
        std::function<bool(QWidget *)> opened;
    } tiles[] = {
        {"reportTile:Sales Report", [](QWidget *top) { return qobject_cast<SalesReportScreen *>(top) != nullptr; }},
        {"reportTile:Stock Report", [](QWidget *top) { return qobject_cast<StockReportScreen *>(top) != nullptr; }},
        {"reportTile:Outstanding Report",
         [](QWidget *top) { return qobject_cast<OutstandingReportScreen *>(top) != nullptr; }},
    };
    for (const auto &t : tiles) {
        SCOPED_TRACE(t.tile);
        click(screen, t.tile);
        WAIT_UNTIL(t.opened(Navigator::top()), 5000);
        Navigator::pop(Navigator::top());
        // Waits for the reports page to be back on top, since the next tile is clicked on it.
        WAIT_UNTIL(Navigator::top() == screen, 5000);
        EXPECT_FALSE(screen->isLoading()) << "closing a report reloads nothing";
    }
}

TEST_F(ReportsScreenBooks, TheOutstandingReportListsOpenDocumentsNewestFirstWithTotalsOverAll)
{
    Window window;
    auto *screen = new OutstandingReportScreen;
    Navigator::push(screen);
    WAIT_UNTIL(!screen->isLoading(), 15000);
    // The message is only evaluated when the assertion fails, which is just when failure() holds a
    // text to dereference.
    ASSERT_FALSE(screen->failure()) << screen->failure()->toStdString();
    EXPECT_EQ(text(screen, "receivableTotalValue"), money(148));
    EXPECT_EQ(text(screen, "payableTotalValue"), money(236));
    EXPECT_FALSE(child<QWidget>(screen, "totalsUnavailable"));
    QStringList invoices;
    for (QWidget *card : screen->findChildren<QWidget *>("invoiceCard"))
        invoices << text(card, "documentNumber") + " " + text(card, "documentParty") + " " + text(card, "documentDue");
    // INV-2 was made a minute ago and INV-1 two minutes ago, so INV-2 comes first. The paid INV-0
    // is not listed.
    EXPECT_EQ(invoices, QStringList({"INV-2 Ravi " + money(30), "INV-1 Anita " + money(118)}));
    const QList<QWidget *> bills = screen->findChildren<QWidget *>("billCard");
    ASSERT_EQ(bills.size(), 1);
    EXPECT_EQ(text(bills[0], "documentNumber"), "B-1");
    EXPECT_EQ(text(bills[0], "documentDate"), IstTime::now().addSecs(-60).date().toString("d/M/yyyy"));
    EXPECT_TRUE(child<QWidget>(screen, "appBar"));

    // Once everything is paid: both lists say so and the totals are 0.
    TestBackend::admin()->exec("UPDATE invoices SET payment_status = 'paid' WHERE business_id = $1",
                               {world->businessId.toUtf8()});
    TestBackend::admin()->exec("UPDATE purchase_bills SET payment_status = 'paid' WHERE business_id = $1",
                               {world->businessId.toUtf8()});
    // The rows were changed behind the screen's back, so it has to read again.
    click(screen, "reloadButton");
    WAIT_UNTIL(!screen->isLoading() && child<QWidget>(screen, "noUnpaidInvoices"), 15000);
    EXPECT_TRUE(child<QWidget>(screen, "noSupplierDues"));
    // Only the payment status was changed and the rows still carry their old due amounts. A total
    // of 0 shows that paid documents are left out by status, not by amount.
    EXPECT_EQ(text(screen, "receivableTotalValue"), money(0));
    EXPECT_EQ(text(screen, "payableTotalValue"), money(0));
}

TEST(ReportTexts, CompactMoneyAndDates)
{
    // Below 1,000 the ordinary format stays. From there 1,500 is 1.5k, 250,000 / 100,000 is 2.50 L
    // and 15,000,000 / 10,000,000 is 1.50 Cr. A negative amount is scaled by its size, with the
    // minus put before "Rs.".
    const struct {
        double amount;
        QString text;
    } cases[] = {
        {999, CurrencyFormat::format(999)}, {1500, "Rs. 1.5k"},      {250000, "Rs. 2.50 L"},
        {15000000, "Rs. 1.50 Cr"},         {-150000, "-Rs. 1.50 L"}, {-999, CurrencyFormat::format(-999)},
        {0, CurrencyFormat::format(0)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReportTexts::compactCurrency(c.amount), c.text) << c.amount;
    EXPECT_EQ(ReportTexts::shortDate(QDate(2026, 3, 5)), "05/03/2026");
    // 20:00 UTC is 01:30 of the next day in India. A text that is no date is handed back as it
    // came, and an empty one stays empty.
    EXPECT_EQ(OutstandingReportScreen::dateText("2026-03-04T20:00:00Z"), "05/03/2026");
    EXPECT_EQ(OutstandingReportScreen::dateText(""), "");
    EXPECT_EQ(OutstandingReportScreen::dateText("soon"), "soon");
}

} // namespace
