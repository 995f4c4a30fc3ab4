/*
 * Turns a SiteOrder into the JSON parameters of the place_catalogue_order call, posts them and
 * hands back the order id from the reply; a status other than 200 is recorded as a test failure
 * without stopping the test.
 */
#include "SiteOrders.h"

#include "TestHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

QString placeSiteOrder(const SiteOrder &order)
{
    QJsonArray lines;
    for (const auto &[catalogueItemId, quantity] : order.lines) {
        // The extras go in first, so the id and quantity inserted after them win over equal keys.
        QJsonObject line = order.lineExtras;
        line.insert("catalogue_item_id", catalogueItemId);
        line.insert("quantity", quantity);
        lines.append(line);
    }
    const QJsonObject params{{"p_business_id", order.storeId}, {"p_customer_name", order.customer},
                             {"p_customer_phone", order.phone}, {"p_customer_address", order.address},
                             {"p_customer_note", order.note}, {"p_lines", lines}};
    TestHttp http;
    http.header("Content-Type", "application/json");
    const TestReply reply = http.request("POST", "/rest/v1/rpc/place_catalogue_order",
                                         QJsonDocument(params).toJson(QJsonDocument::Compact));
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.json().object().value("order_id").toString();
}
