// An online order becomes one invoice: create_invoice claims the pulled order in the invoice's
// own transaction, under the order's lock, and refuses an order already converted before it
// writes anything.
#include "StoreFixture.h"

#include <QJsonDocument>
#include <QThread>
#include <memory>

namespace {

// Adds two members to the base world so the tests can tell permissions apart: `invoicer` holds
// only create_invoice, `storeInvoicer` holds that and mini_commerce. The tests act through
// `convert`, which goes over HTTP as a given user, and check the result through `converted`, which
// reads the row on an admin connection.
class OnlineOrderConversion : public StoreFixture {
protected:
    void SetUp() override
    {
        // The base must run first: it fills `w`, whose owner and business the joins below need.
        StoreFixture::SetUp();
        // A skip raised in the base SetUp ends only that function, so it has to be checked again
        // here. Without this the joins would run on a world that was never made.
        if (IsSkipped())
            return;
        QString email;
        invoicer = BusinessWorld::newUser(&email);
        BusinessWorld::join(w.ownerA, w.businessA, invoicer, email, {"create_invoice"});
        QString storeEmail;
        storeInvoicer = BusinessWorld::newUser(&storeEmail);
        BusinessWorld::join(w.ownerA, w.businessA, storeInvoicer, storeEmail, {"create_invoice", "mini_commerce"});
    }
    InvoicesClient as(const QString &userId) const { return InvoicesClient(userId, w.businessA); }
    // Sends a header worked out from the same lines, so the two agree in each call. The reply
    // comes back unchecked, because some callers expect a refusal.
    TestReply convert(const QString &userId, qint64 onlineOrderId, const QJsonArray &lines) const
    {
        return as(userId).rpc("create_invoice", {{"p_invoice", invoiceHeaderFor(lines)}, {"p_lines", lines},
                                                 {"p_online_order_id", onlineOrderId}});
    }
    // Gives the flag and the invoice id as one text: "true 42" once invoice 42 is linked, "false
    // -" before. The coalesce matters, since joining a NULL id with || would make the whole text
    // NULL.
    QString converted(qint64 onlineOrderId) const
    {
        auto db = TestBackend::admin();
        return db->exec("SELECT is_converted_to_invoice || ' ' || coalesce(local_invoice_id::text, '-') "
                        "FROM online_orders WHERE id = $1", {QByteArray::number(onlineOrderId)}).text(0, 0);
    }
    static QString alreadyConverted(qint64 onlineOrderId)
    {
        return QStringLiteral("Online order #%1 was already converted to an invoice.").arg(onlineOrderId);
    }

