// A shop's day with purchases: stock bought on credit from another state, part of it sold, half
// the supplier paid, two expenses. Stock, the supplier's due and every balance are right after.
#include "PurchasesClient.h"

namespace {

using PurchaseDay = PurchasesFixture;

TEST_F(PurchaseDay, BuySellPayAndSpendLeaveEveryBalanceRight)
{
    const qint64 supplier = BusinessWorld::count(
        "INSERT INTO suppliers (business_id, name, state) VALUES ($1, 'Kochi Spices', 'Kerala') RETURNING id",
        {w.businessA.toUtf8()});
    const qint64 cardamom = owner->addItem("Cardamom 100g", 0, 0);

    // 10 at 250 + 18% IGST on credit: 2950 owed, 450 of credit.
    const QJsonArray lines{purchaseLine(cardamom, 10, 250, 18, true, true, Split::OtherState)};
    const qint64 billId = owner->createBillOk(lines, {{"payment_mode", "credit"}, {"supplier_id", supplier},
                                                      {"supplier_name_snapshot", "Kochi Spices"}})
                              .value("bill_id").toInteger();
    // 4 sold for cash at 400.
    owner->createOk(invoiceHeader(1600), {invoiceLine(cardamom, 4, 400)});
    ASSERT_EQ(owner->payBill(billId, 1475.0, "bank").status, 200);
    // Rent of 11800 with GST claimed, paid from the bank; tea for the staff, 240 in cash.
    ASSERT_EQ(owner->createExpense("Rent", 11800.0, "bank", "gst_expense", "tax_inclusive", 18.0, true).status, 200);
    ASSERT_EQ(owner->createExpense("Food & Meals", 240.0, "cash").status, 200);

    const PurchaseBooks books = PurchaseBooks::read(w.businessA);
    EXPECT_EQ(books.stock.value(cardamom), "6");
    EXPECT_EQ(books.balances.value("liability"), "1475");
    EXPECT_EQ(books.balances.value("cash"), "1360");            // 1600 − 240
    EXPECT_EQ(books.balances.value("bank"), "-13275");          // −1475 − 11800
    EXPECT_EQ(books.balances.value("input_igst_credit"), "450");
    EXPECT_EQ(books.balances.value("input_cgst_credit"), "900");
    EXPECT_EQ(books.balances.value("input_sgst_credit"), "900");
    const TestReply summary = owner->rpc("get_supplier_summary", {{"p_supplier_id", supplier}});
    ASSERT_EQ(summary.status, 200) << summary.body.toStdString();
    EXPECT_DOUBLE_EQ(summary.json().object().value("total_due").toDouble(), 1475);
    EXPECT_DOUBLE_EQ(summary.json().object().value("total_paid").toDouble(), 1475);
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

} // namespace
