// What a bill posts: the grand total out of cash or the bank (or into the liability on credit),
// the credit claimed on each line into the input account its rates name, and never the blocked
// tax; its stock comes in at what it cost less the credit claimed.
#include "PurchasesClient.h"

#include <QRegularExpression>

namespace {

using PurchasePosting = PurchasesFixture;

TEST_F(PurchasePosting, CreditFollowsEachLinesRatesAndBlockedTaxIsNeverCredited)
{
    const QJsonObject vat{{"tax_category_snapshot", "vat"}, {"igst_rate_snapshot", 0.0}, {"vat_rate_snapshot", 5.0}};
    const QJsonObject noComponents{{"igst_rate_snapshot", 0.0}};
    struct Case {
        const char *name;
        double quantity, price, rate;
        bool exclusive, claim;
        Split split;
        QJsonObject fields;
        QString cgst, sgst, igst, vat, cash, blocked, batch;
    };
    const QList<Case> cases{
        {"same state, 18% exclusive, claimed", 2, 100, 18, true, true, Split::SameState, {},
         "18", "18", "0", "0", "-236", "0", "2/2@100"},
        {"other state, 12% inclusive, claimed", 1, 112, 12, false, true, Split::OtherState, {},
         "0", "0", "12", "0", "-112", "0", "1/1@100"},
        {"same state, 18% blocked", 1, 100, 18, true, false, Split::SameState, {},
         "0", "0", "0", "0", "-118", "18", "1/1@118"},
        {"VAT 5%, claimed", 4, 25, 5, true, true, Split::OtherState, vat,
         "0", "0", "0", "5", "-105", "0", "4/4@25"},
        {"GST without component rates counts as IGST", 1, 50, 18, true, true, Split::OtherState, noComponents,
         "0", "0", "9", "0", "-59", "0", "1/1@50"},
        {"untaxed", 3, 10.10, 0, true, true, Split::OtherState, {},
         "0", "0", "0", "0", "-30.3", "0", "3/3@10.1"},
        // 3 × 33.33 inclusive of 5%: 99.99 with 4.7614... of credit, halves rounded to the paisa;
        // the line's credit is stored as 4.76, so a unit costs (99.99 - 4.76) / 3.
        {"same state, 5% inclusive, in fractions", 3, 33.33, 5, false, true, Split::SameState, {},
         "2.38", "2.38", "0", "0", "-99.99", "0", "3/3@31.743333"},
        // 600 inclusive of 18%: 91.5254... of credit is 91.53, CGST's half of 45.765 goes down.
        {"same state, the odd paisa of the credit", 1, 600, 18, false, true, Split::SameState, {},
         "45.76", "45.77", "0", "0", "-600", "0", "1/1@508.47"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 item = owner->addItem(QStringLiteral("Item %1").arg(c.name), 0, 0);
        const PurchaseBooks before = PurchaseBooks::read(w.businessA);
        const QJsonArray lines{purchaseLine(item, c.quantity, c.price, c.rate, c.exclusive, c.claim, c.split, c.fields)};
        const QJsonObject created = owner->createBillOk(lines);
        const qint64 billId = created.value("bill_id").toInteger();
        const PurchaseBooks after = PurchaseBooks::read(w.businessA);
        const auto moved = [&](const QString &account) {
            return QString::number(after.balances.value(account).toDouble() - before.balances.value(account).toDouble(),
                                   'f', 6).remove(QRegularExpression("\\.?0+$"));
        };
        EXPECT_EQ(moved("input_cgst_credit"), c.cgst);
        EXPECT_EQ(moved("input_sgst_credit"), c.sgst);
        EXPECT_EQ(moved("input_igst_credit"), c.igst);
        EXPECT_EQ(moved("input_vat_credit"), c.vat);
        EXPECT_EQ(moved("cash"), c.cash);
        EXPECT_EQ(moved("liability"), "0");
        const QJsonObject stored = owner->rows(QStringLiteral("purchase_bills?select=blocked_tax_amount,payment_status"
                                                              "&id=eq.%1").arg(billId)).first().toObject();
        EXPECT_NEAR(stored.value("blocked_tax_amount").toDouble(), c.blocked.toDouble(), 1e-9);
        EXPECT_EQ(stored.value("payment_status").toString(), "paid");
        const QJsonArray batches = owner->rows(QStringLiteral("purchase_bill_lines?select=batch_id&purchase_bill_id=eq.%1")
                                                   .arg(billId));
        ASSERT_EQ(batches.size(), 1);
        EXPECT_EQ(after.batches.value(batches[0].toObject().value("batch_id").toInteger()), c.batch);
    }
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

// A tax group (category and rate) may hold IGST lines and CGST/SGST lines: its CGST/SGST credit
// is divided by the rates of a line that has them, whichever line comes first.
TEST_F(PurchasePosting, AGroupOfIgstAndCgstSgstLinesCreditsEachPartWhicheverComesFirst)
{
    const QJsonObject igst = purchaseLine(std::nullopt, 1, 100, 18, true, true, Split::OtherState);
    const QJsonObject pair = purchaseLine(std::nullopt, 1, 100, 18, true, true, Split::SameState);
    for (const QJsonArray &lines : {QJsonArray{igst, pair}, QJsonArray{pair, igst}}) {
        const qint64 billId = owner->createBillOk(lines).value("bill_id").toInteger();
        EXPECT_EQ(TestBackend::admin()
                      ->exec("SELECT string_agg(account_type || ' ' || direction || ' ' || amount, ', ' ORDER BY id) "
                             "FROM account_ledger_entries WHERE reference_type = 'purchase_bill' AND reference_id = $1",
                             {QByteArray::number(billId)})
                      .text(0, 0),
                  "cash out 236.00, input_cgst_credit in 9.00, input_sgst_credit in 9.00, input_igst_credit in 18.00")
            << (lines[0] == igst ? "IGST first" : "CGST/SGST first");
    }
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

TEST_F(PurchasePosting, ABankBillOfSeveralLinesPostsOnceAndAnEditRepostsIt)
{
    const qint64 rice = owner->addItem("Rice", 0, 0);
    const qint64 oil = owner->addItem("Oil", 0, 0);
    const QJsonObject bank{{"payment_mode", "bank"}, {"supplier_state_snapshot", "Karnataka"}};
    const QJsonArray lines{purchaseLine(rice, 3, 10.40, 5, true, true, Split::SameState),
                           purchaseLine(oil, 1, 50, 12, true, true, Split::SameState),
                           purchaseLine(std::nullopt, 1, 20)};
    const qint64 billId = owner->createBillOk(lines, bank).value("bill_id").toInteger();
    // 32.76 + 56 + 20; CGST and SGST each 0.78 + 3.
    EXPECT_EQ(balance("bank"), "-108.76");
    EXPECT_EQ(balance("input_cgst_credit"), "3.78");
    EXPECT_EQ(balance("input_sgst_credit"), "3.78");

    // Edited: the oil goes, the rice is blocked now; the postings are made afresh.
    const QJsonArray edited{purchaseLine(rice, 3, 10.40, 5, true, false, Split::SameState)};
    const TestReply reply = owner->updateBill(billId, purchaseBill(edited, bank), edited);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_EQ(balance("bank"), "-32.76");
    EXPECT_EQ(balance("input_cgst_credit"), "0");
    EXPECT_EQ(balance("input_sgst_credit"), "0");
    const PurchaseBooks books = PurchaseBooks::read(w.businessA);
    EXPECT_EQ(books.stock.value(oil), "0");
    EXPECT_EQ(books.stock.value(rice), "3");
    EXPECT_EQ(books.lines, 1);
    // The supplier's details of the edit are stored with it.
    const QJsonObject stored = owner->rows(QStringLiteral("purchase_bills?select=supplier_state_snapshot,grand_total"
                                                          "&id=eq.%1").arg(billId)).first().toObject();
    EXPECT_EQ(stored.value("supplier_state_snapshot").toString(), "Karnataka");
    EXPECT_NEAR(stored.value("grand_total").toDouble(), 32.76, 1e-9);
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

TEST_F(PurchasePosting, NumbersFollowTheProfilesSeriesAndSkipNumbersInUse)
{
    auto db = TestBackend::admin();
    db->exec("UPDATE business_profiles SET purchase_bill_prefix = 'BUY', purchase_bill_start_number = 7"
             " WHERE business_id = $1", {w.businessA.toUtf8()});
    const QJsonArray lines{purchaseLine(std::nullopt, 1, 5)};
    EXPECT_EQ(owner->createBillOk(lines).value("bill_number").toString(), "BUY-0007");
    // A number already on a bill (written before the counter knew of it) is skipped.
    db->exec("INSERT INTO purchase_bills (business_id, bill_number) VALUES ($1, 'BUY-0008')", {w.businessA.toUtf8()});
    EXPECT_EQ(owner->createBillOk(lines).value("bill_number").toString(), "BUY-0009");
    EXPECT_EQ(BusinessWorld::count("SELECT purchase_bill_current_number FROM business_profiles WHERE business_id = $1",
                                   {w.businessA.toUtf8()}), 9);
}

} // namespace
