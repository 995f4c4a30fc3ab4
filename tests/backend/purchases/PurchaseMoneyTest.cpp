// A purchase bill's money, as its editor sends it: each line's amounts (net, tax, gross, credit,
// blocked tax) checked against its price, quantity and rate and stored to the paisa; the header
// checked against the lines in whole paise and stored as the lines give it, each figure the
// lines' exact figure rounded once (the tax, credit and blocked tax once per tax group), as the
// editor shows it. What the ledger receives is that same header.
#include "PurchasesClient.h"

#include <algorithm>

namespace {

// "p_bill" as the purchase bill editor works it out (PurchaseBillDraft): the grand total the
// sum of the lines' gross totals unrounded, the tax, credit and blocked tax each rounded once per
// tax group (category and rate), the subtotal the grand total less that tax.
QJsonObject editorBill(const QJsonArray &lines, const QJsonObject &fields = {})
{
    struct Group {
        QString key;
        double tax = 0, credit = 0, blocked = 0;
    };
    QList<Group> groups;
    double gross = 0;
    for (const QJsonValue &value : lines) {
        const QJsonObject line = value.toObject();
        gross += line.value("gross_line_total").toDouble();
        const double rate = line.value("tax_total_rate_snapshot").toDouble();
        if (!(rate > 0))
            continue;
        const QString key = line.value("tax_category_snapshot").toString() + QString::number(rate);
        auto found = std::find_if(groups.begin(), groups.end(), [&](const Group &g) { return g.key == key; });
        if (found == groups.end()) {
            groups.append(Group{key});
            found = groups.end() - 1;
        }
        found->tax += line.value("tax_amount").toDouble();
        found->credit += line.value("input_tax_credit_amount").toDouble();
        found->blocked += line.value("blocked_tax_amount").toDouble();
    }
    double tax = 0, credit = 0, blocked = 0;
    for (const Group &g : groups) {
        tax += toPaisa(g.tax);
        credit += toPaisa(g.credit);
        blocked += toPaisa(g.blocked);
    }
    QJsonObject bill = purchaseBill(lines, {{"subtotal", gross - tax}, {"tax_amount", tax},
                                            {"input_tax_credit_amount", credit}, {"blocked_tax_amount", blocked},
                                            {"grand_total", gross}});
    for (auto it = fields.begin(); it != fields.end(); ++it)
        bill.insert(it.key(), it.value());
    return bill;
}

class PurchaseMoney : public PurchasesFixture {
protected:
    // Each stored line as "price x quantity: net + tax = gross (credit/blocked)", in order.
    QString storedLines(qint64 billId) const
    {
        return TestBackend::admin()
            ->exec("SELECT string_agg(trim_scale(purchase_price_snapshot) || ' x ' || trim_scale(quantity) || ': '"
                   " || trim_scale(net_line_total) || ' + ' || trim_scale(tax_amount) || ' = '"
                   " || trim_scale(gross_line_total) || ' (' || trim_scale(input_tax_credit_amount) || '/'"
                   " || trim_scale(blocked_tax_amount) || ')'"
                   " || CASE WHEN line_total <> gross_line_total THEN ' line total ' || line_total ELSE '' END,"
                   " ', ' ORDER BY id) FROM purchase_bill_lines WHERE purchase_bill_id = $1",
                   {QByteArray::number(billId)})
            .text(0, 0);
    }
    // The stored header as "subtotal + tax = grand total (credit/blocked)".
    QString storedHeader(qint64 billId) const
    {
        return TestBackend::admin()
            ->exec("SELECT trim_scale(subtotal) || ' + ' || trim_scale(tax_amount) || ' = ' || trim_scale(grand_total)"
                   " || ' (' || trim_scale(input_tax_credit_amount) || '/' || trim_scale(blocked_tax_amount) || ')'"
                   " FROM purchase_bills WHERE id = $1",
                   {QByteArray::number(billId)})
            .text(0, 0);
    }
    // What the bill posted: "account direction amount" in entry order.
    QString postings(qint64 billId) const
    {
        return TestBackend::admin()
            ->exec("SELECT string_agg(account_type || ' ' || direction || ' ' || trim_scale(amount), ', ' ORDER BY id)"
                   " FROM account_ledger_entries WHERE reference_type = 'purchase_bill' AND reference_id = $1",
                   {QByteArray::number(billId)})
            .text(0, 0);
    }
    // The bill's batches as "remaining/original@cost", in id order.
    QString batches(qint64 billId) const
    {
        return TestBackend::admin()
            ->exec("SELECT string_agg(trim_scale(remaining_quantity) || '/' || trim_scale(original_quantity) || '@'"
                   " || trim_scale(purchase_price), ' ' ORDER BY id) FROM stock_batches WHERE purchase_bill_id = $1",
                   {QByteArray::number(billId)})
            .text(0, 0);
    }
};

TEST_F(PurchaseMoney, LinesAreStoredToThePaisaAndTheHeaderIsWhatTheEditorShows)
{
    const qint64 soap = owner->addItem("Soap", 0, 0);
    const qint64 rice = owner->addItem("Rice", 0, 0);
    const qint64 oil = owner->addItem("Oil", 0, 0);
    struct Case {
        const char *what;
        QJsonArray lines;
        const char *lines_stored, *header_stored, *posted, *batches;
    };
    const Case cases[] = {
        // Each line's tax is 0.5025 and its gross 10.5525; the group's tax is 1.005, so 1.01.
        {"one item on two lines of 10.05 with 5% on top",
         {purchaseLine(soap, 1, 10.05, 5), purchaseLine(soap, 1, 10.05, 5)},
         "10.05 x 1: 10.05 + 0.5 = 10.55 (0.5/0), 10.05 x 1: 10.05 + 0.5 = 10.55 (0.5/0)",
         "20.1 + 1.01 = 21.11 (1.01/0)", "cash out 21.11, input_igst_credit in 1.01", "1/1@10.05 1/1@10.05"},
        {"three of 33.33 with 5% in it, within the state",
         {purchaseLine(rice, 3, 33.33, 5, false, true, Split::SameState)},
         "33.33 x 3: 95.23 + 4.76 = 99.99 (4.76/0)", "95.23 + 4.76 = 99.99 (4.76/0)",
         "cash out 99.99, input_cgst_credit in 2.38, input_sgst_credit in 2.38", "3/3@31.743333"},
        {"600 with 18% in it, the tax blocked", {purchaseLine(oil, 1, 600, 18, false, false)},
         "600 x 1: 508.47 + 91.53 = 600 (0/91.53)", "508.47 + 91.53 = 600 (0/91.53)", "cash out 600", "1/1@600"},
        {"three of 10.10 untaxed", {purchaseLine(rice, 3, 10.10)}, "10.1 x 3: 30.3 + 0 = 30.3 (0/0)",
         "30.3 + 0 = 30.3 (0/0)", "cash out 30.3", "3/3@10.1"},
        // 5%: 1.56 and 1.1655 of tax, 2.7255 together; 12%: 6.
        {"two groups and a line without an item",
         {purchaseLine(rice, 3, 10.40, 5, true, true, Split::SameState),
          purchaseLine(oil, 1, 50, 12, true, true, Split::SameState),
          purchaseLine(std::nullopt, 7, 3.33, 5, true, true, Split::SameState)},
         "10.4 x 3: 31.2 + 1.56 = 32.76 (1.56/0), 50 x 1: 50 + 6 = 56 (6/0), 3.33 x 7: 23.31 + 1.17 = 24.48 (1.17/0)",
         "104.51 + 8.73 = 113.24 (8.73/0)",
         "cash out 113.24, input_cgst_credit in 4.36, input_sgst_credit in 4.37", "3/3@10.4 1/1@50"},
        {"a price beyond the paisa is taken to it", {purchaseLine(rice, 1, 19.999)}, "20 x 1: 20 + 0 = 20 (0/0)",
         "20 + 0 = 20 (0/0)", "cash out 20", "1/1@20"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TestReply created = owner->createBill(editorBill(c.lines), c.lines);
        ASSERT_EQ(created.status, 200) << created.body.toStdString();
        const qint64 billId = created.json().object().value("bill_id").toInteger();
        EXPECT_EQ(storedLines(billId).toStdString(), c.lines_stored);
        EXPECT_EQ(storedHeader(billId).toStdString(), c.header_stored);
        EXPECT_EQ(postings(billId).toStdString(), c.posted);
        EXPECT_EQ(batches(billId).toStdString(), c.batches);

        // An edit sending the same is stored and posted the same.
        const TestReply updated = owner->updateBill(billId, editorBill(c.lines), c.lines);
        ASSERT_EQ(updated.status, 200) << updated.body.toStdString();
        EXPECT_EQ(storedLines(billId).toStdString(), c.lines_stored);
        EXPECT_EQ(storedHeader(billId).toStdString(), c.header_stored);
        EXPECT_EQ(postings(billId).toStdString(), c.posted);
        EXPECT_EQ(batches(billId).toStdString(), c.batches);
        ASSERT_EQ(owner->deleteBill(billId).status, 200);
    }
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

TEST_F(PurchaseMoney, TotalsAreComparedInWholePaise)
{
    // 10.05 + 5%: a tax of 0.5025 and a gross total of 10.5525, so 0.50 and 10.55 in whole paise.
    const QJsonArray fraction{purchaseLine(std::nullopt, 1, 10.05, 5)};
    const QJsonArray blocked{purchaseLine(std::nullopt, 1, 10.05, 5, true, false)};
    const QJsonArray untaxed{purchaseLine(std::nullopt, 1, 100)};
    const qint64 billId = owner->createBillOk(untaxed).value("bill_id").toInteger();
    const PurchaseBooks before = PurchaseBooks::read(w.businessA);
    struct Case {
        const char *what;
        QJsonObject bill;
        QJsonArray lines;
        const char *message;
    };
    // Each figure is less than a paisa from the lines' exact one, but in another paisa. Those
    // that were compared within a paisa (the grand total and the subtotal) were stored as sent.
    const Case cases[] = {
        {"a grand total in the next paisa", editorBill(fraction, {{"grand_total", 10.56}, {"subtotal", 10.06}}),
         fraction, "The grand total does not match the lines of the purchase bill (they add up to Rs. 10.55)"},
        {"a grand total in the paisa below", editorBill(untaxed, {{"grand_total", 99.994}, {"subtotal", 99.994}}),
         untaxed, "The grand total does not match the lines of the purchase bill (they add up to Rs. 100.00)"},
        {"a subtotal in the next paisa", editorBill(fraction, {{"subtotal", 10.06}}), fraction,
         "The subtotal does not match the lines of the purchase bill (it is Rs. 10.05)"},
        {"a tax in the next paisa",
         editorBill(fraction, {{"tax_amount", 0.51}, {"subtotal", 10.04}, {"input_tax_credit_amount", 0.51}}), fraction,
         "The tax amount does not match the lines of the purchase bill (their tax is Rs. 0.50)"},
        {"a credit in the next paisa", editorBill(fraction, {{"input_tax_credit_amount", 0.505}}), fraction,
         "The input tax credit does not match the lines of the purchase bill (it is Rs. 0.50)"},
        {"blocked tax where the lines block none", editorBill(fraction, {{"blocked_tax_amount", 0.006}}), fraction,
         "The blocked tax does not match the lines of the purchase bill (it is Rs. 0.00)"},
        {"blocked tax in the next paisa", editorBill(blocked, {{"blocked_tax_amount", 0.51}}), blocked,
         "The blocked tax does not match the lines of the purchase bill (it is Rs. 0.50)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestReply reply = owner->createBill(c.bill, c.lines);
        EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply).toStdString(), c.message);
        reply = owner->updateBill(billId, c.bill, c.lines);
        EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply).toStdString(), c.message);
    }
    EXPECT_EQ(PurchaseBooks::read(w.businessA), before);
}

} // namespace
