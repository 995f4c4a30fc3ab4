// Who reaches the store: the public site (the anonymous client with the publishable key) reads
// the storefront of a store that is on and nothing else, and writes only through
// place_catalogue_order; members read their own business's store rows and change them only
// with the store permission ("mini_commerce").
#include "StoreFixture.h"

namespace {

// One request and the reply it must get. The cases below fill the fields by position, so a new
// field belongs at the end with a default, or every list has to change. `rows` may be left out, as
// the refused requests do.
struct Case {
    const char *what;
    QString who;            // empty: the public site
    QByteArray method;
    QString path;
    QJsonObject body;
    int status;
    int rows = -1;          // rows answered, when the request succeeds; -1: not asked
};

class StoreRights : public StoreFixture {
protected:
    // Sends the requests in list order against the same database, so a case sees what the earlier
    // ones wrote. The checks are EXPECT, not ASSERT: one wrong reply is reported under its `what`
    // and the remaining cases still run.
    static void runCases(const QList<Case> &cases)
    {
        for (const Case &c : cases) {
            const TestReply reply = c.who.isEmpty() ? anon(c.method, c.path, c.body) : member(c.who, c.method, c.path, c.body);
            EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.toStdString();
            // Dividing by 100 takes 200 and 201 alike as success (both give 2), while 401 gives 4.
            // An error reply is not a list of rows and would count as 0 rows, which could pass for
            // an empty answer.
            if (c.rows >= 0 && reply.status / 100 == 2) {
                EXPECT_EQ(reply.json().array().size(), c.rows) << c.what << ": " << reply.body.toStdString();
            }
        }
    }
};

// Every request is made while there is something to find: a real order with its line, a pulled
// order, an unpublished item and a store that is off. An empty answer or a refusal therefore comes
// from the rights and not from empty tables.
TEST_F(StoreRights, ThePublicSiteReadsOnlyTheStorefrontOfAStoreThatIsOnAndWritesNothing)
{
    // The price is rounded to 33.34 before it is multiplied, so two soaps at 33.335 come to 66.68
    // and not 66.67. The same total is expected again after the cases.
    const QString order = placeOrderOk({orderLine(soap, 2)});
    const qint64 pulled = addOnlineOrder(order, 66.68);
    const QString a = w.businessA, b = w.businessB;
    // The columns are named because the public site is refused the row as a whole: a request
    // without `select`, or one that includes `owner_id`, answers 401 in the cases below.
    const QString storefront = "id,business_name,catalogue_slug,storefront_enabled,hero_image_url,store_theme";
    // Two kinds of refusal are told apart. Where the public site may read the table, rows it may
    // not see are left out and the answer is 200 with 0 rows, as for the unpublished item. A
    // table, column or write that is closed to it answers 401. The first case filters by business
    // alone and still expects 2 rows, soap and oil, because the hidden item drops out without
    // being asked to.
    const QList<Case> cases = {
        {"read the published items", {}, "GET", "catalogue_items?select=id,item_name,sell_price&business_id=eq." + a, {}, 200, 2},
        {"read an unpublished item", {}, "GET", "catalogue_items?id=eq." + hidden, {}, 200, 0},
        {"read a published item of a store that is off", {}, "GET", "catalogue_items?id=eq." + otherStore, {}, 200, 0},
        {"read the storefront row by slug", {}, "GET", "businesses?select=" + storefront + "&catalogue_slug=eq." + slugA, {}, 200, 1},
        {"read the storefront row of a store that is off", {}, "GET", "businesses?select=id&id=eq." + b, {}, 200, 0},
        {"read the storefront's contact details", {}, "GET",
         "businesses?select=owner_name,phone,email,address,state,gst_number&id=eq." + a, {}, 200, 1},
        {"read the contact details of a store that is off", {}, "GET",
         "businesses?select=phone,gst_number&id=eq." + b, {}, 200, 0},
        {"read the business row's other columns", {}, "GET", "businesses?select=owner_id,phone&id=eq." + a, {}, 401},
        {"read the whole business row", {}, "GET", "businesses?id=eq." + a, {}, 401},
        {"read another business's orders", {}, "GET", "catalogue_orders?business_id=eq." + a, {}, 401},
        {"read an order's lines", {}, "GET", "catalogue_order_items?order_id=eq." + order, {}, 401},
        {"read the pulled orders", {}, "GET", "online_orders?id=eq." + QString::number(pulled), {}, 401},
        {"read the store settings", {}, "GET", "catalogue_sync_meta", {}, 401},
        {"insert an order row directly", {}, "POST", "catalogue_orders",
         {{"business_id", a}, {"customer_name", "Mallory"}, {"grand_total", 1}}, 401},
        {"insert an order line directly", {}, "POST", "catalogue_order_items",
         {{"business_id", a}, {"order_id", order}, {"quantity", 1}, {"line_total", 0.01}}, 401},
        {"update an order's status", {}, "PATCH", "catalogue_orders?id=eq." + order, {{"order_status", "delivered"}}, 401},
        {"set an item's price", {}, "PATCH", "catalogue_items?id=eq." + soap, {{"sell_price", 1}}, 401},
        {"publish an item", {}, "PATCH", "catalogue_items?id=eq." + hidden, {{"is_published", true}}, 401},
        {"add an item", {}, "POST", "catalogue_items", {{"business_id", a}, {"item_name", "Fake"}, {"is_published", true}}, 401},
        {"delete an item", {}, "DELETE", "catalogue_items?id=eq." + soap, {}, 401},
        {"switch a store on", {}, "PATCH", "businesses?id=eq." + b, {{"storefront_enabled", true}}, 401},
        {"call an invoice function", {}, "POST", "rpc/create_invoice",
         {{"p_invoice", invoiceHeader(1)}, {"p_lines", QJsonArray{invoiceLine(std::nullopt, 1, 1)}}, {"p_business_id", a}}, 401},
    };
    // This has to run before the database checks at the end, which compare the tables with what
    // they held before these requests.
    runCases(cases);

    // The item is published, so only the switched-off store stands in the way. The status is 400
    // and not 401: the public site may call the function, and the function itself turns the order
    // down with a message for the shopper.
    const TestReply offStore = placeOrder(b, {orderLine(otherStore, 1)});
    EXPECT_EQ(offStore.status, 400) << offStore.body.toStdString();
    EXPECT_EQ(errorMessage(offStore), "This store is not taking orders");

    // The storefront row answers only its storefront columns.
    const QJsonObject row = anon("GET", "businesses?select=" + storefront + "&catalogue_slug=eq." + slugA).json()
                                .array().first().toObject();
    // The cases only counted this row; here its values are compared, which also shows that the
    // slug leads to A.
    EXPECT_EQ(row.value("id").toString(), a);
    EXPECT_EQ(row.value("business_name").toString(), "Asha Traders");
    EXPECT_EQ(row.value("hero_image_url").toString(), "https://img.test/asha.png");
    EXPECT_EQ(row.value("store_theme").toString(), "fresh");

    // Nothing was written.
    EXPECT_EQ(scalar("SELECT count(*) || ' ' || string_agg(order_status || ' ' || grand_total, ',') FROM catalogue_orders "
                     "WHERE business_id = $1"),
              "1 new 66.68");
    // This is the one line of the order placed at the start. The direct insert of a line at 0.01
    // would have made it 2.
    EXPECT_EQ(scalar("SELECT count(*) FROM catalogue_order_items WHERE business_id = $1"), "1");
    // One string covers four refused writes: Soap is still there at 33.335, Hidden is still
    // unpublished and no "Fake" item was added. The order by name keeps the string the same from
    // run to run.
    EXPECT_EQ(scalar("SELECT string_agg(item_name || ' ' || sell_price || ' ' || is_published, ',' ORDER BY item_name) "
                     "FROM catalogue_items WHERE business_id = $1"),
              "Hidden 10 false,Oil 120 true,Soap 33.335 true");
    // `scalar` passes A's id as $1, so B's row is counted through BusinessWorld with its own
    // parameter. A count of 1 needs both the row and its switch still off.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM businesses WHERE id = $1 AND NOT storefront_enabled",
                                   {b.toUtf8()}),
              1);
}

