#include "SmallShop.h"

#include "AwaitTask.h"
#include "services/ledger/AccountsLedgerService.h"
#include "services/parties/CustomerService.h"
#include "services/parties/SupplierService.h"
#include "utils/Paise.h"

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

} // namespace SmallShop
