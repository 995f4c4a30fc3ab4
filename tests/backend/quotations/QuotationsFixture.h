#pragma once

#include "../business/BusinessWorld.h"
#include "../invoices/InvoicesClient.h"
#include "TestBackend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

// "p_quotation" as the editor sends it, totalling `grandTotal` untaxed; `fields` overrides any key.
QJsonObject quotationHeader(double grandTotal, const QJsonObject &fields = {});
// One untaxed quotation line of `quantity` at `price`; `fields` overrides any key.
QJsonObject quotationLine(std::optional<qint64> itemId, double quantity, double price, const QJsonObject &fields = {});
// "p_order" and one "p_items" entry as the order editor sends them.
QJsonObject orderHeader(const QJsonObject &fields = {});
QJsonObject orderItem(std::optional<qint64> itemId, double quantity, double price);

// A fresh pair of businesses with two more members of A: `quoter` holds "create_quotation",
// `orderTaker` and `otherTaker` hold "create_order" (and "create_invoice", which does not let
// them convert orders).
class QuotationsFixture : public ::testing::Test {
protected:
    void SetUp() override;
    InvoicesClient as(const QString &userId) const { return InvoicesClient(userId, w.businessA); }
    // A REST request to a table with the user's token: PATCH or DELETE with a filter.
    static TestReply table(const QString &userId, const QByteArray &method, const QString &pathAndQuery,
                           const QJsonObject &body = {});
    // A number from the database, read with full rights, with businessA as $1.
    QString scalar(const QByteArray &sql) const;

    QJsonObject createQuotation(const QString &userId, const QJsonArray &lines, const QString &manual = {}) const;
    qint64 createOrder(const QString &userId, const QString &customerName = "Asha") const;

    template <typename Work>
    static void runTogether(int threads, Work work)
    {
        std::vector<std::unique_ptr<QThread>> running;
        for (int t = 0; t < threads; ++t)
            running.emplace_back(QThread::create([&work, t] { work(t); }));
        for (auto &thread : running)
            thread->start();
        for (auto &thread : running)
            thread->wait();
    }

    BusinessWorld w;
    QString quoter, orderTaker, otherTaker;
};
