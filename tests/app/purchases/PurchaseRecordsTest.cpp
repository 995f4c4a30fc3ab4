// The purchase and expense records read what the backend sends, with the defaults the screens
// rely on, and the add-expense preview splits an amount exactly as the backend stores it.
#include "models/Expense.h"
#include "models/PurchaseBill.h"
#include "models/PurchaseBillLine.h"
#include "models/PurchaseBillPayment.h"
#include "services/purchases/ExpenseService.h"
#include "utils/AppException.h"

#include <QJsonArray>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Checks the purchase and expense records without a backend: JSON objects go in through fromMap,
// and what comes out is compared with the values the screens expect. Missing or null keys take a
// default, while a value of the wrong kind throws TypeError. Going the other way, the tests fix
// which keys a bill and its lines send and that a line survives the round trip. The last test runs
// a table of amounts through the expense preview, which splits them into base, tax, total paid and
// the share charged to profit and loss.
TEST(PurchaseRecords, MissingValuesReadAsTheirDefaultsAndWrongKindsAreRefused)
{
    const PurchaseBill bill = PurchaseBill::fromMap({});
    EXPECT_FALSE(bill.id);
    EXPECT_EQ(bill.purchaseBillType, "gst_purchase");
    EXPECT_EQ(bill.paymentMode, "cash");
    EXPECT_EQ(bill.paymentStatus, "paid");
    EXPECT_EQ(bill.grandTotal, 0);

    // A null item id reads as no item, the same as a missing key; null is not one of the refused
    // kinds.
    const PurchaseBillLine line = PurchaseBillLine::fromMap({{"item_id", QJsonValue()}, {"quantity", 2.5}});
    EXPECT_FALSE(line.itemId);
    EXPECT_EQ(line.unitOfMeasureSnapshot, "Piece");
    EXPECT_EQ(line.taxLabelSnapshot, "No Tax");
    EXPECT_EQ(line.pricingModeSnapshot, "inclusive");
    EXPECT_EQ(line.quantity, 2.5);

    const PurchaseBillPayment payment = PurchaseBillPayment::fromMap({{"amount", 10}});
    EXPECT_EQ(payment.paymentMode, "cash");
    EXPECT_EQ(payment.amount, 10);

    // Each read is wrapped in a function so that it throws inside EXPECT_THROW and not while the
    // list is being built.
    struct Case {
        const char *name;
        std::function<void()> read;
    };
    const QList<Case> refused{
        {"a bill id with a fraction", [] { PurchaseBill::fromMap({{"id", 1.5}}); }},
        {"a total as text", [] { PurchaseBill::fromMap({{"grand_total", "100"}}); }},
        {"a quantity as text", [] { PurchaseBillLine::fromMap({{"quantity", "2"}}); }},
        {"an expense category as a number", [] { Expense::fromMap({{"category", 4}}); }},
        {"an expense time as a number", [] { Expense::fromMap({{"created_at", 17}}); }},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.read(), TypeError);
    }
}

TEST(PurchaseRecords, WhatIsSentCarriesTheKeysTheFunctionsRead)
{
    PurchaseBill bill;
    bill.id = 9;
    bill.billNumber = QStringLiteral("PB-0009");
    bill.supplierId = 4;
    bill.supplierTaxIdSnapshot = QStringLiteral("27ABCDE1234F1Z5");
    bill.grandTotal = 118;
    const QJsonObject params = bill.toBillParams();
    // The count guards against a key added or dropped unnoticed. The id, number and payment status
    // stay out although the first two are set on this bill.
    EXPECT_EQ(params.size(), 14);
    EXPECT_FALSE(params.contains("id"));
    EXPECT_FALSE(params.contains("bill_number"));
    EXPECT_FALSE(params.contains("payment_status"));
    EXPECT_EQ(params.value("supplier_id").toInteger(), 4);
    EXPECT_EQ(params.value("supplier_tax_id_snapshot").toString(), "27ABCDE1234F1Z5");
    bill.supplierId.reset();
    // The key must still be there with an explicit null: a missing key would read as undefined,
    // for which isNull is false.
    EXPECT_TRUE(bill.toBillParams().value("supplier_id").isNull());

    PurchaseBillLine line;
    line.itemId = 3;
    line.quantity = 2;
    line.grossLineTotal = line.lineTotal = 236;
    const QJsonObject map = line.toMap();
    EXPECT_EQ(map.size(), 21);
    // Equality covers the fields the type compares, so a key written under one name and read under
    // another shows up here if its value differs from the default.
    EXPECT_EQ(PurchaseBillLine::fromMap(map), line);
    EXPECT_EQ(PurchaseBill::fromMap(params).supplierTaxIdSnapshot, "27ABCDE1234F1Z5");
}

