// A purchase bill brings its stock in as batches of its own. Units sold out of them stay sold:
// the bill cannot be deleted, nor edited below them, until the sale gives them back, and then
// every balance returns exactly.
#include "PurchasesClient.h"

namespace {

class PurchaseStock : public PurchasesFixture {
protected:
    QStringList batchesOf(qint64 itemId) const
    {
        QStringList found;
        const PurchaseBooks books = PurchaseBooks::read(w.businessA);
        for (auto it = books.batches.begin(); it != books.batches.end(); ++it)
            if (BusinessWorld::count("SELECT item_id FROM stock_batches WHERE id = $1",
                                     {QByteArray::number(it.key())}) == itemId)
                found << it.value();
        return found;
    }
    QStringList takenOf(qint64 itemId) const
    {
        QStringList found;
        const PurchaseBooks books = PurchaseBooks::read(w.businessA);
        for (auto it = books.taken.begin(); it != books.taken.end(); ++it)
            if (BusinessWorld::count("SELECT item_id FROM stock_batches WHERE id = $1",
                                     {QByteArray::number(it.key())}) == itemId)
                found << it.value();
        return found;
    }
};

TEST_F(PurchaseStock, SoldStockBlocksTheDeleteUntilTheSaleGoesAndThenEverythingReturns)
{
    const qint64 widget = owner->addItem("Widget", 0, 0);
    const qint64 kettle = owner->addItem("Kettle", 3, 400);   // stock that none of this may touch
    const PurchaseBooks before = PurchaseBooks::read(w.businessA);

    // 10 widgets at 100 + 18% from another state, on credit: IGST credit, a liability.
    const QJsonArray lines{purchaseLine(widget, 10, 100, 18, true, true, Split::OtherState)};
    const QJsonObject created = owner->createBillOk(lines, {{"payment_mode", "credit"}});
    const qint64 billId = created.value("bill_id").toInteger();
    EXPECT_EQ(created.value("bill_number").toString(), "PB-0001");
    EXPECT_EQ(created.value("payment_status").toString(), "unpaid");
    EXPECT_NEAR(created.value("due_amount").toDouble(), 1180, 1e-6);
    PurchaseBooks now = PurchaseBooks::read(w.businessA);
    EXPECT_EQ(now.stock.value(widget), "10");
    EXPECT_EQ(now.balances.value("liability"), "1180");
    EXPECT_EQ(now.balances.value("input_igst_credit"), "180");
    EXPECT_EQ(now.balances.value("input_cgst_credit"), "0");
    EXPECT_EQ(batchesOf(widget), QStringList{"10/10@100"});   // at its cost less the credit claimed

    // 4 sold; half the bill paid from the bank.
    const qint64 invoiceId = owner->createOk(invoiceHeader(600), {invoiceLine(widget, 4, 150)})
                                 .value("invoice_id").toInteger();
    const TestReply paid = owner->payBill(billId, 590.0, "bank");
    ASSERT_EQ(paid.status, 200) << paid.body.toStdString();
    EXPECT_EQ(paid.json().object().value("payment_status").toString(), "partial");
    const PurchaseBooks sold = PurchaseBooks::read(w.businessA);
    EXPECT_EQ(sold.stock.value(widget), "6");
    EXPECT_EQ(sold.balances.value("liability"), "590");
    EXPECT_EQ(sold.balances.value("bank"), "-590");

    TestReply reply = owner->deleteBill(billId);
    EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
    EXPECT_EQ(errorMessage(reply), "Cannot delete this purchase bill: 4 Piece of Widget from it were already sold or "
                                   "taken out of stock. Delete or change those sales first.");
    // Three at a higher price would still cover what was paid, but not what was sold.
    const QJsonArray three{purchaseLine(widget, 3, 200, 18, true, true, Split::OtherState)};
    reply = owner->updateBill(billId, purchaseBill(three, {{"payment_mode", "credit"}}), three);
    EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
    EXPECT_EQ(errorMessage(reply), "Cannot save this purchase bill: 4 Piece of Widget from it were already sold or "
                                   "taken out of stock, more than the 3 it would now bring in.");
    EXPECT_EQ(PurchaseBooks::read(w.businessA), sold);

    // Edited down to 5, which is what was paid: the bill is settled, one widget is left.
    const QJsonArray five{purchaseLine(widget, 5, 100, 18, true, true, Split::OtherState)};
    reply = owner->updateBill(billId, purchaseBill(five, {{"payment_mode", "credit"}}), five);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_EQ(reply.json().object().value("bill_number").toString(), "PB-0001");
    EXPECT_EQ(reply.json().object().value("payment_status").toString(), "paid");
    now = PurchaseBooks::read(w.businessA);
    EXPECT_EQ(now.stock.value(widget), "1");
    EXPECT_EQ(now.balances.value("liability"), "0");
    EXPECT_EQ(now.balances.value("input_igst_credit"), "90");
    EXPECT_EQ(batchesOf(widget), QStringList{"1/5@100"});
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");

    // The sale goes: its units return to the bill's batch, and the bill may go too.
    ASSERT_EQ(owner->remove(invoiceId).status, 200);
    EXPECT_EQ(PurchaseBooks::read(w.businessA).stock.value(widget), "5");
    reply = owner->deleteBill(billId);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_EQ(PurchaseBooks::read(w.businessA), before);
    EXPECT_EQ(PurchaseBooks::read(w.businessA).stock.value(kettle), "3");
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");

    // The counter never goes down: the next bill is the second.
    EXPECT_EQ(owner->createBillOk(lines).value("bill_number").toString(), "PB-0002");
}

TEST_F(PurchaseStock, SoldUnitsFollowTheBillsBatchesWhenAnEditSplitsOrMergesLines)
{
    const qint64 widget = owner->addItem("Widget", 0, 0);
    const QJsonObject nonGst{{"purchase_bill_type", "non_gst_purchase"}};
    const QJsonArray ten{purchaseLine(widget, 10, 100)};
    const qint64 billId = owner->createBillOk(ten, nonGst).value("bill_id").toInteger();
    const qint64 invoiceId = owner->createOk(invoiceHeader(900), {invoiceLine(widget, 6, 150)})
                                 .value("invoice_id").toInteger();
    // A manual decrease also takes from the bill's batch.
    owner->addBatch(widget, -1, 0);

    // Split into 5 at 100 and 5 at 120: the first holds 5 of the 7 gone, the second the rest.
    const QJsonArray split{purchaseLine(widget, 5, 100), purchaseLine(widget, 5, 120)};
    TestReply reply = owner->updateBill(billId, purchaseBill(split, nonGst), split);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_EQ(batchesOf(widget), (QStringList{"0/5@100", "3/5@120"}));
    EXPECT_EQ(takenOf(widget), (QStringList{"5", "1"}));
    EXPECT_EQ(PurchaseBooks::read(w.businessA).stock.value(widget), "3");

    // Merged back into one line of 8: one batch holds all that has gone.
    const QJsonArray eight{purchaseLine(widget, 8, 90)};
    reply = owner->updateBill(billId, purchaseBill(eight, nonGst), eight);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_EQ(batchesOf(widget), QStringList{"1/8@90"});
    EXPECT_EQ(takenOf(widget), QStringList{"6"});

    // The sale returns its 6 into that batch; the manual decrease still holds one back.
    ASSERT_EQ(owner->remove(invoiceId).status, 200);
    EXPECT_EQ(batchesOf(widget), QStringList{"7/8@90"});
    reply = owner->deleteBill(billId);
    EXPECT_EQ(errorMessage(reply), "Cannot delete this purchase bill: 1 Piece of Widget from it were already sold or "
                                   "taken out of stock. Delete or change those sales first.");
    owner->addBatch(widget, 1, 90);
    // The returned unit came in as a batch of its own; the bill's batch still lacks one.
    EXPECT_EQ(owner->deleteBill(billId).status, 400);
    const QJsonArray seven{purchaseLine(widget, 7, 90)};
    reply = owner->updateBill(billId, purchaseBill(seven, nonGst), seven);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_EQ(PurchaseBooks::read(w.businessA).stock.value(widget), "7");
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

} // namespace
