#include "SmallShop.h"

#include "AwaitTask.h"
#include "screens/invoices/InvoiceEditorState.h"
#include "services/invoices/InvoiceService.h"
#include "services/ledger/AccountsLedgerService.h"
#include "services/parties/CustomerService.h"
#include "services/parties/SupplierService.h"
#include "services/purchases/PurchaseBillDraft.h"
#include "services/purchases/PurchaseBillService.h"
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

qint64 buyOnCredit(const Supplier &supplier, const QList<BillLine> &lines)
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
        line.pricingMode = QStringLiteral("exclusive");
        line.taxSnapshot = given.rate;
        draft.lines.append(line);
    }
    PurchaseBill header;
    header.supplierId = supplier.id;
    header.supplierNameSnapshot = supplier.name;
    header.supplierStateSnapshot = supplier.state;
    header.paymentMode = QStringLiteral("credit");
    const QJsonObject created =
        awaitTask(PurchaseBillService::createPurchaseBill(draft.withTotals(header), draft.toLines()));
    return created.value("bill_id").toInteger();
}

qint64 sell(const Customer &customer, const QList<SaleLine> &lines, double collected)
{
    InvoiceEditorState state;
    state.applyTaxSetup(true, home, {gst5, gst18});
    state.selectCustomer(customer, QDate::currentDate());
    state.setPaymentMode(QStringLiteral("credit"), QDate::currentDate());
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
    const InvoiceTotals totals = state.totals();
    const PaymentSnapshot snapshot = state.paymentSnapshot(totals.grandTotal);
    std::optional<QString> mode;
    if (snapshot.paidAmount > 0)
        mode = state.collectedVia;
    const QJsonObject created = awaitTask(InvoiceService::createInvoice(
        state.header(totals, snapshot, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)),
        state.lineSnapshots(), snapshot.paidAmount, mode));
    return created.value("invoice_id").toInteger();
}

} // namespace SmallShop
