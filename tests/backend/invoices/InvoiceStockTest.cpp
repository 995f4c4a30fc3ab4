// A sale takes its stock oldest batch first, costs each line at the batches it emptied, and
// refuses a shortfall without writing anything.
#include "InvoicesFixture.h"

#include <QJsonArray>
#include <tuple>

namespace {

// Stock is kept in two places, the batches and the item's own total, and the helpers read one each
// so that a test can see them move together.
class InvoiceStock : public InvoicesFixture<> {
protected:
    // Lists what is left in each batch in order of id, which is the order they were added. An
    // emptied batch stays in the list as 0, so positions do not shift between sales.
    QList<double> remaining(qint64 itemId) const
    {
        QList<double> quantities;
        for (const QJsonValue &batch : owner->rows(QStringLiteral("stock_batches?select=remaining_quantity"
                                                                  "&item_id=eq.%1&order=id.asc").arg(itemId)))
            quantities << batch.toObject().value("remaining_quantity").toDouble();
        return quantities;
    }
    double stock(qint64 itemId) const
    {
        return owner->rows(QStringLiteral("items?select=stock&id=eq.%1").arg(itemId)).first().toObject()
            .value("stock").toDouble();
    }
};

TEST_F(InvoiceStock, SalesTakeTheOldestBatchesFirstAndCostTheLinesAtThem)
{
    // The opening stock becomes the first batch, 5 at 10, and each addBatch puts a younger one
    // behind it, for 12 in all.
    const qint64 rice = owner->addItem("Basmati Rice", 5, 10);
    owner->addBatch(rice, 4, 12);
    owner->addBatch(rice, 3, 15);

    // 7 at 100 plus 18% GST: all 5 of the first batch at 10, then 2 of the second at 12. An
    // untaxed line without an item takes no stock and costs nothing.
    const QJsonArray lines{gstLine(rice, 7, 100, 18, true), invoiceLine(std::nullopt, 1, 40)};
    // 7 at 100 with 18% is 826, of which 126 is tax, and the untaxed line adds 40. Subtotal and
    // tax are given because invoiceHeader would otherwise send the whole 866 as subtotal.
    const QJsonObject first = owner->createOk(invoiceHeader(826 + 40, {{"subtotal", 740}, {"tax_amount", 126}}), lines);
    EXPECT_EQ(remaining(rice), (QList<double>{0, 2, 3}));
    EXPECT_EQ(stock(rice), 5.0);
    // 5 at 10 plus 2 at 12 is 74.
    EXPECT_EQ(first.value("total_cost").toDouble(), 74.0);
    // Profit leaves the tax out: 700 less 74 on the rice, and the full 40 on the line that cost
    // nothing, 666 together.
    EXPECT_NEAR(first.value("total_profit").toDouble(), 700 - 74 + 40, 1e-6);

    const qint64 invoiceId = first.value("invoice_id").toInteger();
    const QJsonArray stored = owner->rows(QStringLiteral("invoice_lines_with_figures?select=item_id,cost_total,profit_amount"
                                                         "&invoice_id=eq.%1&order=id.asc").arg(invoiceId));
    // The totals in the answer must also be found line by line in what was stored, in the order
    // the lines were sent.
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].toObject().value("cost_total").toDouble(), 74.0);
    EXPECT_NEAR(stored[0].toObject().value("profit_amount").toDouble(), 626.0, 1e-6);
    EXPECT_TRUE(stored[1].toObject().value("item_id").isNull());
    EXPECT_EQ(stored[1].toObject().value("cost_total").toDouble(), 0.0);
    EXPECT_EQ(stored[1].toObject().value("profit_amount").toDouble(), 40.0);
    const QJsonArray taken = owner->rows(QStringLiteral("invoice_line_batches_with_figures?select=quantity,unit_cost"
                                                        "&invoice_id=eq.%1&order=id.asc").arg(invoiceId));
    // One row for each batch a line drew from. The line without an item adds none, so both rows
    // belong to the rice.
    ASSERT_EQ(taken.size(), 2);
    EXPECT_EQ(taken[0].toObject().value("quantity").toDouble(), 5.0);
    EXPECT_EQ(taken[0].toObject().value("unit_cost").toDouble(), 10.0);
    EXPECT_EQ(taken[1].toObject().value("quantity").toDouble(), 2.0);
    EXPECT_EQ(taken[1].toObject().value("unit_cost").toDouble(), 12.0);

    // The same item on two lines of one invoice, in fractions, across the next boundary: 1.5
    // from the second batch (2 left) and then 0.5 of it plus 1 of the third.
    const QJsonArray twice{invoiceLine(rice, 1.5, 30), invoiceLine(rice, 1.5, 30)};
    // Starts from the batches 0, 2 and 3 left by the first sale; taking 3 more empties the second
    // and leaves 2 in the third.
    const QJsonObject second = owner->createOk(invoiceHeader(90), twice);
    EXPECT_EQ(remaining(rice), (QList<double>{0, 0, 2}));
    EXPECT_EQ(stock(rice), 2.0);
    // 18 + 6 + 15 is 39, so 51 of the 90 is profit.
    EXPECT_DOUBLE_EQ(second.value("total_cost").toDouble(), 1.5 * 12 + 0.5 * 12 + 1 * 15);
    EXPECT_DOUBLE_EQ(second.value("total_profit").toDouble(), 90 - 39.0);
    // Each line is costed at the batches it took, and each batch row names its own line: the
    // first line 1.5 at 12, the second 0.5 at 12 and 1 at 15.
    const qint64 secondId = second.value("invoice_id").toInteger();
    // The line ids are fetched because the batch rows below are matched to them.
    const QJsonArray secondLines = owner->rows(QStringLiteral("invoice_lines_with_figures?select=id,cost_total"
                                                              "&invoice_id=eq.%1&order=id.asc").arg(secondId));
    ASSERT_EQ(secondLines.size(), 2);
    EXPECT_DOUBLE_EQ(secondLines[0].toObject().value("cost_total").toDouble(), 18.0);
    EXPECT_DOUBLE_EQ(secondLines[1].toObject().value("cost_total").toDouble(), 21.0);
    const QJsonArray secondTaken = owner->rows(QStringLiteral("invoice_line_batches_with_figures?select=invoice_line_id,"
                                                              "quantity,unit_cost&invoice_id=eq.%1&order=id.asc")
                                                   .arg(secondId));
    // Two lines give three rows, as the second line crosses from one batch into the next.
    ASSERT_EQ(secondTaken.size(), 3);
    const QList<std::tuple<qint64, double, double>> expected{
        {secondLines[0].toObject().value("id").toInteger(), 1.5, 12},
        {secondLines[1].toObject().value("id").toInteger(), 0.5, 12},
        {secondLines[1].toObject().value("id").toInteger(), 1, 15}};
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject row = secondTaken[i].toObject();
        EXPECT_EQ(row.value("invoice_line_id").toInteger(), std::get<0>(expected[i]));
        EXPECT_DOUBLE_EQ(row.value("quantity").toDouble(), std::get<1>(expected[i]));
        EXPECT_DOUBLE_EQ(row.value("unit_cost").toDouble(), std::get<2>(expected[i]));
    }
}

