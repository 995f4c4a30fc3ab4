#pragma once

#include "../business/BusinessWorld.h"
#include "../invoices/InvoicesClient.h"
#include "TestBackend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

// How a purchase line's tax is split, as the editor decides it from the two states.
enum class Split { SameState, OtherState };

// One "p_lines" entry as the editor computes it: `quantity` at `price`, the tax at `rate`
// percent (0: untaxed) inclusive or exclusive of the price, claimed as credit or blocked.
// `fields` overrides any key afterwards.
QJsonObject purchaseLine(std::optional<qint64> itemId, double quantity, double price, double rate = 0,
                         bool exclusive = true, bool claim = true, Split split = Split::OtherState,
                         const QJsonObject &fields = {});

// "p_bill" with the totals of `lines`; `fields` overrides any key.
QJsonObject purchaseBill(const QJsonArray &lines, const QJsonObject &fields = {});

// The purchase and expense functions, called as the application calls them.
class PurchasesClient : public InvoicesClient {
public:
    using InvoicesClient::InvoicesClient;

    TestReply createBill(const QJsonObject &bill, const QJsonArray &lines) const;
    // create_purchase_bill that must succeed; its answer.
    QJsonObject createBillOk(const QJsonArray &lines, const QJsonObject &fields = {}) const;
    TestReply updateBill(qint64 billId, const QJsonObject &bill, const QJsonArray &lines) const;
    TestReply deleteBill(qint64 billId) const;
    TestReply payBill(qint64 billId, const QJsonValue &amount, const QString &mode = "cash",
                      const QString &note = {}) const;

    TestReply createExpense(const QString &category, const QJsonValue &amount, const QString &account,
                            const QString &type = "non_gst_expense", const QString &amountType = "tax_exclusive",
                            const QJsonValue &rate = 0.0, bool claim = false, const QString &note = {}) const;
    TestReply deleteExpense(qint64 expenseId) const;
};

// Stock, money, tax and the purchase rows of a business, read with full rights: compared before
// and after to prove that something changed nothing, or was undone exactly.
struct PurchaseBooks {
    QMap<QString, QString> balances;   // account type -> balance (exact text)
    QMap<qint64, QString> batches;     // batch id -> "remaining/original@cost"
    QMap<qint64, QString> stock;       // item id -> items.stock
    QMap<qint64, QString> taken;       // batch id -> what invoices hold of it
    qint64 bills = 0, lines = 0, payments = 0, expenses = 0, entries = 0;

    static PurchaseBooks read(const QString &businessId);
    bool operator==(const PurchaseBooks &other) const = default;
};
std::ostream &operator<<(std::ostream &out, const PurchaseBooks &books);

// A fresh pair of businesses with one more member of A who holds only "create_invoice", and
// the client of A's owner.
class PurchasesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        w = BusinessWorld::make();
        QString email;
        biller = BusinessWorld::newUser(&email);
        BusinessWorld::join(w.ownerA, w.businessA, biller, email, {"create_invoice"});
        owner.emplace(w.ownerA, w.businessA);
    }
    PurchasesClient as(const QString &userId) const { return PurchasesClient(userId, w.businessA); }
    QString balance(const QString &account) const
    {
        return PurchaseBooks::read(w.businessA).balances.value(account);
    }

    BusinessWorld w;
    QString biller;
    std::optional<PurchasesClient> owner;
};
