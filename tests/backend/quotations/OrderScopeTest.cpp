// The member scope of sales orders, through the REST interface: a member without "full_control"
// reaches only the open orders they created, whatever they ask; the creator is the signed-in
// user, never what the client sends; the owner's saves keep it.
#include "QuotationsFixture.h"

namespace {

// The tests create orders as several users and then look at them from two sides. Requests sent as
// one user show what that user can reach, while queries on the admin connection show what is
// really stored. Both are needed, because an empty answer to a scoped member does not tell a
// hidden row from a deleted one. The fixture supplies the users, the two businesses and the
// helpers that build headers, items and requests.
class OrderScope : public QuotationsFixture {
protected:
    // Customer names stand in for orders here, so a test must give each order its own name:
    // duplicates are dropped so that an order with several items counts once. For items the name
    // comes from the embedded parent order. An item readable without its order would add an empty
    // name and fail the comparison. Any table name other than "orders" reads the items.
    QStringList visibleCustomers(const QString &userId, const QString &table = "orders") const
    {
        QStringList names;
        const QString select = table == "orders" ? "orders?select=customer_name&order=id"
                                                 : "order_items?select=orders(customer_name)&order=id";
        for (const QJsonValue &row : as(userId).rows(select)) {
            const QJsonObject object = row.toObject();
            names << (table == "orders" ? object.value("customer_name").toString()
                                        : object.value("orders").toObject().value("customer_name").toString());
        }
        names.removeDuplicates();
        return names;
    }
    QString storedOrder(qint64 id) const
    {
        auto db = TestBackend::admin();
        // Whole rows are turned into text, so a change in any column shows up in a plain
        // comparison. The items are sorted by id to keep the text stable. Without the coalesce, an
        // order with no items would turn the whole text NULL, because jsonb_agg over no rows gives
        // NULL.
        return db->exec("SELECT (SELECT to_jsonb(o) FROM orders o WHERE id = $1::bigint)::text || ' / ' || "
                        "coalesce((SELECT jsonb_agg(to_jsonb(i) ORDER BY id) FROM order_items i "
                        "           WHERE order_id = $1::bigint)::text, 'no items')",
                        {QByteArray::number(id)}).text(0, 0);
    }
};

TEST_F(OrderScope, AScopedMemberReadsOnlyTheirOwnOpenOrders)
{
    createOrder(orderTaker, "Mine");
    const qint64 mineLater = createOrder(orderTaker, "Mine, completed later");
    createOrder(otherTaker, "Theirs");
    createOrder(w.ownerA, "Owner's");
    // An order is completed against an invoice, so the owner makes one first. The test stops if
    // this fails, since the expectations below rest on this order no longer being open.
    ASSERT_EQ(as(w.ownerA).rpc("complete_order",
                               {{"p_order_id", mineLater},
                                {"p_invoice_id", as(w.ownerA).createOk(invoiceHeader(10), {invoiceLine(std::nullopt, 1, 10)})
                                                     .value("invoice_id")}}).status, 200);

    // This member created two orders but gets one back: completing the other took it out of reach
    // even for its creator.
    EXPECT_EQ(visibleCustomers(orderTaker), QStringList{"Mine"});
    EXPECT_EQ(visibleCustomers(orderTaker, "order_items"), QStringList{"Mine"});
    EXPECT_EQ(visibleCustomers(otherTaker), QStringList{"Theirs"});
    // Listed in the order of creation, because the helper sorts by id and QStringList compares
    // position by position.
    const QStringList all{"Mine", "Mine, completed later", "Theirs", "Owner's"};
    EXPECT_EQ(visibleCustomers(w.ownerA), all);
    EXPECT_EQ(visibleCustomers(w.fullControl), all);
    // Neither this member nor the other business's owner created an order here, so both get an
    // empty list.
    EXPECT_EQ(visibleCustomers(w.itemAdder), QStringList{});
    EXPECT_EQ(visibleCustomers(w.ownerB), QStringList{});
}

TEST_F(OrderScope, AScopedMemberCannotChangeDeleteOrCompleteAnotherMembersOrder)
{
    const qint64 theirs = createOrder(otherTaker, "Theirs");
    // A real invoice, so that complete_order below is not turned down merely for lack of one.
    const qint64 invoiceId = as(w.ownerA).createOk(invoiceHeader(10), {invoiceLine(std::nullopt, 1, 10)})
                                 .value("invoice_id").toInteger();
    const QString before = storedOrder(theirs);
    const QString path = QStringLiteral("orders?id=eq.%1").arg(theirs);
    const QString itemsPath = QStringLiteral("order_items?order_id=eq.%1").arg(theirs);
    const InvoicesClient member = as(orderTaker);
    struct Attempt {
        const char *what;
        TestReply reply;
    };
    // The requests are sent while this array is being built, from top to bottom. The loop starts
    // after the last of them, so its comparison with the earlier snapshot covers the combined
    // effect of all ten, while the reply checked is each attempt's own.
    const Attempt attempts[] = {
        {"read", member.get(path)},
        {"PATCH the order", table(orderTaker, "PATCH", path, {{"customer_name", "Taken over"}})},
        {"PATCH its items", table(orderTaker, "PATCH", itemsPath, {{"unit_price", 1}})},
        {"DELETE the order", table(orderTaker, "DELETE", path)},
        {"DELETE its items", table(orderTaker, "DELETE", itemsPath)},
        {"POST an item into it", table(orderTaker, "POST", "order_items",
                                       {{"business_id", w.businessA}, {"order_id", theirs}, {"item_name", "Extra"},
                                        {"unit_price", 1}, {"quantity", 1}, {"line_total", 1}})},
        {"update_order", member.rpc("update_order", {{"p_order_id", theirs}, {"p_order", orderHeader()},
                                                     {"p_items", QJsonArray{orderItem(std::nullopt, 1, 1)}}})},
        {"delete_order", member.rpc("delete_order", {{"p_order_id", theirs}})},
        {"complete_order", member.rpc("complete_order", {{"p_order_id", theirs}, {"p_invoice_id", invoiceId}})},
        {"create_invoice from it", member.rpc("create_invoice", {{"p_invoice", invoiceHeader(10)},
                                                                 {"p_lines", QJsonArray{invoiceLine(std::nullopt, 1, 10)}},
                                                                 {"p_order_id", theirs}})},
    };
    // Three answers count as a refusal: an error status, an empty JSON array (a filter that
    // matched no row the member can reach), or an object with "deleted" set to false. The stored
    // text is compared as well, because such a reply alone does not prove that nothing changed.
    for (const Attempt &a : attempts) {
        // Refused outright, or answered with nothing touched.
        const bool refused = a.reply.status >= 400
                             || a.reply.json().array().isEmpty() && a.reply.json().isArray()
                             || a.reply.json().object().value("deleted") == QJsonValue(false);
        EXPECT_TRUE(refused) << a.what << ": " << a.reply.status << " " << a.reply.body.toStdString();
        EXPECT_EQ(storedOrder(theirs), before) << a.what;
    }
    // The one invoice is the owner's from the start, so the member's create_invoice must not have
    // left a second.
    EXPECT_EQ(scalar("SELECT count(*) FROM invoices WHERE business_id = $1"), "1");
}

TEST_F(OrderScope, TheCreatorIsStampedByTheServerAndKeptByTheOwnersSaves)
{
    // The member claims to be somebody else through the function; a plain insert is refused.
    const TestReply made = as(orderTaker).rpc(
        "create_order", {{"p_order", orderHeader({{"created_by_member_id", otherTaker},
                                                  {"created_by_member_name", "Not me"},
                                                  {"status", "completed"}, {"invoice_number", "X"}})},
                         {"p_items", QJsonArray{orderItem(std::nullopt, 3, 10)}}});
    ASSERT_EQ(made.status, 200) << made.body.toStdString();
    const qint64 id = made.json().object().value("order_id").toInteger();
    const TestReply posted = table(orderTaker, "POST", "orders",
                                   {{"business_id", w.businessA}, {"customer_name", "Direct"},
                                    {"created_by_member_id", otherTaker}, {"status", "completed"}});
    EXPECT_GE(posted.status, 400) << posted.body.toStdString();
    // Gives one entry per order, joined by commas, so a row left by the refused insert would
    // lengthen the text, provided its parts are not NULL. With 3 x 10 sent, the entry ends in
    // 30.00; the claimed status and invoice number must appear as open and [].
    const QByteArray creators = "SELECT string_agg(created_by_member_id || ' ' || (created_by_member_name LIKE 'Member %') "
                             "|| ' ' || status || ' [' || invoice_number || '] ' || total_amount, ',' ORDER BY id) "
                             "FROM orders WHERE business_id = $1";
    EXPECT_EQ(scalar(creators), QStringLiteral("%1 true open [] 30.00").arg(orderTaker));

    // The owner edits the member's order: the member stays its creator, and keeps seeing it.
    const TestReply edited = as(w.ownerA).rpc("update_order", {{"p_order_id", id}, {"p_order", orderHeader({{"note", "checked"}})},
                                                               {"p_items", QJsonArray{orderItem(std::nullopt, 1, 5)}}});
    ASSERT_EQ(edited.status, 200) << edited.body.toStdString();
    // QJsonValue() is a JSON null, so this tries to clear the creator and complete the order
    // directly in the table. Even the owner is refused.
    EXPECT_GE(table(w.ownerA, "PATCH", QStringLiteral("orders?id=eq.%1").arg(id),
                    {{"created_by_member_id", QJsonValue()}, {"status", "completed"}}).status, 400);
    // Only the total has moved, from 30.00 to 1 x 5 = 5.00.
    EXPECT_EQ(scalar(creators), QStringLiteral("%1 true open [] 5.00").arg(orderTaker));
    EXPECT_EQ(as(orderTaker).rows(QStringLiteral("orders?id=eq.%1").arg(id)).size(), 1);

    // The owner's own order has no member creator.
    createOrder(w.ownerA, "Owner's");
    // The id is NULL for an owner's order and needs the coalesce, while the name must be an empty
    // string: a NULL there would make the whole result NULL.
    EXPECT_EQ(scalar("SELECT coalesce(created_by_member_id::text, 'none') || ' [' || created_by_member_name || ']' "
                     "FROM orders WHERE business_id = $1 AND customer_name = 'Owner''s'"),
              "none []");
}

TEST_F(OrderScope, AScopedMemberChangesAndDeletesTheirOwnOpenOrder)
{
    const qint64 id = createOrder(orderTaker, "Mine");
    const TestReply edited = as(orderTaker).rpc(
        "update_order", {{"p_order_id", id}, {"p_order", orderHeader({{"customer_name", "Mine, edited"}})},
                         {"p_items", QJsonArray{orderItem(std::nullopt, 2, 7.5)}}});
    ASSERT_EQ(edited.status, 200) << edited.body.toStdString();
    // 2 x 7.5 gives 15.00, and the count of 1 means that only the edit's item is left.
    EXPECT_EQ(scalar("SELECT customer_name || ' ' || total_amount || ' ' || "
                     "(SELECT count(*) FROM order_items WHERE business_id = $1) FROM orders WHERE business_id = $1"),
              "Mine, edited 15.00 1");
    // An update that fails part way leaves the order as it was.
    const TestReply bad = as(orderTaker).rpc(
        "update_order", {{"p_order_id", id}, {"p_order", orderHeader({{"customer_name", "Broken"}})},
                         {"p_items", QJsonArray{orderItem(std::nullopt, 1, 1), orderItem(std::nullopt, 0, 1)}}});
    // The first item is valid and the second has quantity 0. The name "Broken" must not survive,
    // which shows that the header is undone along with the items.
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(scalar("SELECT customer_name FROM orders WHERE business_id = $1"), "Mine, edited");
    const TestReply removed = as(orderTaker).rpc("delete_order", {{"p_order_id", id}});
    EXPECT_EQ(removed.json().object().value("deleted").toBool(), true) << removed.body.toStdString();
    // Deleting the order has to take its items with it.
    EXPECT_EQ(scalar("SELECT count(*) FROM order_items WHERE business_id = $1"), "0");
}

} // namespace
