/*
 * Builds the JSON that quotation and order tests send, and sets up the users who send it. SetUp
 * has to run first, because it fills `w` and the members' ids that the request helpers use.
 * createQuotation and createOrder combine the builders into an RPC made as one user in business A;
 * a status other than 200 is recorded as a failure, but the test goes on. `table` sends to the
 * REST path directly, and `scalar` reads through the admin connection.
 */
#include "QuotationsFixture.h"

#include <QJsonDocument>

QJsonObject quotationHeader(double grandTotal, const QJsonObject &fields)
{
    QJsonObject header{{"quotation_number", ""},       {"status", "draft"},        {"customer_id", QJsonValue()},
                       {"customer_name", "Asha Traders"}, {"customer_phone", "+919800000001"},
                       {"customer_address", "Pune"},   {"customer_state", "Maharashtra"},
                       {"customer_tax_id", ""},        {"quotation_date", "2026-12-14T10:00:00Z"},
                       {"validity_date", "2026-12-29"}, {"subtotal", grandTotal}, {"tax_amount", 0.0},
                       {"grand_total", grandTotal},    {"notes", ""},              {"terms_and_conditions", ""},
                       {"converted_invoice_id", QJsonValue()}, {"created_by_name", ""},
                       {"created_by_user_id", QJsonValue()}};
    // Overrides go in after the defaults because insert replaces the value of a key already
    // present; a key not listed above is added.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        header.insert(it.key(), it.value());
    return header;
}

QJsonObject quotationLine(std::optional<qint64> itemId, double quantity, double price, const QJsonObject &fields)
{
    QJsonObject line = invoiceLine(itemId, quantity, price);
    line.insert("quotation_id", QJsonValue());
    for (auto it = fields.begin(); it != fields.end(); ++it)
        line.insert(it.key(), it.value());
    return line;
}

QJsonObject orderHeader(const QJsonObject &fields)
{
    QJsonObject header{{"customer_id", QJsonValue()}, {"customer_name", "Asha"}, {"customer_phone", ""},
                       {"customer_address", ""}, {"customer_state", ""}, {"customer_tax_id", ""},
                       {"status", "open"}, {"note", ""}, {"invoice_id", QJsonValue()},
                       {"invoice_number", ""}, {"created_by_member_id", QJsonValue()},
                       {"created_by_member_name", ""}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        header.insert(it.key(), it.value());
    return header;
}

QJsonObject orderItem(std::optional<qint64> itemId, double quantity, double price)
{
    // Without an item id, `item_id` goes out as JSON null. The total follows from the arguments: 2
    // at 120 gives 240.
    return {{"order_id", QJsonValue()}, {"item_id", itemId ? QJsonValue(*itemId) : QJsonValue()},
            {"item_name", "Rice 5 kg"}, {"sku", "R5"}, {"unit_of_measure", "Bag"}, {"unit_price", price},
            {"quantity", quantity}, {"line_total", price * quantity}};
}

void QuotationsFixture::SetUp()
{
    ZENTU_REQUIRE_BACKEND();
    w = BusinessWorld::make();
    QString email;
    // `email` is shared by the three users, so each join must come before the next newUser call,
    // which is handed the same string.
    quoter = BusinessWorld::newUser(&email);
    BusinessWorld::join(w.ownerA, w.businessA, quoter, email, {"create_quotation"});
    orderTaker = BusinessWorld::newUser(&email);
    // Of the three members, just this one also holds "create_invoice".
    BusinessWorld::join(w.ownerA, w.businessA, orderTaker, email, {"create_order", "create_invoice"});
    otherTaker = BusinessWorld::newUser(&email);
    BusinessWorld::join(w.ownerA, w.businessA, otherTaker, email, {"create_order"});
}

TestReply QuotationsFixture::table(const QString &userId, const QByteArray &method, const QString &pathAndQuery,
                                   const QJsonObject &body)
{
    TestHttp http(TestBackend::tokenFor(userId));
    http.header("Content-Type", "application/json");
    // Asks for the affected rows in the reply, so a test can tell which rows a PATCH or DELETE
    // touched.
    http.header("Prefer", "return=representation");
    return http.request(method, "/rest/v1/" + pathAndQuery,
                        body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QString QuotationsFixture::scalar(const QByteArray &sql) const
{
    auto db = TestBackend::admin();
    return db->exec(sql, {w.businessA.toUtf8()}).text(0, 0);
}

QJsonObject QuotationsFixture::createQuotation(const QString &userId, const QJsonArray &lines, const QString &manual) const
{
    // The header total is summed from the lines, so the two agree: totals of 240 and 60 give 300.
    // A line without a numeric `line_total` adds 0.
    double total = 0;
    for (const QJsonValue &line : lines)
        total += line.toObject().value("line_total").toDouble();
    QJsonObject params{{"p_quotation", quotationHeader(total)}, {"p_lines", lines}};
    // Tests for null, not empty: the default argument leaves the parameter out, while a manual
    // number of "" is still sent.
    if (!manual.isNull())
        params.insert("p_manual_number", manual);
    const TestReply reply = as(userId).rpc("create_quotation", params);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.json().object();
}

qint64 QuotationsFixture::createOrder(const QString &userId, const QString &customerName) const
{
    const QJsonArray items{orderItem(std::nullopt, 2, 120), orderItem(std::nullopt, 1, 60)};
    const TestReply reply = as(userId).rpc(
        "create_order", {{"p_order", orderHeader({{"customer_name", customerName}})}, {"p_items", items}});
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    // A reply without a numeric `order_id` gives 0, so a failed call returns 0 after the
    // expectation above has reported it.
    return reply.json().object().value("order_id").toInteger();
}
