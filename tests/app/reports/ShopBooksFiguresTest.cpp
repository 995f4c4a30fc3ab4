// The money a shop keeps outside its invoices and bills, written through the services the way
// the screens write it and read back from every screen that shows it: the credit book (loans
// given and taken, partly settled, one settled in full, a posting's note changed and its removal
// refused), expenses with GST (inclusive and exclusive, 5% and 18%, cash and bank, claimed and
// blocked, one deleted), and what each party owes beside the outstanding report. Each figure is
// checked to the paisa against figures worked out by hand.
#include "AwaitTask.h"
#include "SmallShop.h"
#include "TestBackend.h"
#include "items/ItemsTestWorld.h"
#include "services/invoices/InvoiceService.h"
#include "services/ledger/AccountsLedgerService.h"
#include "services/ledger/UdharService.h"
#include "services/parties/PartyService.h"
#include "services/parties/SupplierService.h"
#include "services/purchases/ExpenseService.h"
#include "services/purchases/PurchaseBillService.h"
#include "services/reports/DashboardService.h"
#include "services/reports/OutstandingReportService.h"
#include "services/reports/ReportsService.h"
#include "services/reports/ReportsTableSums.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

using namespace SmallShop;

QMap<QString, qint64> ledgerBalances()
{
    QMap<QString, qint64> balance;
    for (const AccountBalance &account : awaitTask(AccountsLedgerService::getAllBalances()))
        balance.insert(account.accountType, paise(account.balance));
    return balance;
}

// The account's newest entry carries its balance as its running balance, and each older one
// the newer one's less what that moved.
void expectRunningBalances(const QString &accountType, qint64 balance)
{
    SCOPED_TRACE(accountType.toStdString());
    const QList<AccountLedgerEntry> entries = awaitTask(AccountsLedgerService::getLedgerEntries(accountType));
    ASSERT_FALSE(entries.isEmpty());
    qint64 running = balance;
    for (const AccountLedgerEntry &entry : entries) {
        EXPECT_EQ(paise(entry.runningBalance), running) << entry.sourceLabel.toStdString();
        running -= (entry.direction == QLatin1String("out") ? -1 : 1) * paise(entry.amount);
    }
}

UdharEntry loanOf(const QString &person, const QString &type)
{
    for (const UdharEntry &loan : awaitTask(UdharService::getAllEntries()))
        if (loan.personName == person && loan.entryType == type)
            return loan;
    ADD_FAILURE() << "no loan " << type.toStdString() << " " << person.toStdString();
    return {};
}

} // namespace