TEST_F(InvoiceStock, AShortfallIsRefusedByNameAndWritesNothing)
{
    const qint64 tea = owner->addItem("Assam Tea", 10, 100);
    const qint64 saffron = owner->addItem("Saffron", 2, 500);
    // Taken once for both cases: a refusal changes nothing, so the same snapshot must hold after
    // each.
    const BusinessBooks before = BusinessBooks::read(w.businessA);

    struct Case {
        const char *name;
        QJsonArray lines;
        QString message;
    };
    // In the first case the tea could be served, yet none of it may be taken. In the second, 1.5
    // and 1 of saffron would each fit into the 2 available and only their sum, 2.5, does not, so
    // the check has to add up an item's lines even with another item between them.
    const QList<Case> cases{
        {"one line asks too much",
         {invoiceLine(tea, 1, 150), invoiceLine(saffron, 3, 900)},
         "Insufficient stock for Saffron (available 2, requested 3)"},
        {"two lines of one item ask too much together",
         {invoiceLine(saffron, 1.5, 900), invoiceLine(tea, 1, 150), invoiceLine(saffron, 1, 900)},
         "Insufficient stock for Saffron (available 2, requested 2.5)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Summed from the lines so that the header agrees with them, 2850 in the first case and
        // 2400 in the second, and the shortfall is the only ground for refusal.
        double total = 0;
        for (const QJsonValue &line : c.lines)
            total += line.toObject().value("line_total").toDouble();
        // Credit with 100 collected into the bank would touch the receivable, the bank and the
        // ledger as well as the stock, so the snapshot shows whether any of these was written
        // before the refusal.
        const TestReply reply = owner->create(invoiceHeader(total, {{"payment_mode", "credit"},
                                                                    {"initial_paid_amount", 100.0},
                                                                    {"initial_payment_mode", "bank"}}),
                                              c.lines);
        EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply), c.message);
        EXPECT_EQ(BusinessBooks::read(w.businessA), before);
    }
}

} // namespace