    QString invoicer, storeInvoicer;
};

// A session of its own for `userId`, inside an open transaction, as the REST interface runs one.
std::unique_ptr<PgConnection> session(const QString &userId)
{
    // The order of the two statements matters: set_config with `true` as its last argument holds
    // only until the transaction ends, so BEGIN has to come first. After COMMIT or ROLLBACK the
    // connection is no longer this user.
    auto db = TestBackend::admin();
    db->exec("BEGIN");
    db->exec("SELECT set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)",
             {QJsonDocument(QJsonObject{{"sub", userId}, {"role", "authenticated"}}).toJson(QJsonDocument::Compact)});
    // The transaction is still open here, and the caller decides when to end it. Locks taken by
    // its statements are held until then.
    return db;
}

// Runs the two conversions on separate connections, the second on its own thread because its call
// blocks. The test first sees the second wait on a lock, then commits the first, and only then
// reads how the second ended.
TEST_F(OnlineOrderConversion, TwoConversionsAtOnceGiveExactlyOneInvoice)
{
    const qint64 order = addOnlineOrder("remote-1", 150);
    const QByteArray lines = QJsonDocument(QJsonArray{invoiceLine(std::nullopt, 1, 150)}).toJson(QJsonDocument::Compact);
    const QByteArray header =
        QJsonDocument(invoiceHeaderFor(QJsonArray{invoiceLine(std::nullopt, 1, 150)})).toJson(QJsonDocument::Compact);
    const QList<PgParam> params{header, lines, w.businessA.toUtf8(), QByteArray::number(order)};
    const QByteArray call = "SELECT create_invoice($1::jsonb, $2::jsonb, $3::uuid, p_online_order_id => $4::bigint)::text";

    // The first converts and keeps its transaction open.
    auto first = session(w.ownerA);
    // The function's JSON is read from the single cell of the result. A missing id reads as 0,
    // which the assertion below catches.
    const qint64 invoiceId = QJsonDocument::fromJson(first->exec(call, params).value(0, 0)).object()
                                 .value("invoice_id").toInteger();
    ASSERT_GT(invoiceId, 0);

    // The second, from another window, must wait for the first and then be refused.
    auto second = session(storeInvoicer);
    // The backend's process id is asked for before the thread starts, because from then on this
    // connection belongs to the thread. The watcher later finds the blocked session by this id.
    const int secondPid = second->exec("SELECT pg_backend_pid()").text(0, 0).toInt();
    QString secondOutcome = "not run";
    // Errors are caught inside the thread and kept as text, since an exception that left the
    // thread's function would end the whole program. If the call succeeds, the commit makes a
    // second invoice real, so the count below would show it.
    std::unique_ptr<QThread> racer(QThread::create([&] {
        try {
            second->exec(call, params);
            second->exec("COMMIT");
            secondOutcome = "converted again";
        } catch (const PgError &error) {
            secondOutcome = error.message;
            // The failed statement has aborted the transaction, so ROLLBACK is all it still
            // accepts. It has its own try because it could throw out of the thread as well.
            try {
                second->exec("ROLLBACK");
            } catch (const PgError &) {
            }
        }
    }));
    racer->start();
    // A third connection is needed: the second is busy in its blocked call, and the first must
    // stay in its open transaction.
    auto watcher = TestBackend::admin();
    bool waiting = false;
    // Polls up to 1000 times, 10 ms apart, so it gives up after roughly ten seconds. It stops
    // early if the thread has finished, because then the second call never waited or is already
    // past its wait.
    for (int i = 0; i < 1000 && !waiting && !racer->isFinished(); ++i) {
        // wait_event_type is NULL while a session waits for nothing, and NULL compared with 'Lock'
        // is not "t", so that counts as not waiting yet.
        waiting = watcher->exec("SELECT wait_event_type = 'Lock' FROM pg_stat_activity WHERE pid = $1",
                                {QByteArray::number(secondPid)})
                      .text(0, 0) == "t";
        if (!waiting)
            QThread::msleep(10);
    }
    // This does not stop the test on failure, because returning here would skip the commit below
    // while the thread may still be waiting for it.
    EXPECT_TRUE(waiting) << "the second conversion did not wait for the first: " << secondOutcome.toStdString();

    // The commit must come before the wait. It frees the lock the second session is queued on; the
    // other way round, this thread and the racer would wait for each other for ever.
    first->exec("COMMIT");
    racer->wait();
    EXPECT_EQ(secondOutcome, alreadyConverted(order));
    EXPECT_EQ(scalar("SELECT count(*) FROM invoices WHERE business_id = $1"), "1");
    // The order must point to the first call's invoice, so the refused call has not replaced the
    // link.
    EXPECT_EQ(converted(order), "true " + QString::number(invoiceId));
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

// Converts an order once, then tries to undo or repeat that by each route a client has: converting
// again, patching, deleting and pulling. What a pull legitimately changes must still get through.
TEST_F(OnlineOrderConversion, AConvertedOrderIsRefusedBeforeAnythingIsWrittenAndStaysConverted)
{
    // Stock starts at 5; the conversion sells 2, which is why 3 is expected below.
    const qint64 kettle = as(w.ownerA).addItem("Kettle", 5, 400, 600);
    // The total agrees with the lines that follow: 2 x 600 + 150 = 1350.
    const qint64 order = addOnlineOrder("remote-2", 1350);
    // The kettle line matches an item and takes its stock; the other matches none and is kept
    // as it is, without stock.
    const QJsonArray lines{invoiceLine(kettle, 2, 600), invoiceLine(std::nullopt, 1, 150, {{"item_name_snapshot", "Gift wrap"}})};
    const TestReply first = convert(storeInvoicer, order, lines);
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    const qint64 invoiceId = first.json().object().value("invoice_id").toInteger();
    EXPECT_EQ(first.json().object().value("online_order_id").toInteger(), order);
    EXPECT_EQ(converted(order), "true " + QString::number(invoiceId));
    // Lists the invoice lines' items in the order written, with "-" for a line that has no item.
    // For a kettle with id 7 the text is "7,-".
    EXPECT_EQ(scalar("SELECT string_agg(coalesce(item_id::text, '-'), ',' ORDER BY id) FROM invoice_lines "
                     "WHERE business_id = $1"),
              QStringLiteral("%1,-").arg(kettle));
    EXPECT_EQ(scalar("SELECT stock FROM items WHERE business_id = $1"), "3");

    // Taken after the successful conversion, so the comparison after the loop shows whether a
    // refused attempt changed the books.
    const BusinessBooks books = BusinessBooks::read(w.businessA);
    // Both users are allowed to convert, so the refusal comes from the state of the order and not
    // from who asks.
    for (const QString &user : {w.ownerA, storeInvoicer}) {
        const TestReply again = convert(user, order, lines);
        EXPECT_EQ(again.status, 409) << again.body.toStdString();
        EXPECT_EQ(errorMessage(again), alreadyConverted(order));
    }
    EXPECT_EQ(BusinessBooks::read(w.businessA), books);

    // Nor can a client free it for another invoice, or part it from its storefront order so that
    // the next pull brings that order back as a new one.
    const QString row = "online_orders?id=eq." + QString::number(order);
    struct Change {
        const char *what;
        QByteArray method;
        QJsonObject body;
        QString message;
    };
    // Each change touches one column or the whole row. The invoice id is moved by 1000 so that it
    // differs from the stored one and is a real change.
    const QList<Change> changes{
        {"unmark it", "PATCH", {{"is_converted_to_invoice", false}}, alreadyConverted(order)},
        {"name another invoice", "PATCH", {{"local_invoice_id", invoiceId + 1000}}, alreadyConverted(order)},
        {"rename its storefront order", "PATCH", {{"remote_order_id", "remote-2-again"}}, alreadyConverted(order)},
        {"delete it", "DELETE", {},
         QStringLiteral("Online order #%1 was converted to an invoice and cannot be deleted.").arg(order)},
    };
    for (const Change &c : changes) {
        const TestReply reply = member(w.commerce, c.method, row, c.body);
        EXPECT_EQ(reply.status, 409) << c.what << ": " << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply), c.message) << c.what;
    }
    // Aggregating over the business checks two things at once: the storefront id is unchanged, and
    // no second order has appeared beside it.
    EXPECT_EQ(scalar("SELECT string_agg(remote_order_id, ',') FROM online_orders WHERE business_id = $1"), "remote-2");

