#include "SmallShop.h"

#include "AwaitTask.h"
#include "services/invoices/InvoiceService.h"
#include "services/items/ItemService.h"
#include "services/items/StockReportService.h"
#include "services/ledger/AccountsLedgerService.h"
#include "services/parties/CustomerService.h"
#include "services/parties/PartyService.h"
#include "services/parties/SupplierService.h"
#include "services/reports/DashboardService.h"
#include "services/reports/ReportsService.h"
#include "utils/Paise.h"

#include <QSet>
#include <cmath>
#include <gtest/gtest.h>

namespace SmallShop {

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
    Opened shop{world.addItem(QStringLiteral("Rice"), 0, 0, 150), world.addItem(QStringLiteral("Soap"), 0, 0, 100),
                addSupplier(), addCustomer(QStringLiteral("Kerala Stores"), QStringLiteral("Kerala")),
                addCustomer(QStringLiteral("Asha Traders"), home)};
    awaitTask(AccountsLedgerService::setOpeningBalance("cash", 5000));
    awaitTask(AccountsLedgerService::setOpeningBalance("bank", 10000));
    return shop;
}

Books books(const QList<Customer> &customers, const QDateTime &from)
{
    Books figures;
    for (const Item &item : awaitTask(ItemService::getItems()))
        figures.insert("stock:" + item.name, std::llround(item.stock * 1000));
    figures.insert("stockValue", paise(awaitTask(StockReportService::open(50)).summary.totalStockValue));
    for (const AccountBalance &account : awaitTask(AccountsLedgerService::getAllBalances()))
        figures.insert("ledger:" + account.accountType, paise(account.balance));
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
    const ProfitLossReport period =
        awaitTask(ReportsService::getProfitLossReport(from, QDateTime::currentDateTimeUtc().addSecs(60)));
    figures.insert("period:revenue", paise(period.revenue));
    figures.insert("period:taxCollected", paise(period.taxCollected));
    figures.insert("period:cogs", paise(period.cogs));
    figures.insert("period:grossProfit", paise(period.grossProfit));
    return figures;
}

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
