// An invoice edited and then deleted leaves stock, money and tax exactly where they were, keeps
// the ledger's running balances true, and keeps its number unless it changes series.
#include "InvoicesFixture.h"

#include <QJsonArray>

namespace {

class InvoiceLifecycle : public InvoicesFixture<> {
protected:
    QJsonArray entries(const QString &accountType) const
    {
        return owner->rows(QStringLiteral("account_ledger_entries?select=direction,amount,running_balance,reference_type"
                                          "&account_type=eq.%1&order=id.asc").arg(accountType));
    }
};

TEST_F(InvoiceLifecycle, CreateUpdateDeleteLeavesStockMoneyAndTaxAsTheyWere)
{
    const qint64 rice = owner->addItem("Rice", 5, 10);
    owner->addBatch(rice, 5, 12);
    const qint64 oil = owner->addItem("Oil", 4, 150);
    // An earlier sale that none of what follows may disturb.
    owner->createOk(invoiceHeader(50), {invoiceLine(oil, 1, 50)});
    const BusinessBooks before = BusinessBooks::read(w.businessA);

    // On credit within the state, 100 collected into the bank at once, 50 more in cash later.
    const QJsonArray lines{gstLine(rice, 7, 40.5, 5, true), gstLine(oil, 2, 199.99, 18, true)};
    const QJsonObject created = owner->createOk(
        invoiceHeaderFor(lines, {{"payment_mode", "credit"}, {"customer_state", "Karnataka"},
                                     {"initial_paid_amount", 100.0}, {"initial_payment_mode", "bank"}}),
        lines);
    const qint64 invoiceId = created.value("invoice_id").toInteger();
    EXPECT_EQ(created.value("payment_status").toString(), "partial");
    ASSERT_EQ(owner->pay(invoiceId, 50.0, "cash").status, 200);
    BusinessBooks now = BusinessBooks::read(w.businessA);
    EXPECT_EQ(now.balances.value("output_cgst_payable"), "43.09");   // 283.5 × 2.5% + 399.98 × 9%
    EXPECT_EQ(now.stock.value(rice), "3");
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");

    // Edited: more rice, now to another state (IGST), the oil replaced by a line without an item;
    // still above the 150 received. The old tax and stock go back, the new are taken.
    const QJsonArray edited{gstLine(rice, 8, 40.5, 5, false), invoiceLine(std::nullopt, 1, 99.95)};
    const TestReply update = owner->update(
        invoiceId, invoiceHeaderFor(edited, {{"payment_mode", "credit"}, {"customer_state", "Kerala"}}), edited);
    ASSERT_EQ(update.status, 200) << update.body.toStdString();
    EXPECT_EQ(update.json().object().value("invoice_number"), created.value("invoice_number"));
    EXPECT_EQ(update.json().object().value("payment_status").toString(), "partial");
    EXPECT_DOUBLE_EQ(update.json().object().value("paid_amount").toDouble(), 150);
    now = BusinessBooks::read(w.businessA);
    EXPECT_EQ(now.balances.value("output_cgst_payable"), before.balances.value("output_cgst_payable"));
    EXPECT_EQ(now.balances.value("output_sgst_payable"), before.balances.value("output_sgst_payable"));
    EXPECT_EQ(now.balances.value("output_igst_payable"), "16.2");
    EXPECT_EQ(now.balances.value("receivable"), "290.15");        // 340.20 + 99.95 − 150
    EXPECT_EQ(now.stock.value(rice), "2");
    EXPECT_EQ(now.stock.value(oil), before.stock.value(oil));
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");

    // Deleted: everything back, except the counter, which never goes down.
    const TestReply removed = owner->remove(invoiceId);
    ASSERT_EQ(removed.status, 200) << removed.body.toStdString();
    BusinessBooks expected = before;
    expected.gstCounter = "2";
    EXPECT_EQ(BusinessBooks::read(w.businessA), expected);
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

TEST_F(InvoiceLifecycle, RemovingAnEarlierInvoiceRecomputesTheLaterRunningBalances)
{
    const qint64 first = owner->createOk(invoiceHeader(100), {invoiceLine(std::nullopt, 1, 100)})
                             .value("invoice_id").toInteger();
    owner->createOk(invoiceHeader(50.25), {invoiceLine(std::nullopt, 1, 50.25)});
    const qint64 credit = owner->createOk(invoiceHeader(30, {{"payment_mode", "credit"}}),
                                          {invoiceLine(std::nullopt, 3, 10)})
                              .value("invoice_id").toInteger();
    ASSERT_EQ(owner->pay(credit, 10.0, "cash").status, 200);

    ASSERT_EQ(owner->remove(first).status, 200);
    const QJsonArray cash = entries("cash");
    ASSERT_EQ(cash.size(), 2);
    EXPECT_EQ(cash[0].toObject().value("running_balance").toDouble(), 50.25);
    EXPECT_EQ(cash[1].toObject().value("running_balance").toDouble(), 60.25);
    EXPECT_EQ(cash[1].toObject().value("reference_type").toString(), "invoice_payment");
    const QJsonArray receivable = entries("receivable");
    ASSERT_EQ(receivable.size(), 2);
    EXPECT_EQ(receivable[1].toObject().value("running_balance").toDouble(), 20.0);
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

TEST_F(InvoiceLifecycle, AnEditKeepsTheNumberAndNeverGoesBelowWhatWasReceived)
{
    const QJsonArray lines{invoiceLine(std::nullopt, 1, 600)};
    const QJsonObject created = owner->createOk(
        invoiceHeader(600, {{"payment_mode", "credit"}, {"initial_paid_amount", 500.0}}), lines);
    const qint64 invoiceId = created.value("invoice_id").toInteger();
    const BusinessBooks before = BusinessBooks::read(w.businessA);

    const QJsonArray lower{invoiceLine(std::nullopt, 1, 450)};
    TestReply reply = owner->update(invoiceId, invoiceHeader(450, {{"payment_mode", "credit"}}), lower);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(errorMessage(reply), "Edited grand total cannot be less than already received amount (Rs. 500.00).");
    EXPECT_EQ(BusinessBooks::read(w.businessA), before);

    // Within half a paisa of what was received counts as the same amount: settled in full.
    const QJsonArray almost{invoiceLine(std::nullopt, 1, 499.99995)};
    reply = owner->update(invoiceId, invoiceHeader(499.99995, {{"payment_mode", "credit"}}), almost);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_EQ(reply.json().object().value("invoice_number"), created.value("invoice_number"));
    EXPECT_EQ(reply.json().object().value("payment_status").toString(), "paid");
    EXPECT_EQ(reply.json().object().value("due_amount").toDouble(), 0.0);

    // A change from tax invoice to bill of supply takes the other series' next number; the GST
    // counter stays where it was.
    reply = owner->update(invoiceId, invoiceHeader(600, {{"payment_mode", "cash"}, {"invoice_type", "non_gst_invoice"}}),
                          lines);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const QString number = reply.json().object().value("invoice_number").toString();
    EXPECT_TRUE(number.startsWith("BOS/") && number.endsWith("/0001")) << number.toStdString();
    const BusinessBooks after = BusinessBooks::read(w.businessA);
    EXPECT_EQ(after.gstCounter, "1");
    EXPECT_EQ(after.nonGstCounter, "1");
    // Paid at once now: what the payment took out of the receivable comes back in, the rest of
    // the total goes to cash.
    EXPECT_EQ(after.balances.value("receivable"), "0");
    EXPECT_EQ(after.balances.value("cash"), "600");
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

} // namespace