    // A pull still rewrites what the storefront holds: the status, and the whole row as the
    // application's pull writes it, an upsert by storefront order id.
    EXPECT_EQ(member(w.commerce, "PATCH", row, {{"order_status", "accepted"}}).status, 200);
    // The pulled row carries no conversion columns, so the merge leaves them alone. on_conflict
    // names the pair of columns that identifies the existing row, and merge-duplicates turns the
    // insert into an update of it.
    const QJsonObject pulled{{"business_id", w.businessA}, {"remote_order_id", "remote-2"}, {"customer_name", "Ravi K"},
                             {"order_status", "delivered"}, {"grand_total", 1350}};
    const TestReply pull = TestHttp(TestBackend::tokenFor(w.commerce))
                               .header("Content-Type", "application/json")
                               .header("Prefer", "resolution=merge-duplicates,return=representation")
                               .post("/rest/v1/online_orders?on_conflict=business_id,remote_order_id",
                                     QJsonDocument(QJsonArray{pulled}).toJson(QJsonDocument::Compact));
    EXPECT_EQ(pull.status, 201) << pull.body.toStdString();
    // A single entry with the original id shows that the pull updated the row in place; a new row
    // would add a second entry.
    EXPECT_EQ(scalar("SELECT string_agg(id || ' ' || customer_name || ' ' || order_status, ',') FROM online_orders "
                     "WHERE business_id = $1"),
              QStringLiteral("%1 Ravi K delivered").arg(order));
    EXPECT_EQ(converted(order), "true " + QString::number(invoiceId));

    // Deleting the business takes its converted orders along.
    const SqlOutcome deleted = runAs(w.ownerA, "SELECT delete_business($1::uuid)::text", {w.businessA.toUtf8()});
    ASSERT_TRUE(deleted.ok) << deleted.message.toStdString();
    EXPECT_EQ(scalar("SELECT count(*) FROM online_orders WHERE business_id = $1"), "0");
}

