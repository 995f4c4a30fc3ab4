#pragma once

#include "items/ItemsTestWorld.h"
#include "models/Customer.h"
#include "models/Item.h"
#include "models/Supplier.h"
#include "models/TaxRate.h"

#include <QList>
#include <QString>

// What the tests that follow one small shop's figures from screen to screen share: the shop's
// state and tax rates, its parties saved as the forms save them, and money in paise as the
// screens compare it.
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

struct BillLine {
    Item item;
    double quantity;
    double price;
    TaxRate rate;
};
// A purchase bill on credit from a supplier of the shop's own state, prices before tax, as the
// bill editor saves it; the new bill's id.
qint64 buyOnCredit(const Supplier &supplier, const QList<BillLine> &lines);

struct SaleLine {
    Item item;
    double quantity;
    double price;
    const char *mode;
    TaxRate rate;
};
// An invoice as the invoice editor saves it: on credit with `collected` taken now in cash; the
// new invoice's id.
qint64 sell(const Customer &customer, const QList<SaleLine> &lines, double collected);

} // namespace SmallShop