TEST(PurchaseRecords, ExpensesReadTheirPaidAmountAndLabels)
{
    // Without "total_paid" the amount stands in for it, here 1,500. When both are present, as in
    // the 1,000 and 1,180 below, "total_paid" wins.
    const Expense old = Expense::fromMap({{"id", 3}, {"category", "Rent"}, {"amount", 1500}});
    EXPECT_EQ(old.totalPaid, 1500);
    EXPECT_EQ(old.expenseType, "non_gst_expense");
    EXPECT_EQ(Expense::fromMap({}).totalPaid, 0);
    EXPECT_EQ(Expense::fromMap({{"amount", 1000}, {"total_paid", 1180}}).totalPaid, 1180);

    EXPECT_EQ(ExpenseService::typeLabel("gst_expense"), "GST Expense");
    EXPECT_EQ(ExpenseService::typeLabel(""), "Non-GST Expense");
    // The match is exact, so upper case falls back to non-GST like the empty string. Bill types
    // fall back the other way: an unknown one reads as "GST Purchase".
    EXPECT_EQ(ExpenseService::typeLabel("GST_EXPENSE"), "Non-GST Expense");
    EXPECT_EQ(ExpenseService::accountLabel("bank"), "Bank");
    EXPECT_EQ(ExpenseService::accountLabel(""), "Cash");
    EXPECT_EQ(ExpenseCategory::all().size(), 10);
    EXPECT_EQ(ExpenseCategory::all().last(), ExpenseCategory::other);
    EXPECT_EQ(PurchaseBillType::label("non_gst_purchase"), "Non-GST Purchase");
    EXPECT_EQ(PurchaseBillType::label("anything"), "GST Purchase");
}

// Tax is rounded once, halves up, and the other figure follows from it. Inclusive 1000.30 at 12
// holds 107.175 of tax, rounded to 107.18, and the base is what remains, 893.12; rounding the base
// separately would give 893.13 and a sum one paisa too high.
TEST(ExpensePreview, SplitsTheAmountAsTheBackendStoresIt)
{
    struct Case {
        const char *name;
        QString type, amountType;
        double amount, rate;
        bool claim;
        // Given in the order base, tax, total paid, profit and loss. A claimed tax leaves the base
        // as the cost; a blocked one makes the cost the whole total, 1,180 for 1,000 at 18.
        ExpensePreview expected;
    };
    const QList<Case> cases{
        {"exclusive 1000 at 18, claimed", "gst_expense", "tax_exclusive", 1000, 18, true, {1000, 180, 1180, 1000}},
        {"exclusive 1000 at 18, blocked", "gst_expense", "tax_exclusive", 1000, 18, false, {1000, 180, 1180, 1180}},
        {"inclusive 1180 at 18", "gst_expense", "tax_inclusive", 1180, 18, true, {1000, 180, 1180, 1000}},
        {"inclusive 1180 at 18, blocked", "gst_expense", "tax_inclusive", 1180, 18, false, {1000, 180, 1180, 1180}},
        {"non-GST keeps the amount whole", "non_gst_expense", "tax_inclusive", 500, 18, true, {500, 0, 500, 500}},
        {"a GST rate of 0 adds nothing", "gst_expense", "tax_exclusive", 500, 0, true, {500, 0, 500, 500}},
        {"no amount yet", "gst_expense", "tax_exclusive", 0, 18, true, {0, 0, 0, 0}},
        {"a rate of 100 doubles it", "gst_expense", "tax_exclusive", 10, 100, false, {10, 10, 20, 20}},
        // The tax to the paisa once, halves up, whatever the double arithmetic makes of them.
        {"exclusive 100.10 at 5", "gst_expense", "tax_exclusive", 100.10, 5, true, {100.10, 5.01, 105.11, 100.10}},
        {"exclusive 10.25 at 18, blocked", "gst_expense", "tax_exclusive", 10.25, 18, false, {10.25, 1.85, 12.10, 12.10}},
        {"inclusive 1000 at 5", "gst_expense", "tax_inclusive", 1000, 5, true, {952.38, 47.62, 1000, 952.38}},
        {"inclusive 1000.30 at 12", "gst_expense", "tax_inclusive", 1000.30, 12, true, {893.12, 107.18, 1000.30, 893.12}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ExpensePreview preview = ExpensePreview::of(c.type, c.amountType, c.amount, c.rate, c.claim);
        // The tolerance absorbs binary fractions while a difference of a single paisa still fails.
        EXPECT_NEAR(preview.base, c.expected.base, 1e-9);
        EXPECT_NEAR(preview.gst, c.expected.gst, 1e-9);
        EXPECT_NEAR(preview.totalPaid, c.expected.totalPaid, 1e-9);
        EXPECT_NEAR(preview.profitAndLoss, c.expected.profitAndLoss, 1e-9);
    }
}

} // namespace
