#include "ItemsClient.h"

#include "TestBackend.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

ItemsClient::ItemsClient(QString userId, QString businessId)
    : m_user(std::move(userId)), m_business(std::move(businessId))
{
}

TestReply ItemsClient::rest(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body,
                            const QByteArray &prefer) const
{
    TestHttp http(TestBackend::tokenFor(m_user));
    http.header("Content-Type", "application/json").header("Prefer", prefer);
    return http.request(method, "/rest/v1/" + pathAndQuery, body);
}

TestReply ItemsClient::rpc(const QString &function, QJsonObject params) const
{
    params.insert("p_business_id", m_business.isNull() ? QJsonValue() : QJsonValue(m_business));
    return rest("POST", "rpc/" + function, QJsonDocument(params).toJson(QJsonDocument::Compact));
}

QJsonArray ItemsClient::rows(const QString &pathAndQuery) const
{
    const TestReply reply = rest("GET", pathAndQuery);
    EXPECT_EQ(reply.status, 200) << pathAndQuery.toStdString() << ": " << reply.body.toStdString();
    return reply.json().array();
}

TestReply ItemsClient::add(const QJsonObject &item) const
{
    return rpc("add_item_with_stock", {{"p_item", item}});
}

qint64 ItemsClient::addOk(const QJsonObject &item) const
{
    const TestReply reply = add(item);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.json().object().value("item_id").toInteger();
}

TestReply ItemsClient::adjust(qint64 itemId, double delta, std::optional<double> unitCost, const QString &reason,
                              const QString &note) const
{
    return rpc("adjust_item_stock_secure", {{"p_item_id", itemId},
                                            {"p_quantity_delta", delta},
                                            {"p_purchase_price", unitCost ? QJsonValue(*unitCost) : QJsonValue()},
                                            {"p_reason", reason},
                                            {"p_note", note}});
}

TestReply ItemsClient::update(qint64 itemId, const QJsonObject &item) const
{
    return rpc("update_item_secure", {{"p_item_id", itemId}, {"p_item", item}});
}

QJsonObject ItemsClient::item(qint64 itemId) const
{
    const QJsonArray found = rows(QStringLiteral("items_with_figures?select=*&business_id=eq.%1&id=eq.%2").arg(m_business).arg(itemId));
    return found.isEmpty() ? QJsonObject() : found.first().toObject();
}

QJsonArray ItemsClient::batches(qint64 itemId) const
{
    return rows(QStringLiteral("stock_batches_with_figures?select=id,item_id,purchase_bill_id,purchase_price,original_quantity,"
                               "remaining_quantity,created_at,bill_number"
                               "&business_id=eq.%1&item_id=eq.%2&order=id.asc")
                    .arg(m_business)
                    .arg(itemId));
}

QJsonObject itemPayload(const QString &name, const QJsonObject &fields)
{
    QJsonObject item{{"name", name},          {"sku", ""},           {"barcode_value", ""},
                     {"category", ""},        {"hsn_code", ""},      {"purchase_price", 0.0},
                     {"sell_price", 0.0},     {"stock", 0.0},        {"tax_rate_id", QJsonValue()},
                     {"unit_of_measure", "Piece"}, {"image_url", QJsonValue()}, {"low_stock_alert", 0.0},
                     {"notes", ""},           {"pricing_mode", "inclusive"}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        item.insert(it.key(), it.value());
    return item;
}

QString errorMessage(const TestReply &reply)
{
    return reply.json().object().value("message").toString();
}
