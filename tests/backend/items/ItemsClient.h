#pragma once

#include "TestHttp.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// The item functions and tables as the application reaches them: the REST interface with the
// user's own token, the active business as "p_business_id".
class ItemsClient {
public:
    ItemsClient(QString userId, QString businessId);

    // POST /rest/v1/rpc/<function> with the given parameters and "p_business_id" (null without
    // a business).
    TestReply rpc(const QString &function, QJsonObject params) const;
    // GET /rest/v1/<pathAndQuery>; the rows, or an empty list when the read failed.
    QJsonArray rows(const QString &pathAndQuery) const;
    // Rows written come back ("return=representation") unless `prefer` says otherwise; the figure
    // columns of items are not readable, so a representation of an item write is refused.
    TestReply rest(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body = {},
                   const QByteArray &prefer = "return=representation") const;

    // add_item_with_stock; the reply (its "item_id" when it succeeded).
    TestReply add(const QJsonObject &item) const;
    // add_item_with_stock that must succeed; the new item's id.
    qint64 addOk(const QJsonObject &item) const;
    TestReply adjust(qint64 itemId, double delta, std::optional<double> unitCost = std::nullopt,
                     const QString &reason = "manual_adjustment", const QString &note = {}) const;
    TestReply update(qint64 itemId, const QJsonObject &item) const;

    // The item's row, as the detail screen reads it (empty object when not visible).
    QJsonObject item(qint64 itemId) const;
    // Every batch of the item, oldest first, with the embedded purchase bill number.
    QJsonArray batches(qint64 itemId) const;

    const QString &businessId() const { return m_business; }

private:
    QString m_user;
    QString m_business;
};

// The fourteen keys the application sends as "p_item"; `fields` overrides any of them.
QJsonObject itemPayload(const QString &name, const QJsonObject &fields = {});

// The "message" of a REST error answer.
QString errorMessage(const TestReply &reply);
