/*
 * Gives the store tests two businesses with catalogue items, and the helpers to act on them and
 * look at the result. SetUp has to run first, since later helpers read the world it leaves in `w`.
 * Requests go through the REST interface, either without a login or with a member's token, while
 * seeding and checks use an admin database connection opened for each call. Placing an order goes
 * through the anonymous route, as a visitor to the public site would.
 */
#include "StoreFixture.h"

#include <QJsonDocument>

void StoreFixture::SetUp()
{
    ZENTU_REQUIRE_BACKEND();
    w = BusinessWorld::make();
    // Part of the business id goes into the slug, so it follows the business made for this test.
    slugA = QStringLiteral("asha-traders-%1").arg(w.businessA.left(8));
    auto db = TestBackend::admin();
    db->exec("UPDATE businesses SET business_name = name, catalogue_slug = $2, storefront_enabled = true, "
             "       hero_image_url = 'https://img.test/asha.png', store_theme = 'fresh' WHERE id = $1",
             {w.businessA.toUtf8(), slugA.toUtf8()});
    // The third decimal makes rounding visible: orders show this price as 33.34.
    soap = addCatalogueItem(w.businessA, "Soap", "33.335", true);
    oil = addCatalogueItem(w.businessA, "Oil", "120", true);
    hidden = addCatalogueItem(w.businessA, "Hidden", "10", false);
    otherStore = addCatalogueItem(w.businessB, "Elsewhere", "5", true);
}

TestReply StoreFixture::anon(const QByteArray &method, const QString &pathAndQuery, const QJsonObject &body)
{
    TestHttp http;
    http.header("Content-Type", "application/json");
    http.header("Prefer", "return=representation");
    return http.request(method, "/rest/v1/" + pathAndQuery,
                        body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact));
}

TestReply StoreFixture::member(const QString &userId, const QByteArray &method, const QString &pathAndQuery,
                               const QJsonObject &body)
{
    TestHttp http(TestBackend::tokenFor(userId));
    http.header("Content-Type", "application/json");
    // Makes the reply carry the written rows, from which tests read new ids.
    http.header("Prefer", "return=representation");
    return http.request(method, "/rest/v1/" + pathAndQuery,
                        body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact));
}

TestReply StoreFixture::placeOrder(const QString &businessId, const QJsonArray &lines, const QJsonObject &customer)
{
    QJsonObject params{{"p_business_id", businessId}, {"p_customer_name", "Ravi"}, {"p_customer_phone", "9876543210"},
                       {"p_customer_address", "12 MG Road"}, {"p_customer_note", "State: Kerala"}, {"p_lines", lines}};
    // Applied after the defaults, so a test can replace any parameter, p_lines included.
    for (auto it = customer.begin(); it != customer.end(); ++it)
        params.insert(it.key(), it.value());
    return anon("POST", "rpc/place_catalogue_order", params);
}

// The item and quantity are inserted last, so they win over the same keys in `extra`. The quantity
// is any JSON value, which lets a test send text.
QJsonObject StoreFixture::orderLine(const QString &catalogueItemId, const QJsonValue &quantity, const QJsonObject &extra)
{
    QJsonObject line = extra;
    line.insert("catalogue_item_id", catalogueItemId);
    line.insert("quantity", quantity);
    return line;
}

// A refusal is recorded as a failure but does not stop the test; the id then comes back empty, for
// the caller to check.
QString StoreFixture::placeOrderOk(const QJsonArray &lines) const
{
    const TestReply reply = placeOrder(w.businessA, lines);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.json().object().value("order_id").toString();
}

QString StoreFixture::scalar(const QByteArray &sql) const
{
    auto db = TestBackend::admin();
    // The id is bound only when the SQL mentions $1, because PostgreSQL rejects a parameter count
    // that does not match the statement.
    return db->exec(sql, sql.contains("$1") ? QList<PgParam>{w.businessA.toUtf8()} : QList<PgParam>{}).text(0, 0);
}

QString StoreFixture::addCatalogueItem(const QString &businessId, const QString &name, const QString &price, bool published)
{
    auto db = TestBackend::admin();
    return db->exec("INSERT INTO catalogue_items (business_id, item_name, sku, unit_of_measure, sell_price, stock_value, "
                    "                             in_stock, is_published) "
                    "VALUES ($1, $2, 'SKU-' || $2, 'Kg', $3::numeric, 7, true, $4::boolean) RETURNING id",
                    {businessId.toUtf8(), name.toUtf8(), price.toUtf8(), QByteArray(published ? "true" : "false")})
        .text(0, 0);
}

// Sets no conversion columns, so the order starts out unconverted.
qint64 StoreFixture::addOnlineOrder(const QString &remoteOrderId, double grandTotal) const
{
    auto db = TestBackend::admin();
    return db->exec("INSERT INTO online_orders (business_id, remote_order_id, customer_name, grand_total) "
                    "VALUES ($1, $2, 'Ravi', $3::numeric) RETURNING id",
                    {w.businessA.toUtf8(), remoteOrderId.toUtf8(), QByteArray::number(grandTotal)})
        .text(0, 0).toLongLong();
}
