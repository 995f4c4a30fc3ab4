#pragma once

#include "../business/BusinessWorld.h"
#include "../invoices/InvoicesClient.h"
#include "TestBackend.h"
#include "TestHttp.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <gtest/gtest.h>

// Two businesses with storefronts (BusinessWorld): A's store is on, with the slug `slugA`, two
// published items (`soap` at 33.335, `oil` at 120) and one unpublished (`hidden`); B's store is
// off, with one published item (`otherStore`). The storefront rows are written with full rights:
// what is under test is who reaches them.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // The public site: the REST interface with the publishable key alone.
    static TestReply anon(const QByteArray &method, const QString &pathAndQuery, const QJsonObject &body = {});
    // A signed-in member's REST request to a table, answering the rows it wrote.
    static TestReply member(const QString &userId, const QByteArray &method, const QString &pathAndQuery,
                            const QJsonObject &body = {});
    // place_catalogue_order as the public site calls it.
    static TestReply placeOrder(const QString &businessId, const QJsonArray &lines, const QJsonObject &customer = {});
    // One "p_lines" entry.
    static QJsonObject orderLine(const QString &catalogueItemId, const QJsonValue &quantity, const QJsonObject &extra = {});
    // An order of A placed by the public site that must succeed; its storefront id.
    QString placeOrderOk(const QJsonArray &lines) const;

    // A value from the database, read with full rights, with businessA as $1 where the statement has one.
    QString scalar(const QByteArray &sql) const;
    // A storefront item of `businessId`; answers its id.
    static QString addCatalogueItem(const QString &businessId, const QString &name, const QString &price, bool published);
    // A pulled order of A in its own store tables, with no lines; answers its id.
    qint64 addOnlineOrder(const QString &remoteOrderId, double grandTotal) const;

    BusinessWorld w;
    QString slugA;
    QString soap, oil, hidden, otherStore;
};
