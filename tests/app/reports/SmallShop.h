#pragma once

#include "items/ItemsTestWorld.h"
#include "models/Customer.h"
#include "models/Item.h"
#include "models/PurchaseBill.h"
#include "models/PurchaseBillLine.h"
#include "models/Supplier.h"
#include "models/TaxRate.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// What the tests that follow one small shop's figures from screen to screen share: the shop's
// state and tax rates, its parties and documents saved as the forms and editors save them, and
// money in paise as the screens compare it.
namespace SmallShop {

inline const TaxRate gst5{std::nullopt, "GST 5%", "gst", 5, 2.5, 2.5, 5, 0};
inline const TaxRate gst18{std::nullopt, "GST 18%", "gst", 18, 9, 9, 18, 0};
inline const QString home = QStringLiteral("Karnataka");

qint64 paise(double amount);

// "Metro Wholesale", of the shop's own state.
Supplier addSupplier();
Customer addCustomer(const QString &name, const QString &state);

struct Opened {
    Item rice, soap;
    Supplier supplier;
    Customer away, near; // in Kerala; in the shop's own state
};
// In `world`'s business: rice (sold at 150) and soap (100) with no stock yet, the supplier, the
// two customers, and 5,000 in cash and 10,000 in the bank to open with.
Opened open(ItemsTestWorld &world);

// Purchase lines are priced before tax.
struct BillLine {
    Item item;
    double quantity;
    double price;
    TaxRate rate;
};
struct Bill {
    PurchaseBill header;
    QList<PurchaseBillLine> lines;
};
// A credit bill from `supplier` as the bill editor sends it, and the same bill saved: its id.
Bill billOf(const Supplier &supplier, const QList<BillLine> &lines);
qint64 buyOnCredit(const Supplier &supplier, const QList<BillLine> &lines);

struct SaleLine {
    Item item;
    double quantity;
    double price;
    const char *mode; // "inclusive" or "exclusive" of tax
    TaxRate rate;
};
// An invoice as the invoice editor saves it: on credit with `collected` taken now in cash; new,
// or over the stored invoice `editing`. Its id.
qint64 sell(const Customer &customer, const QList<SaleLine> &lines, double collected = 0,
            std::optional<qint64> editing = std::nullopt);

// Fails unless the stored invoice `id` holds these figures, in paise, and their profit.
void expectInvoice(qint64 id, qint64 grandTotal, qint64 tax, qint64 cost);

// Every figure the screens show that a sale or a payment can move, by name, in paise (stock in
// thousandths of a unit): "stock:<item>", "stockValue", "ledger:<account>", "sales:", "received:"
// and "due:" with a customer's name, "unpaid", "dashboard:..." , "report:..." and "period:..."
// (the profit and loss from `from` to now).
using Books = QMap<QString, qint64>;
Books books(const QList<Customer> &customers, const QDateTime &from);
// Fails for each figure of `after` that is not its figure `before` moved by `moves` (0 when not named).
void expectMoved(const Books &before, const Books &after, const Books &moves);

} // namespace SmallShop
