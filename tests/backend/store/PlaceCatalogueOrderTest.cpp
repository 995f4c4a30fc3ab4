// place_catalogue_order: the one way the public site writes. Every figure of the order comes
// from the store's published items, whatever the caller sends, and a refused order writes
// nothing.
#include "StoreFixture.h"

namespace {

// Adds one check to the base: how many orders and order lines business A has.
class PlaceCatalogueOrder : public StoreFixture {
protected:
    // Gives both counts as "orders/lines", so one order of 100 lines reads "1/100". Counting both
    // tables would also show an order left without its lines, or the reverse.
    QString orders() const
    {
        return scalar("SELECT count(*) || '/' || (SELECT count(*) FROM catalogue_order_items WHERE business_id = $1) "
                      "FROM catalogue_orders WHERE business_id = $1");
    }
};

TEST_F(PlaceCatalogueOrder, TheOrderIsPricedFromTheCatalogueWhateverTheCallerSends)
{
    // The first line brings its own price and totals, the second its own name: both ignored.
    const QString id = placeOrderOk({orderLine(soap, 3, {{"sell_price_snapshot", 1}, {"sell_price", 1}, {"line_total", 3},
                                                         {"grand_total", 3}}),
                                     orderLine(oil, 0.5, {{"item_name_snapshot", "Gold"}}),
                                     orderLine(soap, 1)});
    // An empty id means the order was refused, and the reads below would have nothing to look up.
    ASSERT_FALSE(id.isEmpty());
    auto db = TestBackend::admin();
    const PgResult order = db->exec("SELECT business_id, order_status, grand_total, customer_name, customer_note "
                                    "FROM catalogue_orders WHERE id = $1", {id.toUtf8()});
    ASSERT_EQ(order.rows(), 1);
    EXPECT_EQ(order.text(0, 0), w.businessA);
    EXPECT_EQ(order.text(0, 1), "new");
    // 33.335 is taken to the paisa (33.34): 3 x 33.34 + 0.5 x 120 + 33.34.
    EXPECT_EQ(order.text(0, 2), "193.36");
    EXPECT_EQ(order.text(0, 3), "Ravi");
    EXPECT_EQ(order.text(0, 4), "State: Kerala");

    const PgResult lines = db->exec("SELECT catalogue_item_id, item_name_snapshot, sku_snapshot, unit_of_measure_snapshot, "
                                    "       sell_price_snapshot, quantity, line_total "
                                    "FROM catalogue_order_items WHERE order_id = $1 ORDER BY id", {id.toUtf8()});
    ASSERT_EQ(lines.rows(), 3);
    // The price is rounded before it is multiplied: 3 x 33.34 = 100.02, where 3 x 33.335 would
    // give 100.005. The lines add up to the total: 100.02 + 60.00 + 33.34 = 193.36. Soap ordered
    // twice stays two lines, in the order sent.
    const QStringList expected[] = {{soap, "Soap", "SKU-Soap", "Kg", "33.34", "3", "100.02"},
                                    {oil, "Oil", "SKU-Oil", "Kg", "120.00", "0.5", "60.00"},
                                    {soap, "Soap", "SKU-Soap", "Kg", "33.34", "1", "33.34"}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 7; ++column)
            EXPECT_EQ(lines.text(row, column), expected[row][column]) << "line " << row << " column " << column;

    // The shop's members see the order; the customer cannot read it back.
    EXPECT_EQ(member(w.itemAdder, "GET", "catalogue_orders?select=grand_total&id=eq." + id).json().array().size(), 1);
    // Without a login the table is refused outright with 401, not answered with an empty list.
    EXPECT_EQ(anon("GET", "catalogue_orders?id=eq." + id).status, 401);
}

// Sends one bad order after another and counts rows only at the end, so a row left by any of them
// would show. Then an order exactly at the limits must pass.
TEST_F(PlaceCatalogueOrder, RefusalsWriteNothing)
{
    // One line more than the 100 allowed.
    QJsonArray tooMany;
    for (int i = 0; i < 101; ++i)
        tooMany.append(orderLine(oil, 1));
    struct Refusal {
        const char *what;
        QJsonArray lines;
        QJsonObject customer;
        QString message;
    };
    const QJsonArray one{orderLine(soap, 1)};
    // The customer fields replace the defaults of `placeOrder`, which is also how p_lines is sent
    // as something other than a list. Line numbers in messages start at 1. In the unpublished case
    // the valid first line must not be kept either. The texts are one character over their limits:
    // 201, 31 and 1001.
    const QList<Refusal> refusals = {
        {"no lines", {}, {}, "Please add at least one item"},
        {"lines that are not a list", {}, {{"p_lines", QJsonObject{{"catalogue_item_id", soap}, {"quantity", 1}}}},
         "Please add at least one item"},
        {"more than 100 lines", tooMany, {}, "An order can have at most 100 lines"},
        {"an unpublished item", {orderLine(soap, 1), orderLine(hidden, 1)}, {}, "Line 2: this item is not available in this store"},
        {"an item of another store", {orderLine(otherStore, 1)}, {}, "Line 1: this item is not available in this store"},
        {"an unknown item", {orderLine("no-such-item", 1)}, {}, "Line 1: this item is not available in this store"},
        {"a line without an item", {QJsonObject{{"quantity", 1}}}, {}, "Line 1: this item is not available in this store"},
        {"a line that is not an object", {QJsonArray{soap, 1}}, {}, "Line 1: name an item and a quantity"},
        {"a quantity of 0", {orderLine(soap, 0)}, {}, "Line 1 (Soap): the quantity must be above 0 and at most 100000"},
        {"a negative quantity", {orderLine(soap, -2)}, {}, "Line 1 (Soap): the quantity must be above 0 and at most 100000"},
        {"an absurd quantity", {orderLine(soap, 1e12)}, {}, "Line 1 (Soap): the quantity must be above 0 and at most 100000"},
        {"a quantity as text", {orderLine(soap, "2")}, {}, "Line 1 (Soap): the quantity must be a number"},
        {"a quantity of NaN", {orderLine(soap, "NaN")}, {}, "Line 1 (Soap): the quantity must be a number"},
        {"no quantity", {QJsonObject{{"catalogue_item_id", soap}}}, {}, "Line 1 (Soap): the quantity must be a number"},
        {"a long name", one, {{"p_customer_name", QString(201, 'n')}}, "Name is too long (at most 200 characters)"},
        {"a long phone", one, {{"p_customer_phone", QString(31, '9')}}, "Phone is too long (at most 30 characters)"},
        {"a long address", one, {{"p_customer_address", QString(1001, 'a')}}, "Address is too long (at most 1000 characters)"},
        {"a long note", one, {{"p_customer_note", QString(1001, 'x')}}, "Note is too long (at most 1000 characters)"},
    };
    for (const Refusal &r : refusals) {
        const TestReply reply = placeOrder(w.businessA, r.lines, r.customer);
        EXPECT_EQ(reply.status, 400) << r.what << ": " << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply), r.message) << r.what;
    }
    EXPECT_EQ(orders(), "0/0");

    // The limits themselves are allowed; texts are stored trimmed.
    QJsonArray hundred;
    // Odd positions take soap and even ones oil, so there are 50 lines of each, all at the highest
    // quantity.
    for (int i = 0; i < 100; ++i)
        hundred.append(orderLine(i % 2 ? soap : oil, 100000));
    // With its spaces the name is 204 characters long, so it passes only if it is trimmed before
    // being measured.
    const TestReply full = placeOrder(w.businessA, hundred,
                                      {{"p_customer_name", "  " + QString(200, 'n') + "  "}, {"p_customer_phone", QString(30, '9')},
                                       {"p_customer_address", QString(1000, 'a')}, {"p_customer_note", QString(1000, 'x')}});
    ASSERT_EQ(full.status, 200) << full.body.toStdString();
    EXPECT_EQ(orders(), "1/100");
    // Oil gives 50 x 100000 x 120 = 600000000 and soap 50 x 100000 x 33.34 = 166700000, so
    // 766700000.00 is expected. The fixed format with two decimals keeps the number from being
    // written with an exponent.
    EXPECT_EQ(scalar("SELECT char_length(customer_name) || ' ' || grand_total FROM catalogue_orders "
                     "WHERE business_id = $1"),
              "200 " + QString::number(50 * 100000 * 120 + 50 * 100000 * 33.34, 'f', 2));
}

// A store that is switched off and one that does not exist give the same status and message, so
// the caller cannot tell them apart.
TEST_F(PlaceCatalogueOrder, AStoreThatIsSwitchedOffOrUnknownTakesNoOrders)
{
    const QString unknownBusiness = "00000000-0000-0000-0000-000000000001";
    auto db = TestBackend::admin();
    // Done on the admin connection, after SetUp has switched the store on.
    db->exec("UPDATE businesses SET storefront_enabled = false WHERE id = $1", {w.businessA.toUtf8()});
    for (const QString &business : {w.businessA, unknownBusiness}) {
        const TestReply reply = placeOrder(business, {orderLine(soap, 1)});
        EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply), "This store is not taking orders");
    }
    // Switched off, its items and its row are no longer public either.
    EXPECT_EQ(anon("GET", "catalogue_items?select=id&business_id=eq." + w.businessA).json().array().size(), 0);
    EXPECT_EQ(anon("GET", "businesses?select=id&catalogue_slug=eq." + slugA).json().array().size(), 0);
    EXPECT_EQ(orders(), "0/0");
}

} // namespace