// Each case has one thing wrong. A missing permission gives 403, while an order of another
// business gets the same 400 and message as an id that does not exist.
TEST_F(OnlineOrderConversion, OnlyAMemberWithTheStoreAndInvoicePermissionsConvertsAnOrderOfTheirBusiness)
{
    const qint64 order = addOnlineOrder("remote-3", 100);
    // The line names no item, so no case depends on which business an item belongs to.
    const QJsonArray lines{invoiceLine(std::nullopt, 1, 100)};
    struct Case {
        const char *what;
        QString user;
        QString business;
        qint64 orderId;
        int status;
        QString message;
    };
    const QList<Case> cases = {
        {"invoices without the store", invoicer, w.businessA, order, 403,
         "You do not have permission to manage the online store"},
        {"the store without invoices", w.commerce, w.businessA, order, 403, "You do not have permission to create invoices"},
        {"another business's order", w.ownerB, w.businessB, order, 400, "Online order not found"},
        {"an unknown order", w.ownerA, w.businessA, order + 1000, 400, "Online order not found"},
    };
    for (const Case &c : cases) {
        const TestReply reply = InvoicesClient(c.user, c.business)
                                    .rpc("create_invoice", {{"p_invoice", invoiceHeaderFor(lines)}, {"p_lines", lines},
                                                            {"p_online_order_id", c.orderId}});
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply), c.message) << c.what;
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM invoices WHERE business_id = $1"), "0");
    // Counted separately because `scalar` binds only business A's id, and one of the cases acts in
    // business B.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM invoices WHERE business_id = $1", {w.businessB.toUtf8()}), 0);
    EXPECT_EQ(converted(order), "false -");

    // The same order now converts, so the refusals above did not use it up.
    const TestReply done = convert(w.fullControl, order, lines);
    EXPECT_EQ(done.status, 200) << done.body.toStdString();
}

