/*
 * Saves a small shop's purchases and sales through the app's own services, then reads the
 * resulting figures back as whole paise for comparison. `open` saves the items, parties and
 * opening balances, and the parties it returns carry the stored ids that later documents refer to.
 * `books` collects the figures by name, and `expectMoved` compares a collection taken before a
 * step with one taken after it. The state they share is the stored data behind the services, so
 * the order of calls decides the figures.
 */
#include "SmallShop.h"

#include "AwaitTask.h"
#include "screens/invoices/InvoiceEditorState.h"
#include "services/invoices/InvoiceService.h"
#include "services/items/ItemService.h"
#include "services/items/StockReportService.h"
#include "services/ledger/AccountsLedgerService.h"
#include "services/parties/CustomerService.h"
#include "services/parties/PartyService.h"
#include "services/parties/SupplierService.h"
#include "services/purchases/PurchaseBillDraft.h"
#include "services/purchases/PurchaseBillService.h"
#include "services/reports/DashboardService.h"
#include "services/reports/ReportsService.h"
#include "utils/Paise.h"

#include <QSet>
#include <cmath>
#include <gtest/gtest.h>

namespace SmallShop {

// Precondition: Paise::of has a value for `amount`, since its result is dereferenced directly.
// Whole paise make equality checks exact: 150 rupees become 15000.
qint64 paise(double amount)
{
    return *Paise::of(amount);
}

Supplier addSupplier()
{
    Supplier supplier;
    supplier.name = QStringLiteral("Metro Wholesale");
    supplier.state = home;
    supplier.id = awaitTask(SupplierService::addSupplier(supplier));
    return supplier;
}

Customer addCustomer(const QString &name, const QString &state)
{
    Customer customer;
    customer.name = name;
    customer.state = state;
    customer.id = awaitTask(CustomerService::addCustomer(customer));
    return customer;
}

Opened open(ItemsTestWorld &world)
{
    // The braces fill Opened in member order, evaluated left to right. Both customers have the
    // same type, so swapping them here would still compile but exchange the roles of `away` and
    // `near`.
    Opened shop{world.addItem(QStringLiteral("Rice"), 0, 0, 150), world.addItem(QStringLiteral("Soap"), 0, 0, 100),
                addSupplier(), addCustomer(QStringLiteral("Kerala Stores"), QStringLiteral("Kerala")),
                addCustomer(QStringLiteral("Asha Traders"), home)};
    awaitTask(AccountsLedgerService::setOpeningBalance("cash", 5000));
    awaitTask(AccountsLedgerService::setOpeningBalance("bank", 10000));
    return shop;
}

Bill billOf(const Supplier &supplier, const QList<BillLine> &lines)
{
    PurchaseBillDraft draft;
    draft.taxEnabled = true;
    draft.businessState = home;
    draft.supplierState = supplier.state;
    for (const BillLine &given : lines) {
        PurchaseDraftItem line;
        line.item = given.item;
        line.quantity = given.quantity;
        line.unitPrice = given.price;
        // Exclusive pricing leaves tax out of unitPrice: 10 units at 100 with gst5 mean 1,000 plus
        // 50 of tax.
        line.pricingMode = QStringLiteral("exclusive");
        line.taxSnapshot = given.rate;
        draft.lines.append(line);
    }
    PurchaseBill header;
    header.supplierId = supplier.id;
    header.supplierNameSnapshot = supplier.name;
    header.supplierStateSnapshot = supplier.state;
    header.paymentMode = QStringLiteral("credit");
    return {draft.withTotals(header), draft.toLines()};
}

qint64 buyOnCredit(const Supplier &supplier, const QList<BillLine> &lines)
{
    const Bill bill = billOf(supplier, lines);
    // A reply without "bill_id" comes back as id 0, not as an error.
    return awaitTask(PurchaseBillService::createPurchaseBill(bill.header, bill.lines)).value("bill_id").toInteger();
}

qint64 sell(const Customer &customer, const QList<SaleLine> &lines, double collected, std::optional<qint64> editing)
{
    InvoiceEditorState state;
    state.applyTaxSetup(true, home, {gst5, gst18});
    state.selectCustomer(customer, QDate::currentDate());
    state.setPaymentMode(QStringLiteral("credit"), QDate::currentDate());
    // The editor state takes this amount as text, so it is written with two decimals: 250 becomes
    // "250.00".
    state.collectedAmount = QString::number(collected, 'f', 2);
    state.collectedVia = QStringLiteral("cash");
    for (const SaleLine &given : lines) {
        BillItem bill;
        bill.item = given.item;
        bill.price = given.price;
        bill.quantity = given.quantity;
        bill.pricingMode = given.mode;
        bill.taxRate = given.rate;
        state.billItems.append(bill);
    }
    // Totals are taken after the last line is appended, because the payment snapshot needs the
    // grand total and the header needs both.
    const InvoiceTotals totals = state.totals();
    const PaymentSnapshot snapshot = state.paymentSnapshot(totals.grandTotal);
    const Invoice header =
        state.header(totals, snapshot, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    // An edit saves the header under the existing id and returns that same id. No separate paid
    // amount or mode is passed here, unlike for a new invoice.
    if (editing) {
        awaitTask(InvoiceService::updateInvoice(header.copyWith({.id = *editing}), *editing, state.lineSnapshots()));
        return *editing;
    }
    // A mode goes along just when something was paid; with nothing paid, nullopt is passed.
    std::optional<QString> mode;
    if (snapshot.paidAmount > 0)
        mode = state.collectedVia;
    return awaitTask(InvoiceService::createInvoice(header, state.lineSnapshots(), snapshot.paidAmount, mode))
        .value("invoice_id")
        .toInteger();
}

void expectInvoice(qint64 id, qint64 grandTotal, qint64 tax, qint64 cost)
{
    const std::optional<Invoice> invoice = awaitTask(InvoiceService::getInvoiceById(id));
    // A missing invoice ends this function here, before the dereferences below, but the calling
    // test goes on.
    ASSERT_TRUE(invoice.has_value());
    EXPECT_EQ(paise(invoice->grandTotal), grandTotal);
    EXPECT_EQ(paise(invoice->taxAmount), tax);
    EXPECT_EQ(paise(invoice->totalCost), cost);
    // Profit leaves tax out: a total of 10500 with 500 tax and 6000 cost must give 4000.
    EXPECT_EQ(paise(invoice->totalProfit), grandTotal - tax - cost);
}

// Related figures from different services, such as the two stock values and the two net worths,
// keep separate names, so a disagreement between screens shows up instead of one overwriting the
// other.
Books books(const QList<Customer> &customers, const QDateTime &from)
{
    Books figures;
    // Rounded thousandths turn stock into integers: 2.5 units become 2500. Items are keyed by
    // name, so of two with the same name the later one would remain.
    for (const Item &item : awaitTask(ItemService::getItems()))
        figures.insert("stock:" + item.name, std::llround(item.stock * 1000));
    figures.insert("stockValue", paise(awaitTask(StockReportService::open(50)).summary.totalStockValue));
    for (const AccountBalance &account : awaitTask(AccountsLedgerService::getAllBalances()))
        figures.insert("ledger:" + account.accountType, paise(account.balance));
    // The customers must be saved already, as their id is dereferenced. A total missing from the
    // summary reads as 0.
    for (const Customer &customer : customers) {
        const QMap<QString, double> owes = awaitTask(PartyService::summary(PartyKind::customers(), *customer.id));
        figures.insert("sales:" + customer.name, paise(owes.value("totalSales")));
        figures.insert("received:" + customer.name, paise(owes.value("totalReceived")));
        figures.insert("due:" + customer.name, paise(owes.value("totalDue")));
    }
    figures.insert("unpaid", paise(awaitTask(InvoiceService::getUnpaidInvoiceStats("all")).totalDue));

    const DashboardSnapshot dashboard = awaitTask(DashboardService::getSnapshot());
    figures.insert("dashboard:sales", paise(dashboard.todaySales));
    figures.insert("dashboard:profit", paise(dashboard.todayProfit));
    figures.insert("dashboard:receivable", paise(dashboard.receivable));
    figures.insert("dashboard:liability", paise(dashboard.liability));
    figures.insert("dashboard:netWorth", paise(dashboard.netWorth));
    const ReportsSnapshot snapshot = awaitTask(ReportsService::getSnapshot());
    figures.insert("report:cash", paise(snapshot.cash));
    figures.insert("report:bank", paise(snapshot.bank));
    figures.insert("report:receivable", paise(snapshot.receivable));
    figures.insert("report:outputTax", paise(snapshot.outputTaxPayable));
    figures.insert("report:stockValue", paise(snapshot.stockValue));
    figures.insert("report:netWorth", paise(snapshot.netWorth));
    // The period ends 60 seconds ahead of this clock, so a document stamped at about this moment
    // still falls inside it.
    const ProfitLossReport period =
        awaitTask(ReportsService::getProfitLossReport(from, QDateTime::currentDateTimeUtc().addSecs(60)));
    figures.insert("period:revenue", paise(period.revenue));
    figures.insert("period:taxCollected", paise(period.taxCollected));
    figures.insert("period:cogs", paise(period.cogs));
    figures.insert("period:grossProfit", paise(period.grossProfit));
    return figures;
}

// Goes through the union of names in the three maps, an absent name counting as 0. A figure that
// moves without being named in `moves` therefore fails. With 500000 before and 525000 after, the
// move must be 25000.
void expectMoved(const Books &before, const Books &after, const Books &moves)
{
    QSet<QString> names;
    for (const Books *figures : {&before, &after, &moves})
        for (const QString &name : figures->keys())
            names.insert(name);
    QStringList sorted = names.values();
    sorted.sort();
    for (const QString &name : sorted)
        EXPECT_EQ(after.value(name) - before.value(name), moves.value(name)) << name.toStdString();
}

} // namespace SmallShop