TEST(ShopBooks, CreditBookAgreesWithTheLedgerAndTheDashboard)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    SmallShop::open(world); // 5,000 in cash, 10,000 in the bank

    // Lent: Ravi 1,000 from cash, Sunita 2,500.50 from the bank. Borrowed: Mohan 5,000 into the
    // bank, Ravi 750.25 into cash. Back: 400 from Ravi in cash, all of Sunita's in the bank;
    // 1,200.75 repaid to Mohan from the bank.
    awaitTask(UdharService::giveUdhar(QStringLiteral("  Ravi "), 1000, "cash", "Shop repairs"));
    awaitTask(UdharService::giveUdhar(QStringLiteral("Sunita"), 2500.50, "bank", "School fees"));
    awaitTask(UdharService::takeUdhar(QStringLiteral("Mohan"), 5000, "bank", "Stock for Diwali"));
    awaitTask(UdharService::takeUdhar(QStringLiteral("Ravi"), 750.25, "cash", "Change"));
    const UdharEntry raviOwes = loanOf("Ravi", "given");
    ASSERT_TRUE(raviOwes.id.has_value());
    awaitTask(UdharService::receivePayment(*raviOwes.id, 400, "cash", "First part"));
    awaitTask(UdharService::receivePayment(*loanOf("Sunita", "given").id, 2500.50, "bank", "All of it"));
    awaitTask(UdharService::repayUdhar(*loanOf("Mohan", "taken").id, 1200.75, "bank", "First part"));

    // More than is owed, and anything on a settled loan, is refused and moves nothing.
    const QMap<QString, qint64> before = ledgerBalances();
    EXPECT_THROW(awaitTask(UdharService::receivePayment(*raviOwes.id, 600.01, "cash", "Too much")), std::exception);
    EXPECT_THROW(awaitTask(UdharService::receivePayment(*loanOf("Sunita", "given").id, 1, "cash", "Again")),
                 std::exception);
    EXPECT_EQ(ledgerBalances(), before);

    // Each loan as its card and detail show it.
    const struct {
        const char *person, *type;
        qint64 lent, back, owed;
        const char *status;
        int movements;
    } loans[] = {{"Ravi", "given", 100000, 40000, 60000, "open", 2},
                 {"Sunita", "given", 250050, 250050, 0, "settled", 2},
                 {"Mohan", "taken", 500000, 120075, 379925, "open", 2},
                 {"Ravi", "taken", 75025, 0, 75025, "open", 1}};
    qint64 openGiven = 0, openTaken = 0;
    for (const auto &expected : loans) {
        SCOPED_TRACE(std::string(expected.person) + " " + expected.type);
        const UdharEntry listed = loanOf(expected.person, expected.type);
        ASSERT_TRUE(listed.id.has_value());
        const std::optional<UdharEntry> loan = awaitTask(UdharService::getEntryById(*listed.id));
        ASSERT_TRUE(loan.has_value());
        EXPECT_EQ(*loan, listed);
        EXPECT_EQ(paise(loan->totalGiven), expected.lent);
        EXPECT_EQ(paise(loan->totalReceived), expected.back);
        EXPECT_EQ(paise(loan->balance), expected.owed);
        EXPECT_EQ(loan->status, expected.status);
        const QList<UdharTransaction> movements = awaitTask(UdharService::getTransactions(*listed.id));
        ASSERT_EQ(movements.size(), expected.movements);
        qint64 out = 0, back = 0;
        for (const UdharTransaction &movement : movements)
            (movement.type == expected.type ? out : back) += paise(movement.amount);
        EXPECT_EQ(out, expected.lent);
        EXPECT_EQ(back, expected.back);
        if (loan->status == UdharStatus::open)
            (loan->isGivenType() ? openGiven : openTaken) += paise(loan->balance);
    }

    // The ledger: money accounts and the receivable and liability accounts, whose loan lists
    // (open loans) add up to the same.
    const qint64 cash = 500000 - 100000 + 75025 + 40000;
    const qint64 bank = 1000000 - 250050 + 500000 + 250050 - 120075;
    const qint64 receivable = 100000 - 40000 + 250050 - 250050;
    const qint64 liability = 500000 - 120075 + 75025;
    const QMap<QString, qint64> balance = ledgerBalances();
    EXPECT_EQ(balance.value("cash"), cash);
    EXPECT_EQ(balance.value("bank"), bank);
    EXPECT_EQ(balance.value("receivable"), receivable);
    EXPECT_EQ(balance.value("liability"), liability);
    EXPECT_EQ(openGiven, receivable);
    EXPECT_EQ(openTaken, liability);
    for (const char *account : {"cash", "bank", "receivable", "liability"})
        expectRunningBalances(account, balance.value(account));

    // A loan's posting: its note can be changed, but it cannot be deleted apart from its loan.
    const QList<AccountLedgerEntry> receivableEntries =
        awaitTask(AccountsLedgerService::getLedgerEntries(QStringLiteral("receivable")));
    ASSERT_FALSE(receivableEntries.isEmpty());
    const AccountLedgerEntry posting = receivableEntries.constLast();
    ASSERT_TRUE(posting.id.has_value());
    EXPECT_FALSE(posting.canDelete);
    EXPECT_TRUE(posting.canEditNote);
    awaitTask(AccountsLedgerService::updateEntryNote(*posting.id, QStringLiteral("  Paid back by Holi ")));
    const QList<AccountLedgerEntry> after =
        awaitTask(AccountsLedgerService::getLedgerEntries(QStringLiteral("receivable")));
    EXPECT_EQ(after.constLast().note, QStringLiteral("Paid back by Holi"));
    EXPECT_EQ(paise(after.constLast().amount), paise(posting.amount));
    EXPECT_THROW(awaitTask(AccountsLedgerService::deleteManualEntry(*posting.id)), std::exception);
    EXPECT_EQ(ledgerBalances(), balance);

    // The dashboard counts loans in what is owed each way. The reports' snapshot shows what the
    // open invoices and bills owe (none here), and its net worth counts the open loans beside
    // them, so borrowing leaves both screens' net worth where it was.
    const DashboardSnapshot dashboard = awaitTask(DashboardService::getSnapshot());
    EXPECT_EQ(paise(dashboard.receivable), receivable);
    EXPECT_EQ(paise(dashboard.liability), liability);
    EXPECT_EQ(paise(dashboard.netWorth), cash + bank + receivable - liability);
    EXPECT_EQ(cash + bank + receivable - liability, 1500000);
    const ReportsSnapshot snapshot = awaitTask(ReportsService::getSnapshot());
    EXPECT_EQ(paise(snapshot.cash), cash);
    EXPECT_EQ(paise(snapshot.bank), bank);
    EXPECT_EQ(paise(snapshot.receivable), 0);
    EXPECT_EQ(paise(snapshot.liability), 0);
    EXPECT_EQ(paise(snapshot.netWorth), 1500000);
    // Summed from the rows, as when the summary function fails: the same.
    EXPECT_EQ(paise(ReportsSnapshot::fromMap(awaitTask(ReportsTableSums::snapshotMap()), 0, false).netWorth), 1500000);
}