// The same tables are tried by three kinds of member: one of A without the store permission, the
// owner of B, and one of A with the permission. The refused changes come before the allowed ones,
// so the final state shows only what the store member did.
TEST_F(StoreRights, MembersReadTheirOwnStoreAndChangeItOnlyWithTheStorePermission)
{
    const QString order = placeOrderOk({orderLine(soap, 1)});
    const qint64 pulled = addOnlineOrder(order, 33.34);
    const QString a = w.businessA;
    const QString pulledId = QString::number(pulled);
    // The order of the cases matters: each 409 depends on the successful insert just before it. A
    // change or deletion of rows the member may not touch answers 200 with 0 rows, since those
    // rows are passed over, while an insert has no row to pass over and answers 403. The store
    // member also gets 403 for an order's total, its lines and its deletion, so there the
    // permission does not help. A status outside the list is a bad value, not a missing right,
    // hence 400.
    const QList<Case> cases = {
        // Any member of A reads A's store.
        {"a member reads the orders", w.itemAdder, "GET", "catalogue_orders?select=id,grand_total", {}, 200, 1},
        {"a member reads the order lines", w.itemAdder, "GET", "catalogue_order_items?select=id", {}, 200, 1},
        {"a member reads the pulled orders", w.itemAdder, "GET", "online_orders?select=id", {}, 200, 1},
        // Another business reads none of it, nor changes it.
        {"another business reads the orders", w.ownerB, "GET", "catalogue_orders?select=id&business_id=eq." + a, {}, 200, 0},
        {"another business reads the lines", w.ownerB, "GET", "catalogue_order_items?select=id", {}, 200, 0},
        {"another business reads the pulled orders", w.ownerB, "GET", "online_orders?select=id", {}, 200, 0},
        {"another business reads the unpublished item", w.ownerB, "GET", "catalogue_items?select=id&id=eq." + hidden, {}, 200, 0},
        {"another business changes the status", w.ownerB, "PATCH", "catalogue_orders?id=eq." + order,
         {{"order_status", "rejected"}}, 200, 0},
        // Without the store permission a member changes nothing.
        {"no permission: create the settings", w.itemAdder, "POST", "catalogue_sync_meta", {{"business_id", a}}, 403},
        {"no permission: add an item", w.itemAdder, "POST", "catalogue_items", {{"business_id", a}, {"item_name", "X"}}, 403},
        {"no permission: reprice an item", w.itemAdder, "PATCH", "catalogue_items?id=eq." + soap, {{"sell_price", 1}}, 200, 0},
        {"no permission: change the status", w.itemAdder, "PATCH", "catalogue_orders?id=eq." + order,
         {{"order_status", "rejected"}}, 200, 0},
        {"no permission: change a pulled order", w.itemAdder, "PATCH", "online_orders?id=eq." + pulledId,
         {{"order_status", "rejected"}}, 200, 0},
        {"no permission: delete a pulled order", w.itemAdder, "DELETE", "online_orders?id=eq." + pulledId, {}, 200, 0},
        // With it: the store tables, one settings row and one pulled order per storefront order.
        {"store: create the settings", w.commerce, "POST", "catalogue_sync_meta", {{"business_id", a}}, 201, 1},
        {"store: a second settings row", w.commerce, "POST", "catalogue_sync_meta", {{"business_id", a}}, 409},
        {"store: pull an order", w.commerce, "POST", "online_orders", {{"business_id", a}, {"remote_order_id", "r-2"}}, 201, 1},
        {"store: pull it again as a new row", w.commerce, "POST", "online_orders",
         {{"business_id", a}, {"remote_order_id", "r-2"}}, 409},
        {"store: publish an item", w.commerce, "PATCH", "catalogue_items?id=eq." + hidden, {{"is_published", true}}, 200, 1},
        {"store: change the status", w.commerce, "PATCH", "catalogue_orders?id=eq." + order, {{"order_status", "accepted"}}, 200, 1},
        {"store: a status outside the list", w.commerce, "PATCH", "catalogue_orders?id=eq." + order,
         {{"order_status", "shipped"}}, 400},
        // Of the customers' orders, the status alone.
        {"store: change the total", w.commerce, "PATCH", "catalogue_orders?id=eq." + order, {{"grand_total", 1}}, 403},
        {"store: insert an order", w.commerce, "POST", "catalogue_orders", {{"business_id", a}, {"grand_total", 1}}, 403},
        {"store: delete an order", w.commerce, "DELETE", "catalogue_orders?id=eq." + order, {}, 403},
        {"store: change a line", w.commerce, "PATCH", "catalogue_order_items?order_id=eq." + order, {{"line_total", 1}}, 403},
    };
    // The row counts alone do not prove that a refused change left no trace, so the queries below
    // read the result with full rights.
    runCases(cases);

    // "accepted" is the store member's change; the two attempts at "rejected", the "shipped" and
    // the total of 1 left nothing behind.
    EXPECT_EQ(scalar("SELECT order_status || ' ' || grand_total FROM catalogue_orders WHERE business_id = $1"), "accepted 33.34");
    // The first entry is the pulled order from the start, neither rejected nor deleted. The second
    // was sent without a status and reads "new", and it appears once although it was posted twice.
    EXPECT_EQ(scalar("SELECT string_agg(remote_order_id || ' ' || order_status, ',' ORDER BY id) FROM online_orders "
                     "WHERE business_id = $1"),
              order + " new,r-2 new");
    // The window count gives the number of matching rows next to the price without grouping, so
    // "33.335 1" means a single Soap at its old price.
    EXPECT_EQ(scalar("SELECT sell_price || ' ' || count(*) OVER () FROM catalogue_items "
                     "WHERE business_id = $1 AND item_name = 'Soap'"),
              "33.335 1");
    // The store member sent only the business id, so the owner's id in `user_id` was filled in by
    // the backend. The count of 1 also confirms that the second insert added no row.
    EXPECT_EQ(scalar("SELECT count(*) FROM catalogue_sync_meta WHERE business_id = $1 AND user_id = "
                     "(SELECT owner_id FROM businesses WHERE id = $1)"),
              "1") << "settings rows are stamped like every business row";
}

} // namespace
