// An invoice made from a quotation or an order marks its source in the same transaction, and a
// source that already has an invoice is refused: converting twice, or from eight sessions at
// once, makes one invoice.
#include "QuotationsFixture.h"

namespace {

// Adds the two steps the tests share: creating an invoice that names its source, and counting the
// business's invoices to see whether one was really made.
class Conversion : public QuotationsFixture {
protected:
    // `sourceKey` is the parameter that names the source, "p_quotation_id" or "p_order_id". The
    // same `total` goes into the header and the single line, so the figures agree and a refusal
    // has to come from the source or the user's rights. The line has no item, so no stock is
    // needed. Orders pass 300, the sum of the lines createOrder gives them.
    TestReply convert(const QString &userId, const char *sourceKey, qint64 sourceId, double total = 100) const
    {
        return as(userId).rpc("create_invoice", {{"p_invoice", invoiceHeader(total)},
                                                 {"p_lines", QJsonArray{invoiceLine(std::nullopt, 1, total)}},
                                                 {sourceKey, sourceId}});
    }
    qint64 invoices() const { return scalar("SELECT count(*) FROM invoices WHERE business_id = $1").toLongLong(); }
};

TEST_F(Conversion, AQuotationConvertedTwiceGivesOneInvoice)
{
    const qint64 id = createQuotation(w.ownerA, {quotationLine(std::nullopt, 1, 100)}).value("quotation_id").toInteger();
    const TestReply first = convert(w.ownerA, "p_quotation_id", id);
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    const qint64 invoiceId = first.json().object().value("invoice_id").toInteger();
    EXPECT_EQ(first.json().object().value("quotation_id").toInteger(), id);
    EXPECT_EQ(scalar("SELECT status || ' ' || converted_invoice_id FROM quotations WHERE business_id = $1"),
              QStringLiteral("converted %1").arg(invoiceId));

    // Read after the first conversion, so that the comparison below shows the refused second one
    // left nothing behind.
    const BusinessBooks books = BusinessBooks::read(w.businessA);
    const TestReply second = convert(w.ownerA, "p_quotation_id", id);
    EXPECT_EQ(second.status, 409);
    EXPECT_EQ(errorMessage(second), "This quotation has already been converted to an invoice");
    EXPECT_EQ(BusinessBooks::read(w.businessA), books);
    // Nor can it be moved back out of "converted" or edited.
    EXPECT_EQ(as(w.ownerA).rpc("set_quotation_status", {{"p_quotation_id", id}, {"p_status", "accepted"}}).status, 409);
    EXPECT_EQ(as(w.ownerA).rpc("update_quotation", {{"p_quotation_id", id}, {"p_quotation", quotationHeader(100)},
                                                    {"p_lines", QJsonArray{quotationLine(std::nullopt, 1, 100)}}})
                  .status, 409);
    // Nor deleted: its invoice was made from it.
    const TestReply removal = as(w.ownerA).rpc("delete_quotation", {{"p_quotation_id", id}});
    EXPECT_EQ(removal.status, 409);
    EXPECT_EQ(errorMessage(removal), "A converted quotation cannot be deleted: its invoice was made from it");
    // Checked again after the refused status change, edit and delete: the quotation must still
    // point to the first invoice. The line count below would reveal a refusal that had already
    // removed or doubled the lines.
    EXPECT_EQ(scalar("SELECT status || ' ' || converted_invoice_id FROM quotations WHERE business_id = $1"),
              QStringLiteral("converted %1").arg(invoiceId));
    EXPECT_EQ(scalar("SELECT count(*) FROM quotation_lines WHERE business_id = $1"), "1");
}

TEST_F(Conversion, EightSessionsConvertingOneQuotationAtOnceMakeOneInvoice)
{
    const qint64 id = createQuotation(w.ownerA, {quotationLine(std::nullopt, 1, 100)}).value("quotation_id").toInteger();
    // Sized before the threads start and written by each at its own index, so the threads share no
    // element and need no lock.
    std::vector<int> statuses(8);
    // Even numbers convert as the owner and odd ones as the full-control member, so the race runs
    // between two users as well as between sessions of one user.
    runTogether(8, [&](int t) { statuses[t] = convert(t % 2 ? w.fullControl : w.ownerA, "p_quotation_id", id).status; });
    // One 200 and seven 409 account for all eight calls, so no session may end in another error,
    // such as a deadlock reported as a server failure.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), 7);
    EXPECT_EQ(invoices(), 1);
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

TEST_F(Conversion, AnInvoiceThatFailsLeavesItsSourceOpen)
{
    const qint64 quotationId = createQuotation(w.ownerA, {quotationLine(std::nullopt, 1, 100)}).value("quotation_id").toInteger();
    const qint64 orderId = createOrder(orderTaker);
    // The character at index 2 tells the keys apart: 'q' in "p_quotation_id", 'o' in "p_order_id".
    // It picks the id that belongs to the key.
    for (const char *key : {"p_quotation_id", "p_order_id"}) {
        // The total does not match the lines: the invoice is refused, and with it the marking.
        const TestReply reply = as(w.ownerA).rpc("create_invoice", {{"p_invoice", invoiceHeader(999)},
                                                                    {"p_lines", QJsonArray{invoiceLine(std::nullopt, 1, 100)}},
                                                                    {key, key[2] == 'q' ? quotationId : orderId}});
        EXPECT_EQ(reply.status, 400) << key << ": " << reply.body.toStdString();
    }
    EXPECT_EQ(invoices(), 0);
    EXPECT_EQ(scalar("SELECT status FROM quotations WHERE business_id = $1"), "draft");
    // coalesce writes '-' for a missing invoice. Without it the null would make the whole joined
    // text null and hide the status too.
    EXPECT_EQ(scalar("SELECT status || ' ' || coalesce(invoice_id::text, '-') FROM orders WHERE business_id = $1"), "open -");
}

TEST_F(Conversion, AnOrderIsCompletedWithItsInvoiceOnceAndOnlyByTheOwnerOrFullControl)
{
    // Created by the order taker and converted further down by the owner, so the test can see that
    // conversion leaves the order's creator as it was.
    const qint64 orderId = createOrder(orderTaker);
    // The order taker may write invoices, but converting orders is the owner's.
    const TestReply refused = convert(orderTaker, "p_order_id", orderId, 300);
    EXPECT_EQ(refused.status, 403) << refused.body.toStdString();
    EXPECT_EQ(invoices(), 0);

    const TestReply done = convert(w.ownerA, "p_order_id", orderId, 300);
    ASSERT_EQ(done.status, 200) << done.body.toStdString();
    const QJsonObject answer = done.json().object();
    // The order must carry both the id and the number of the invoice from the answer, while
    // created_by_member_id still names the order taker and not the owner who converted it.
    EXPECT_EQ(scalar("SELECT status || ' ' || invoice_id || ' ' || invoice_number || ' ' || created_by_member_id "
                     "FROM orders WHERE business_id = $1"),
              QStringLiteral("completed %1 %2 %3").arg(answer.value("invoice_id").toInteger())
                  .arg(answer.value("invoice_number").toString(), orderTaker));
    // Full control is allowed to convert orders, so 409 here means the order is already completed,
    // where a missing right would give 403.
    EXPECT_EQ(convert(w.fullControl, "p_order_id", orderId, 300).status, 409);
    EXPECT_EQ(as(w.ownerA).rpc("complete_order", {{"p_order_id", orderId}, {"p_invoice_id", answer.value("invoice_id")}})
                  .status, 200) << "linking the same invoice again changes nothing";
    EXPECT_EQ(invoices(), 1);
}

TEST_F(Conversion, ASourceOfAnotherBusinessIsNotFound)
{
    const qint64 quotationId = createQuotation(w.ownerA, {quotationLine(std::nullopt, 1, 100)}).value("quotation_id").toInteger();
    const qint64 orderId = createOrder(w.ownerA);
    // B's owner can create this very invoice when no source is named, as the linking test below
    // does, so the source id is what gets these calls refused.
    const InvoicesClient b(w.ownerB, w.businessB);
    for (const char *key : {"p_quotation_id", "p_order_id"}) {
        const TestReply reply = b.rpc("create_invoice", {{"p_invoice", invoiceHeader(100)},
                                                         {"p_lines", QJsonArray{invoiceLine(std::nullopt, 1, 100)}},
                                                         {key, key[2] == 'q' ? quotationId : orderId}});
        EXPECT_EQ(reply.status, 400) << key << ": " << reply.body.toStdString();
    }
    // invoices() counts for business A, so B needs a query of its own.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM invoices WHERE business_id = $1", {w.businessB.toUtf8()}), 0);
    // Both sources belong to A and are still open, since B's attempts failed. Naming the two
    // together is what is refused: one invoice has at most one source.
    const TestReply both = as(w.ownerA).rpc("create_invoice", {{"p_invoice", invoiceHeader(100)},
                                                               {"p_lines", QJsonArray{invoiceLine(std::nullopt, 1, 100)}},
                                                               {"p_quotation_id", quotationId}, {"p_order_id", orderId}});
    EXPECT_EQ(both.status, 400);
    EXPECT_EQ(invoices(), 0);
}

// The application's way back when an invoice was made without naming its source: linking it
// afterwards, once.
TEST_F(Conversion, LinkingAnInvoiceAfterwardsHappensOnce)
{
    const qint64 id = createQuotation(w.ownerA, {quotationLine(std::nullopt, 1, 100)}).value("quotation_id").toInteger();
    const qint64 first = as(w.ownerA).createOk(invoiceHeader(100), {invoiceLine(std::nullopt, 1, 100)}).value("invoice_id").toInteger();
    const qint64 second = as(w.ownerA).createOk(invoiceHeader(100), {invoiceLine(std::nullopt, 1, 100)}).value("invoice_id").toInteger();
    // An invoice that exists but belongs to business B, to show that a valid id is not enough for
    // linking.
    const qint64 foreign = InvoicesClient(w.ownerB, w.businessB)
                               .createOk(invoiceHeader(100), {invoiceLine(std::nullopt, 1, 100)}).value("invoice_id").toInteger();
    struct Case {
        qint64 invoice;
        int status;
    };
    // The order matters. The foreign invoice comes first, while the quotation is still open, so
    // its 400 is about the invoice and not about an earlier link. The first invoice then links,
    // and repeating the same link succeeds without changing anything. The second invoice is just
    // as valid as the first, but gets 409 because the quotation is taken.
    const Case cases[] = {{foreign, 400}, {first, 200}, {first, 200}, {second, 409}};
    for (const Case &c : cases)
        EXPECT_EQ(as(w.ownerA).rpc("mark_quotation_converted", {{"p_quotation_id", id}, {"p_invoice_id", c.invoice}}).status,
                  c.status) << c.invoice;
    EXPECT_EQ(scalar("SELECT converted_invoice_id FROM quotations WHERE business_id = $1"), QString::number(first));
}

// Converting a quotation changes its status for good: it takes the quotations permission, as every
// status change does, besides the invoices one. The order taker writes invoices but may not read
// quotations; the quoter may not write invoices.
TEST_F(Conversion, AQuotationIsConvertedOnlyByAMemberWhoMayAlsoChangeQuotations)
{
    const qint64 id = createQuotation(w.ownerA, {quotationLine(std::nullopt, 1, 100)}).value("quotation_id").toInteger();
    // An invoice without a source, ready to be linked. It is also the one invoice that the count
    // after the refusals expects.
    const qint64 plain = as(w.ownerA).createOk(invoiceHeader(100), {invoiceLine(std::nullopt, 1, 100)})
                             .value("invoice_id").toInteger();
    const auto link = [&](const QString &userId) {
        return as(userId).rpc("mark_quotation_converted", {{"p_quotation_id", id}, {"p_invoice_id", plain}});
    };
    struct Case {
        const char *what;
        TestReply reply;
        QString message;
    };
    // The four calls are made while the list is being built, in the order written, before any
    // reply is checked. The quotation's state is then checked once for all of them.
    const QList<Case> cases{
        {"invoices only: convert", convert(orderTaker, "p_quotation_id", id), "You do not have permission to edit quotations"},
        {"invoices only: link an invoice", link(orderTaker), "You do not have permission to edit quotations"},
        {"quotations only: convert", convert(quoter, "p_quotation_id", id), "You do not have permission to create invoices"},
        {"quotations only: link an invoice", link(quoter), "You do not have permission to create invoices"},
    };
    // Each case gets 403, so the status alone cannot say which permission was missing; the message
    // does.
    for (const Case &c : cases) {
        EXPECT_EQ(c.reply.status, 403) << c.what << ": " << c.reply.body.toStdString();
        EXPECT_EQ(errorMessage(c.reply), c.message) << c.what;
    }
    EXPECT_EQ(scalar("SELECT status || ' ' || coalesce(converted_invoice_id::text, '-') FROM quotations "
                     "WHERE business_id = $1"),
              "draft -");
    EXPECT_EQ(invoices(), 1);

    QString email;
    // A member with just these two permissions, to show that the pair is enough and that neither
    // ownership nor full control is needed.
    const QString both = BusinessWorld::newUser(&email);
    BusinessWorld::join(w.ownerA, w.businessA, both, email, {"create_quotation", "create_invoice"});
    const TestReply converted = convert(both, "p_quotation_id", id);
    ASSERT_EQ(converted.status, 200) << converted.body.toStdString();
    // The first quotation is converted by now, so linking needs another one. `plain` is still free
    // because the earlier attempts to link it were refused.
    const qint64 other = createQuotation(w.ownerA, {quotationLine(std::nullopt, 1, 100)}).value("quotation_id").toInteger();
    EXPECT_EQ(as(both).rpc("mark_quotation_converted", {{"p_quotation_id", other}, {"p_invoice_id", plain}}).status, 200);
    // Ordered by id, so the quotation created first, the one converted directly, comes first in
    // the text and the linked one second.
    EXPECT_EQ(scalar("SELECT string_agg(status || ' ' || converted_invoice_id, ', ' ORDER BY id) FROM quotations "
                     "WHERE business_id = $1"),
              QStringLiteral("converted %1, converted %2")
                  .arg(converted.json().object().value("invoice_id").toInteger()).arg(plain));
}

// Deleting the invoice frees its source in the same transaction: the quotation is "accepted"
// again, the order "open", each without an invoice, and each converts again, once.
TEST_F(Conversion, ADeletedInvoiceFreesItsSourceToBeConvertedAgainOnce)
{
    // Three ways for a source to get its invoice: a quotation and an order named when the invoice
    // is created, and a quotation linked to an existing invoice afterwards. `quotationId` is
    // created before `linkedLater`, which fixes their order in the text read below.
    const qint64 quotationId = createQuotation(w.ownerA, {quotationLine(std::nullopt, 1, 100)}).value("quotation_id").toInteger();
    const qint64 orderId = createOrder(orderTaker);
    const qint64 linkedLater = createQuotation(w.ownerA, {quotationLine(std::nullopt, 1, 100)}).value("quotation_id").toInteger();
    // Puts every source into one text, for example "converted 7, converted 9 / completed 8
    // [number] creator". invoice_number is joined without coalesce, so a freed order must hold an
    // empty text there: a null would make the whole result null and fail the comparison.
    const QByteArray sources = "SELECT (SELECT string_agg(status || ' ' || coalesce(converted_invoice_id::text, '-'), ', '"
                               "                          ORDER BY id) FROM quotations WHERE business_id = $1)"
                               " || ' / ' || (SELECT status || ' ' || coalesce(invoice_id::text, '-') || ' ['"
                               "              || invoice_number || '] ' || created_by_member_id FROM orders"
                               "              WHERE business_id = $1)";
    // The second round starts from sources that were freed instead of new ones, which is what
    // shows that they can be converted again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The status is not checked here. A refused conversion would give the id 0, and the
        // comparison of `sources` below would fail on it.
        const qint64 fromQuotation = convert(w.ownerA, "p_quotation_id", quotationId).json().object()
                                         .value("invoice_id").toInteger();
        const QJsonObject fromOrder = convert(w.ownerA, "p_order_id", orderId, 300).json().object();
        const qint64 plain = as(w.ownerA).createOk(invoiceHeader(100), {invoiceLine(std::nullopt, 1, 100)})
                                 .value("invoice_id").toInteger();
        ASSERT_EQ(as(w.ownerA).rpc("mark_quotation_converted",
                                   {{"p_quotation_id", linkedLater}, {"p_invoice_id", plain}}).status, 200);
        EXPECT_EQ(scalar(sources), QStringLiteral("converted %1, converted %2 / completed %3 [%4] %5")
                                       .arg(fromQuotation).arg(plain).arg(fromOrder.value("invoice_id").toInteger())
                                       .arg(fromOrder.value("invoice_number").toString(), orderTaker));
        // Converted once: a second conversion is refused while the invoice stands.
        EXPECT_EQ(convert(w.ownerA, "p_quotation_id", quotationId).status, 409);
        EXPECT_EQ(convert(w.ownerA, "p_order_id", orderId).status, 409);

        // ASSERT ends the test at once, because the next round makes sense only when all three
        // sources have been freed.
        for (qint64 invoice : {fromQuotation, fromOrder.value("invoice_id").toInteger(), plain})
            ASSERT_EQ(as(w.ownerA).remove(invoice).status, 200);
        // The quotations began as "draft" but return to "accepted", so freeing does not restore
        // the earlier status. The order loses its invoice id and number and keeps its creator.
        EXPECT_EQ(scalar(sources), QStringLiteral("accepted -, accepted - / open - [] %1").arg(orderTaker));
        EXPECT_EQ(invoices(), 0);
    }
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

// Orders are written only through their functions, which check each line against its price and
// quantity and the order's total against its lines, and store both to the paisa.
TEST_F(Conversion, OrdersAreWrittenOnlyThroughTheirFunctionsWithFiguresThatAddUp)
{
    const qint64 orderId = createOrder(w.ownerA);
    // The order's total followed by its line totals in order of creation. The same query runs
    // again after the refused writes, so a changed, added or missing line would show.
    const QString before = scalar("SELECT total_amount || ' ' || (SELECT string_agg(line_total::text, ',' ORDER BY id) "
                                  "FROM order_items WHERE business_id = $1) FROM orders WHERE business_id = $1");
    // Fixes the starting figures, 2 x 120 = 240 and 1 x 60 = 60, so the later comparison with
    // `before` cannot pass on two empty results.
    EXPECT_EQ(before, "300.00 240.00,60.00");
    // A row filter in the table interface's query syntax: "id=eq.7" selects the row whose id is 7.
    const QString order = QStringLiteral("orders?id=eq.%1").arg(orderId);
    const QString items = QStringLiteral("order_items?order_id=eq.%1").arg(orderId);
    struct Case {
        const char *name;
        TestReply reply;
        QString message;   // empty: refused by the table's rights
    };
    // All requests are sent while this list is built, before the first check. The Dal line claims
    // 6 where 60 x 1 = 60, and its message counts items from 1, hence "Item 2". The last case is a
    // single paisa short, 299.99 against 240 + 60 = 300, which shows that the total is compared
    // without tolerance for that difference.
    const QList<Case> cases{
        {"POST an order", table(w.ownerA, "POST", "orders",
                                {{"business_id", w.businessA}, {"customer_name", "Direct"}, {"total_amount", 5}}), {}},
        {"POST an item", table(w.ownerA, "POST", "order_items",
                               {{"business_id", w.businessA}, {"order_id", orderId}, {"item_name", "Extra"},
                                {"unit_price", 1}, {"quantity", 1}, {"line_total", 1000}}), {}},
        {"PATCH the total", table(w.ownerA, "PATCH", order, {{"total_amount", 1}}), {}},
        {"PATCH a line total", table(w.ownerA, "PATCH", items, {{"line_total", 1}}), {}},
        {"DELETE the lines", table(w.ownerA, "DELETE", items), {}},
        {"DELETE the order", table(w.ownerA, "DELETE", order), {}},
        {"a line total that is not price x quantity",
         as(w.ownerA).rpc("update_order", {{"p_order_id", orderId}, {"p_order", orderHeader()},
                                           {"p_items", QJsonArray{orderItem(std::nullopt, 2, 120),
                                                                  QJsonObject{{"item_name", "Dal"}, {"unit_price", 60},
                                                                              {"quantity", 1}, {"line_total", 6}}}}}),
         "Item 2 (Dal): the line total does not match its price and quantity (it is Rs. 60.00)"},
        {"a total that is not the lines'",
         as(w.ownerA).rpc("create_order", {{"p_order", orderHeader({{"total_amount", 299.99}})},
                                           {"p_items", QJsonArray{orderItem(std::nullopt, 2, 120),
                                                                  orderItem(std::nullopt, 1, 60)}}}),
         "The order total does not match its items (they add up to Rs. 300.00)"},
    };
    // For the direct table writes any status from 400 to 499 will do, since the case carries no
    // message to compare. A 500 would mean the request broke down instead of being refused.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_GE(c.reply.status, 400) << c.reply.body.toStdString();
        EXPECT_LT(c.reply.status, 500) << c.reply.body.toStdString();
        if (!c.message.isEmpty())
            EXPECT_EQ(errorMessage(c.reply), c.message);
    }
    // Still the one order: neither the direct POST nor the refused create_order left a second.
    EXPECT_EQ(scalar("SELECT count(*) FROM orders WHERE business_id = $1"), "1");
    EXPECT_EQ(scalar("SELECT total_amount || ' ' || (SELECT string_agg(line_total::text, ',' ORDER BY id) "
                     "FROM order_items WHERE business_id = $1) FROM orders WHERE business_id = $1"),
              before);

    // Prices enter to the paisa; each line and the order total are stored to the paisa.
    const TestReply saved = as(w.ownerA).rpc(
        "update_order", {{"p_order_id", orderId}, {"p_order", orderHeader({{"total_amount", 33.36}})},
                         {"p_items", QJsonArray{QJsonObject{{"item_name", "Tea"}, {"unit_price", 3.333}, {"quantity", 3},
                                                            {"line_total", 9.999}},
                                                QJsonObject{{"item_name", "Salt"}, {"unit_price", 7.785}, {"quantity", 3}}}}});
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    // The unit price is rounded first and then multiplied. Tea at 3.333 becomes 3.33, and times 3
    // that is 9.99, although 9.999 was sent and would round to 10.00. Salt at 7.785 becomes 7.79,
    // giving 23.37, where rounding after multiplying would give 23.36; it sent no line total and
    // still gets one. The order total is the sum of the stored lines, 9.99 + 23.37 = 33.36.
    EXPECT_EQ(scalar("SELECT total_amount || ' ' || (SELECT string_agg(unit_price || 'x3=' || line_total, ',' ORDER BY id) "
                     "FROM order_items WHERE business_id = $1) FROM orders WHERE business_id = $1"),
              "33.36 3.33x3=9.99,7.79x3=23.37");
}

} // namespace