// The lines of an order converted to an invoice are what the invoice was made from: no client
// adds, changes or deletes one any more, so the order always shows what was sold. A write that
// changes nothing still passes, an item deleted from the catalogue still leaves its lines
// without it, and a business being deleted still takes them along. Another order's lines are
// written as before.
TEST_F(OnlineOrderConversion, AConvertedOrdersLinesAreNoLongerAddedChangedOrDeleted)
{
    const qint64 kettle = as(w.ownerA).addItem("Kettle", 5, 400, 600);
    // Starts with no stock, which is why the invoice made below carries this line without an item.
    const qint64 giftBox = as(w.ownerA).addItem("Gift box", 0, 0, 150);
    const qint64 order = addOnlineOrder("remote-5", 1350);
    // Stays unconverted throughout, as the order whose lines must remain writable.
    const qint64 open = addOnlineOrder("remote-6", 600);
    // Lines as the application's pull writes them.
    const auto line = [&](qint64 orderId, const QString &remoteId, qint64 itemId, const QString &name, double quantity,
                          double price) {
        return QJsonObject{{"business_id", w.businessA}, {"online_order_id", orderId},
                           {"remote_order_item_id", remoteId}, {"item_id", itemId}, {"item_name_snapshot", name},
                           {"sku_snapshot", ""}, {"unit_of_measure_snapshot", "Piece"}, {"sell_price_snapshot", price},
                           {"quantity", quantity}, {"line_total", price * quantity}};
    };
    // Reads the new row's id from the reply, which holds the row because `member` asks for it
    // back. A refused write has no such array and gives 0.
    const auto written = [](const TestReply &reply) {
        return reply.json().array().first().toObject().value("id").toInteger();
    };
    const qint64 kettleLine = written(member(w.commerce, "POST", "online_order_items",
                                             line(order, "remote-5-1", kettle, "Kettle", 2, 600)));
    const qint64 boxLine = written(member(w.commerce, "POST", "online_order_items",
                                          line(order, "remote-5-2", giftBox, "Gift box", 1, 150)));
    const qint64 openLine = written(member(w.commerce, "POST", "online_order_items",
                                           line(open, "remote-6-1", kettle, "Kettle", 1, 600)));
    // The product is 0 if any of the three ids is 0, so one assertion covers all three inserts.
    ASSERT_GT(kettleLine * boxLine * openLine, 0);
    const QJsonArray invoiceLines{invoiceLine(kettle, 2, 600), invoiceLine(giftBox, 1, 150)};
    // The gift box has no stock: the invoice line names no item.
    const QJsonArray sold{invoiceLines[0], invoiceLine(std::nullopt, 1, 150, {{"item_name_snapshot", "Gift box"}})};
    const TestReply converting = convert(storeInvoicer, order, sold);
    ASSERT_EQ(converting.status, 200) << converting.body.toStdString();

    // Writes each line as id, item, quantity and price, such as "remote-5-1 7 2 x 600" for item 7.
    // trim_scale drops trailing zeros, so 600.00 reads as 600. The order id goes into the SQL text
    // because `scalar` can bind only the business id.
    const auto linesOf = [&](qint64 orderId) {
        return scalar(QByteArray("SELECT string_agg(remote_order_item_id || ' ' || coalesce(item_id::text, '-') || ' '"
                                 " || trim_scale(quantity) || ' x ' || trim_scale(sell_price_snapshot), ', ' ORDER BY id)"
                                 " FROM online_order_items WHERE online_order_id = ")
                      + QByteArray::number(orderId));
    };
    const QString before = linesOf(order);
    const QString refusal = QStringLiteral("Online order #%1 was converted to an invoice: its lines cannot be changed.")
                                .arg(order);
    struct Change {
        const char *what;
        QByteArray method;
        QString path;
        QJsonObject body;
    };
    const QString kettleRow = "online_order_items?id=eq." + QString::number(kettleLine);
    // A move is tried in both directions, since either one would alter what the converted order
    // shows. The last entry selects by order instead of by line.
    const Change refused[] = {
        {"add a line", "POST", "online_order_items", line(order, "remote-5-3", kettle, "Kettle", 1, 600)},
        {"change a line's quantity", "PATCH", kettleRow, {{"quantity", 5}, {"line_total", 3000}}},
        {"change a line's price", "PATCH", kettleRow, {{"sell_price_snapshot", 1}}},
        {"take a line's item away", "PATCH", kettleRow, {{"item_id", QJsonValue()}}},
        {"move a line to another order", "PATCH", kettleRow, {{"online_order_id", open}}},
        {"move another order's line into it", "PATCH", "online_order_items?id=eq." + QString::number(openLine),
         {{"online_order_id", order}}},
        {"delete a line", "DELETE", kettleRow, {}},
        {"delete its lines, as a pull rewriting them does", "DELETE",
         "online_order_items?online_order_id=in.(" + QString::number(order) + ")", {}},
    };
    for (const Change &c : refused) {
        SCOPED_TRACE(c.what);
        const TestReply reply = member(w.commerce, c.method, c.path, c.body);
        EXPECT_EQ(reply.status, 409) << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply), refusal);
    }
    EXPECT_EQ(linesOf(order), before);
    EXPECT_EQ(linesOf(open), "remote-6-1 " + QString::number(kettle) + " 1 x 600");

    // What still goes through.
    struct Allowed {
        const char *what;
        QByteArray method;
        QString path;
        QJsonObject body;
        int status;
    };
    // The entries build on each other: the open order's line is changed, a second one is added,
    // then the first is deleted, leaving only remote-6-2. The first entry sends the values already
    // stored, 2 and 600.
    const Allowed allowed[] = {
        {"a write that changes nothing", "PATCH", kettleRow, {{"quantity", 2}, {"sell_price_snapshot", 600}}, 200},
        {"another order's line changed", "PATCH", "online_order_items?id=eq." + QString::number(openLine),
         {{"quantity", 3}}, 200},
        {"another order's line added", "POST", "online_order_items", line(open, "remote-6-2", giftBox, "Gift box", 1, 150),
         201},
        {"another order's line deleted", "DELETE", "online_order_items?id=eq." + QString::number(openLine), {}, 200},
    };
    for (const Allowed &a : allowed) {
        SCOPED_TRACE(a.what);
        const TestReply reply = member(w.commerce, a.method, a.path, a.body);
        EXPECT_EQ(reply.status, a.status) << reply.body.toStdString();
    }
    EXPECT_EQ(linesOf(order), before);
    EXPECT_EQ(linesOf(open), "remote-6-2 " + QString::number(giftBox) + " 1 x 150");

    // The gift box leaves the catalogue: the lines that named it keep their copies without it.
    const TestReply gone = as(w.ownerA).rpc("delete_item_secure", {{"p_item_id", giftBox}, {"p_business_id", w.businessA}});
    ASSERT_EQ(gone.status, 200) << gone.body.toStdString();
    EXPECT_EQ(linesOf(order), "remote-5-1 " + QString::number(kettle) + " 2 x 600, remote-5-2 - 1 x 150");
    // Only the first word of "true 42" is compared, the flag; the invoice id is not of interest
    // here.
    EXPECT_EQ(converted(order).section(' ', 0, 0), "true");

    // Deleting the business takes the order and its lines along.
    const SqlOutcome deleted = runAs(w.ownerA, "SELECT delete_business($1::uuid)::text", {w.businessA.toUtf8()});
    ASSERT_TRUE(deleted.ok) << deleted.message.toStdString();
    // Counts by business and not by order, so lines of the open order are included.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM online_order_items WHERE business_id = $1",
                                   {w.businessA.toUtf8()}),
              0);
}

} // namespace