TEST(ShopBooks, ExpensesWithTaxReachTheMoneyAndTaxAccountsAndTheProfitAndLoss)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
    SmallShop::open(world); // 5,000 in cash, 10,000 in the bank

    // By hand, each as the add-expense screen previews it and the backend rounds the tax once:
    //   Rent, 1,000 + 18% from cash, claimed: 180 credit (90 + 90), 1,180 paid, 1,000 in P&L.
    //   Power, 1,000 with 5% in it from the bank, claimed: 47.62 credit (23.81 + 23.81), 952.38.
    //   Travel, 555 with 18% in it from cash, blocked: 84.66 tax, 555 in P&L.
    //   Repairs, 333.33 + 5% from the bank, claimed: 16.67 credit (8.33 + 8.34), 350 paid.
    //   Stationery, 100.10 + 5% from cash, claimed: 5.005 of tax is 5.01 (2.50 + 2.51), 105.11 paid.
    //   Printing, 1,000.30 with 12% in it from the bank, claimed: 107.175 is 107.18 (53.59 + 53.59).
    //   Internet, 500 + 18% from the bank, claimed, entered first and deleted last: the later
    //   entries' running balances follow.
    const struct {
        const char *category;
        double amount;
        const char *account, *amountType;
        double rate;
        bool claim;
        qint64 tax, paid, profitAndLoss;
    } expenses[] = {{"Internet", 500, "bank", "tax_exclusive", 18, true, 9000, 59000, 50000},
                    {"Rent", 1000, "cash", "tax_exclusive", 18, true, 18000, 118000, 100000},
                    {"Power", 1000, "bank", "tax_inclusive", 5, true, 4762, 100000, 95238},
                    {"Travel", 555, "cash", "tax_inclusive", 18, false, 8466, 55500, 55500},
                    {"Repairs", 333.33, "bank", "tax_exclusive", 5, true, 1667, 35000, 33333},
                    {"Stationery", 100.10, "cash", "tax_exclusive", 5, true, 501, 10511, 10010},
                    {"Printing", 1000.30, "bank", "tax_inclusive", 12, true, 10718, 100030, 89312}};
    for (const auto &given : expenses) {
        SCOPED_TRACE(given.category);
        const ExpensePreview preview =
            ExpensePreview::of(ExpenseType::gst, given.amountType, given.amount, given.rate, given.claim);
        EXPECT_EQ(paise(preview.gst), given.tax);
        EXPECT_EQ(paise(preview.totalPaid), given.paid);
        EXPECT_EQ(paise(preview.profitAndLoss), given.profitAndLoss);
        awaitTask(ExpenseService::createExpense(given.category, given.amount, given.account, "", ExpenseType::gst,
                                                given.amountType, given.rate, given.claim));
    }
    QMap<QString, Expense> stored;
    for (const Expense &expense : awaitTask(ExpenseService::getExpenses()))
        stored.insert(expense.category, expense);
    ASSERT_EQ(stored.size(), 7);
    for (const auto &given : expenses) {
        SCOPED_TRACE(given.category);
        const Expense expense = stored.value(given.category);
        EXPECT_EQ(paise(expense.taxAmount), given.tax);
        EXPECT_EQ(paise(expense.inputTaxCreditAmount), given.claim ? given.tax : 0);
        EXPECT_EQ(paise(expense.blockedTaxAmount), given.claim ? 0 : given.tax);
        EXPECT_EQ(paise(expense.totalPaid), given.paid);
        EXPECT_EQ(paise(expense.amount), given.profitAndLoss);
    }
    awaitTask(ExpenseService::deleteExpense(*stored.value("Internet").id));
    const QDateTime end = QDateTime::currentDateTimeUtc().addSecs(60);

    const qint64 cash = 500000 - 118000 - 55500 - 10511;
    const qint64 bank = 1000000 - 100000 - 35000 - 100030;
    const qint64 inputCgst = 9000 + 2381 + 833 + 250 + 5359, inputSgst = 9000 + 2381 + 834 + 251 + 5359;
    const qint64 claimed = 18000 + 4762 + 1667 + 501 + 10718, blocked = 8466;
    EXPECT_EQ(inputCgst + inputSgst, claimed);
    const qint64 profitAndLoss = 100000 + 95238 + 55500 + 33333 + 10010 + 89312;

    // The ledger, and the cash and bank screens' expense lists.
    const QMap<QString, qint64> balance = ledgerBalances();
    EXPECT_EQ(balance.value("cash"), cash);
    EXPECT_EQ(balance.value("bank"), bank);
    EXPECT_EQ(balance.value("input_cgst_credit"), inputCgst);
    EXPECT_EQ(balance.value("input_sgst_credit"), inputSgst);
    EXPECT_EQ(balance.value("input_igst_credit"), 0);
    for (const char *account : {"cash", "bank", "input_cgst_credit", "input_sgst_credit"})
        expectRunningBalances(account, balance.value(account));
    const struct {
        const char *account;
        qint64 paid;
        int count;
    } lists[] = {{"cash", 118000 + 55500 + 10511, 3}, {"bank", 100000 + 35000 + 100030, 3}};
    for (const auto &list : lists) {
        qint64 paid = 0;
        const QList<Expense> listed = awaitTask(ExpenseService::getExpenses(QString(list.account)));
        for (const Expense &expense : listed)
            paid += paise(expense.totalPaid);
        EXPECT_EQ(listed.size(), list.count) << list.account;
        EXPECT_EQ(paid, list.paid) << list.account;
    }

    // The reports: the balance snapshot, the profit and loss and its GST summary.
    const ReportsSnapshot snapshot = awaitTask(ReportsService::getSnapshot());
    EXPECT_EQ(paise(snapshot.cash), cash);
    EXPECT_EQ(paise(snapshot.bank), bank);
    EXPECT_EQ(paise(snapshot.inputTaxCredit), claimed);
    EXPECT_EQ(paise(snapshot.netWorth), cash + bank + claimed);
    EXPECT_EQ(cash + bank + claimed, 1500000 - profitAndLoss);
    const ProfitLossReport period = awaitTask(ReportsService::getProfitLossReport(start, end));
    EXPECT_EQ(paise(period.totalExpenses), profitAndLoss);
    EXPECT_EQ(period.expenseCount, 6);
    EXPECT_EQ(paise(period.expenseTax), claimed + blocked);
    EXPECT_EQ(paise(period.purchaseTax), 0);
    EXPECT_EQ(paise(period.claimableInputTaxCredit), claimed);
    EXPECT_EQ(paise(period.blockedInputTax), blocked);
    EXPECT_EQ(paise(period.netProfit), -profitAndLoss);
    ASSERT_EQ(period.expenseByCategory.size(), 6);
    const QList<std::pair<QString, qint64>> byCategory{
        {"Rent", 100000}, {"Power", 95238}, {"Printing", 89312},
        {"Travel", 55500}, {"Repairs", 33333}, {"Stationery", 10010}};
    for (int i = 0; i < byCategory.size(); ++i) {
        EXPECT_EQ(period.expenseByCategory[i].category, byCategory[i].first);
        EXPECT_EQ(paise(period.expenseByCategory[i].total), byCategory[i].second);
        EXPECT_EQ(period.expenseByCategory[i].count, 1);
    }

    const DashboardSnapshot dashboard = awaitTask(DashboardService::getSnapshot());
    EXPECT_EQ(paise(dashboard.netWorth), cash + bank + claimed);
}

