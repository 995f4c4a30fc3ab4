// One small shop's week, written through the services the way the screens write it, and every
// figure that the screens show read back afterwards: stock and its value in the items list and
// the stock report, cash and bank in the ledger, what customers and suppliers owe, the dashboard,
// the reports' balance snapshot, the period's profit and loss and the tax accounts. Each is
// checked to the paisa against figures worked out by hand.
#include "AwaitTask.h"
#include "SmallShop.h"
#include "TestBackend.h"
#include "items/ItemsTestWorld.h"
#include "services/invoices/InvoiceService.h"
#include "services/items/ItemService.h"
#include "services/items/StockReportService.h"
#include "services/ledger/AccountsLedgerService.h"
#include "services/parties/PartyService.h"
#include "services/purchases/ExpenseService.h"
#include "services/purchases/PurchaseBillService.h"
#include "services/reports/DashboardService.h"
#include "services/reports/ReportsService.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace SmallShop;

TEST(ShopWeek, EveryScreenShowsTheSameFiguresToThePaisa)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const QDateTime weekStart = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const auto [rice, soap, supplier, away, near] = SmallShop::open(world);

    // Two purchases, two batches of each item. First: rice 10 x 100 (+25 +25), soap 10 x 50
    // (+45 +45): 1640, of which 1000 paid from the bank. Second: rice 10 x 110 (+27.50 +27.50),
    // soap 10 x 60 (+54 +54): 1863, all owed.
    const qint64 firstBill = buyOnCredit(supplier, {{rice, 10, 100, gst5}, {soap, 10, 50, gst18}});
    ASSERT_GT(firstBill, 0);
    awaitTask(PurchaseBillService::payPurchaseBill(firstBill, 1000, "bank", "Part payment"));
    ASSERT_GT(buyOnCredit(supplier, {{rice, 10, 110, gst5}, {soap, 10, 60, gst18}}), 0);

    // To another state: rice 15 x 150 (IGST 112.50), soap 5 at 101 with tax (505 holding
    // 427.966.. and IGST 77.03): 2867.50 with 189.53 of tax, 2000 in cash. Rice takes all of the
    // first batch and 5 of the second: 1000 + 550; soap 5 x 50.
    const qint64 firstSale = sell(away, {{rice, 15, 150, "exclusive", gst5}, {soap, 5, 101, "inclusive", gst18}}, 2000);
    ASSERT_GT(firstSale, 0);
    // In the shop's state, on credit: soap 8 at 99 with tax, 792 holding 671.19 and 120.81 of
    // tax (60.40 + 60.41). Soap takes the first batch's last 5 and 3 of the second: 250 + 180.
    const qint64 secondSale = sell(near, {{soap, 8, 99, "inclusive", gst18}}, 0);
    ASSERT_GT(secondSale, 0);
    awaitTask(InvoiceService::receiveInvoicePayment(secondSale, 400, "cash", "Part payment"));
    awaitTask(ExpenseService::createExpense("Rent", 300, "cash", "", "non_gst_expense", "tax_exclusive", 0, false));
    const QDateTime weekEnd = QDateTime::currentDateTimeUtc().addSecs(60);

    // By hand, in paise.
    const qint64 cash = 500000 + 200000 + 40000 - 30000;
    const qint64 bank = 1000000 - 100000;
    const qint64 stockValue = 5 * 11000 + 7 * 6000;
    const qint64 receivable = (286750 - 200000) + (79200 - 40000);
    const qint64 liability = (164000 - 100000) + 186300;
    const qint64 inputCgst = 2500 + 4500 + 2750 + 5400, inputSgst = inputCgst;
    const qint64 outputIgst = 11250 + 7703, outputCgst = 6040, outputSgst = 6041;
    const qint64 sales = (286750 - 18953) + 67119;
    const qint64 cogs = (100000 + 55000 + 25000) + (25000 + 18000);
    const qint64 expenses = 30000;
    const qint64 netWorth = stockValue + cash + bank + receivable + inputCgst + inputSgst - liability - outputIgst
        - outputCgst - outputSgst;
    EXPECT_EQ(netWorth, 1500000 + sales - cogs - expenses);

    // Each invoice as its detail shows it: net sale less cost is its profit, to the paisa.
    const struct {
        qint64 id;
        qint64 grandTotal, tax, cost;
    } invoices[] = {{firstSale, 286750, 18953, 100000 + 55000 + 25000}, {secondSale, 79200, 12081, 25000 + 18000}};
    for (const auto &expected : invoices) {
        const std::optional<Invoice> invoice = awaitTask(InvoiceService::getInvoiceById(expected.id));
        ASSERT_TRUE(invoice.has_value());
        EXPECT_EQ(paise(invoice->grandTotal), expected.grandTotal);
        EXPECT_EQ(paise(invoice->taxAmount), expected.tax);
        EXPECT_EQ(paise(invoice->totalCost), expected.cost);
        EXPECT_EQ(invoice->totalProfit, double(expected.grandTotal - expected.tax - expected.cost) / 100);
    }

    // Items list and stock report.
    QMap<QString, double> stockOf;
    for (const Item &item : awaitTask(ItemService::getItems()))
        stockOf.insert(item.name, item.stock);
    EXPECT_EQ(stockOf.value("Rice"), 5);
    EXPECT_EQ(stockOf.value("Soap"), 7);
    const QHash<qint64, ItemStockValuation> valuations = awaitTask(ItemService::getOpenBatchValuations());
    EXPECT_EQ(paise(valuations.value(*rice.id).value), 5 * 11000);
    EXPECT_EQ(paise(valuations.value(*soap.id).value), 7 * 6000);
    const StockReportOpening report = awaitTask(StockReportService::open(50));
    EXPECT_EQ(paise(report.summary.totalStockValue), stockValue);
    ASSERT_EQ(report.rows.size(), 2);
    for (const StockReportRow &row : report.rows) {
        SCOPED_TRACE(row.name.toStdString());
        const bool isRice = row.name == "Rice";
        EXPECT_EQ(row.stock, isRice ? 5 : 7);
        EXPECT_EQ(paise(row.displayPurchasePrice), isRice ? 11000 : 6000);
        EXPECT_EQ(paise(row.stockValue), isRice ? 5 * 11000 : 7 * 6000);
    }

    // The ledger's accounts, the tax accounts among them.
    QMap<QString, qint64> balance;
    for (const AccountBalance &account : awaitTask(AccountsLedgerService::getAllBalances()))
        balance.insert(account.accountType, paise(account.balance));
    EXPECT_EQ(balance.value("cash"), cash);
    EXPECT_EQ(balance.value("bank"), bank);
    EXPECT_EQ(balance.value("receivable"), receivable);
    EXPECT_EQ(balance.value("liability"), liability);
    EXPECT_EQ(balance.value("input_cgst_credit"), inputCgst);
    EXPECT_EQ(balance.value("input_sgst_credit"), inputSgst);
    EXPECT_EQ(balance.value("input_igst_credit"), 0);
    EXPECT_EQ(balance.value("output_igst_payable"), outputIgst);
    EXPECT_EQ(balance.value("output_cgst_payable"), outputCgst);
    EXPECT_EQ(balance.value("output_sgst_payable"), outputSgst);

    // What each party owes or is owed, and the open documents.
    const QMap<QString, double> awayOwes = awaitTask(PartyService::summary(PartyKind::customers(), *away.id));
    const QMap<QString, double> nearOwes = awaitTask(PartyService::summary(PartyKind::customers(), *near.id));
    const QMap<QString, double> supplierIsOwed = awaitTask(PartyService::summary(PartyKind::suppliers(), *supplier.id));
    EXPECT_EQ(paise(awayOwes.value("totalSales")), 286750);
    EXPECT_EQ(paise(awayOwes.value("totalReceived")), 200000);
    EXPECT_EQ(paise(awayOwes.value("totalDue")), 86750);
    EXPECT_EQ(paise(nearOwes.value("totalSales")), 79200);
    EXPECT_EQ(paise(nearOwes.value("totalReceived")), 40000);
    EXPECT_EQ(paise(nearOwes.value("totalDue")), 39200);
    EXPECT_EQ(paise(supplierIsOwed.value("totalPurchase")), 164000 + 186300);
    EXPECT_EQ(paise(supplierIsOwed.value("totalPaid")), 100000);
    EXPECT_EQ(paise(supplierIsOwed.value("totalDue")), liability);
    const UnpaidInvoiceStats unpaid = awaitTask(InvoiceService::getUnpaidInvoiceStats("all"));
    EXPECT_EQ(paise(unpaid.totalDue), receivable);
    EXPECT_EQ(unpaid.unpaidCount, 0);
    EXPECT_EQ(unpaid.partialCount, 2);

    // The dashboard.
    const DashboardSnapshot dashboard = awaitTask(DashboardService::getSnapshot());
    EXPECT_EQ(paise(dashboard.todaySales), 286750 + 79200);
    EXPECT_EQ(paise(dashboard.todayProfit), sales - cogs);
    EXPECT_EQ(paise(dashboard.receivable), receivable);
    EXPECT_EQ(paise(dashboard.liability), liability);
    EXPECT_EQ(paise(dashboard.netWorth), netWorth);

    // The reports' balance snapshot and the period's profit and loss.
    const ReportsSnapshot snapshot = awaitTask(ReportsService::getSnapshot());
    EXPECT_EQ(paise(snapshot.cash), cash);
    EXPECT_EQ(paise(snapshot.bank), bank);
    EXPECT_EQ(paise(snapshot.receivable), receivable);
    EXPECT_EQ(paise(snapshot.liability), liability);
    EXPECT_EQ(paise(snapshot.inputTaxCredit), inputCgst + inputSgst);
    EXPECT_EQ(paise(snapshot.outputTaxPayable), outputIgst + outputCgst + outputSgst);
    EXPECT_EQ(paise(snapshot.stockValue), stockValue);
    EXPECT_EQ(paise(snapshot.netWorth), netWorth);
    EXPECT_EQ(snapshot.unpaidInvoicesCount, 2);
    EXPECT_EQ(snapshot.unpaidPurchaseBillsCount, 2);

    const ProfitLossReport period = awaitTask(ReportsService::getProfitLossReport(weekStart, weekEnd));
    EXPECT_EQ(paise(period.revenue), sales);
    EXPECT_EQ(paise(period.gstSales), sales);
    EXPECT_EQ(paise(period.nonGstSales), 0);
    EXPECT_EQ(paise(period.taxCollected), outputIgst + outputCgst + outputSgst);
    EXPECT_EQ(paise(period.purchaseSubtotal), 150000 + 170000);
    EXPECT_EQ(paise(period.purchaseTax), inputCgst + inputSgst);
    EXPECT_EQ(paise(period.claimableInputTaxCredit), inputCgst + inputSgst);
    EXPECT_EQ(paise(period.blockedInputTax), 0);
    EXPECT_EQ(paise(period.cogs), cogs);
    EXPECT_EQ(paise(period.grossProfit), sales - cogs);
    EXPECT_EQ(paise(period.totalExpenses), expenses);
    EXPECT_EQ(paise(period.netProfit), sales - cogs - expenses);
    EXPECT_EQ(period.invoiceCount, 2);
    EXPECT_EQ(period.purchaseCount, 2);
    EXPECT_EQ(period.expenseCount, 1);
}