TEST(ShopBooks, EachPartysDuesAgreeWithTheOutstandingReport)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const auto [rice, soap, metro, away, near] = SmallShop::open(world);
    Supplier star;
    star.name = QStringLiteral("Star Traders");
    star.state = home;
    star.id = awaitTask(SupplierService::addSupplier(star));

    // Metro: rice 20 x 100 + 5% = 2,100, 600 paid from the bank. Star: soap 10 x 50 + 18% = 590,
    // all paid in cash. Near: rice 4 x 150 + 5% = 630, 200 received later; soap 2 x 100 + 18% =
    // 236 paid at once. Away (IGST): rice 3 x 150 + 5% = 472.50 with 100 at once; soap 1 x 100
    // + 18% = 118 on credit, deleted.
    const qint64 metroBill = buyOnCredit(metro, {{rice, 20, 100, gst5}});
    const qint64 starBill = buyOnCredit(star, {{soap, 10, 50, gst18}});
    ASSERT_GT(metroBill, 0);
    ASSERT_GT(starBill, 0);
    awaitTask(PurchaseBillService::payPurchaseBill(metroBill, 600, "bank", "Part payment"));
    awaitTask(PurchaseBillService::payPurchaseBill(starBill, 590, "cash", "In full"));
    const qint64 nearCredit = sell(near, {{rice, 4, 150, "exclusive", gst5}}, 0);
    ASSERT_GT(nearCredit, 0);
    ASSERT_GT(sell(near, {{soap, 2, 100, "exclusive", gst18}}, 236), 0);
    awaitTask(InvoiceService::receiveInvoicePayment(nearCredit, 200, "cash", "Part payment"));
    ASSERT_GT(sell(away, {{rice, 3, 150, "exclusive", gst5}}, 100), 0);
    const qint64 dropped = sell(away, {{soap, 1, 100, "exclusive", gst18}}, 0);
    ASSERT_GT(dropped, 0);
    awaitTask(InvoiceService::deleteInvoice(dropped));

    // Each party's account summary and its document list, as its detail screen shows them.
    const struct {
        PartyKind kind;
        qint64 partyId;
        qint64 total, paid, due;
        int documents, pending;
    } parties[] = {{PartyKind::customers(), *near.id, 63000 + 23600, 20000 + 23600, 43000, 2, 1},
                   {PartyKind::customers(), *away.id, 47250, 10000, 37250, 1, 1},
                   {PartyKind::suppliers(), *metro.id, 210000, 60000, 150000, 1, 1},
                   {PartyKind::suppliers(), *star.id, 59000, 59000, 0, 1, 0}};
    for (const auto &expected : parties) {
        SCOPED_TRACE(expected.partyId);
        const bool customer = expected.kind.table == PartyKind::customers().table;
        const QMap<QString, double> summary = awaitTask(PartyService::summary(expected.kind, expected.partyId));
        EXPECT_EQ(paise(summary.value(customer ? "totalSales" : "totalPurchase")), expected.total);
        EXPECT_EQ(paise(summary.value(customer ? "totalReceived" : "totalPaid")), expected.paid);
        EXPECT_EQ(paise(summary.value("totalDue")), expected.due);
        const QList<QJsonObject> documents = awaitTask(PartyService::documents(expected.kind, expected.partyId));
        EXPECT_EQ(documents.size(), expected.documents);
        qint64 total = 0, paid = 0, due = 0;
        int pending = 0;
        for (const QJsonObject &row : documents) {
            total += paise(row.value("grand_total").toDouble());
            paid += paise(row.value("paid_amount").toDouble());
            due += paise(row.value("due_amount").toDouble());
            const QString status = row.value("payment_status").toString().toLower();
            pending += status == "unpaid" || status == "partial";
            EXPECT_EQ(paise(row.value("grand_total").toDouble()),
                      paise(row.value("paid_amount").toDouble()) + paise(row.value("due_amount").toDouble()));
        }
        EXPECT_EQ(total, expected.total);
        EXPECT_EQ(paid, expected.paid);
        EXPECT_EQ(due, expected.due);
        EXPECT_EQ(pending, expected.pending);
    }

    // The outstanding report: its totals, and its lists, newest first.
    const qint64 receivable = 43000 + 37250, payable = 150000;
    const OutstandingReport report = awaitTask(OutstandingReportService::load());
    ASSERT_TRUE(report.totals.has_value());
    EXPECT_EQ(paise(report.totals->receivable), receivable);
    EXPECT_EQ(paise(report.totals->payable), payable);
    ASSERT_EQ(report.invoices.size(), 2);
    EXPECT_EQ(report.invoices[0].party, away.name);
    EXPECT_EQ(paise(report.invoices[0].dueAmount), 37250);
    EXPECT_EQ(report.invoices[1].party, near.name);
    EXPECT_EQ(paise(report.invoices[1].dueAmount), 43000);
    ASSERT_EQ(report.bills.size(), 1);
    EXPECT_EQ(report.bills[0].party, metro.name);
    EXPECT_EQ(paise(report.bills[0].dueAmount), payable);

    // The same dues in the ledger, the dashboard, the reports and the unpaid invoices.
    const QMap<QString, qint64> balance = ledgerBalances();
    EXPECT_EQ(balance.value("receivable"), receivable);
    EXPECT_EQ(balance.value("liability"), payable);
    expectRunningBalances("receivable", receivable);
    expectRunningBalances("liability", payable);
    const DashboardSnapshot dashboard = awaitTask(DashboardService::getSnapshot());
    EXPECT_EQ(paise(dashboard.receivable), receivable);
    EXPECT_EQ(paise(dashboard.liability), payable);
    const ReportsSnapshot snapshot = awaitTask(ReportsService::getSnapshot());
    EXPECT_EQ(paise(snapshot.receivable), receivable);
    EXPECT_EQ(paise(snapshot.liability), payable);
    EXPECT_EQ(snapshot.unpaidInvoicesCount, 2);
    EXPECT_EQ(snapshot.unpaidPurchaseBillsCount, 1);
    const UnpaidInvoiceStats unpaid = awaitTask(InvoiceService::getUnpaidInvoiceStats("all"));
    EXPECT_EQ(paise(unpaid.totalDue), receivable);
    EXPECT_EQ(unpaid.unpaidCount + unpaid.partialCount, 2);
}
