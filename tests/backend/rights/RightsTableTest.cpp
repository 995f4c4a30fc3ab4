// The rights table of backend/sql/RIGHTS.md, cell by cell: each read and each function asked by
// every kind of member. A cell fails when something leaks (rows, or figures, to someone who may
// not have them) and when something allowed is refused.
#include "../realtime/RealtimeTestClient.h"
#include "RightsWorld.h"
#include "TestBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Actor = RightsWorld::Actor;

// Outcomes, as the cells name them.
const QString refused = "refused"; // an error answer
const QString none = "none";       // answered, no rows
const QString rows = "rows";       // answered with rows (reads without figures) or done (functions)
const QString figures = "figures"; // rows or an answer carrying every figure asked about
const QString masked = "masked";   // rows or an answer with none of them (absent or null)

// The figures of one answer: "figures" when every object holds each of them, "masked" when none
// holds any, "mixed" otherwise (a cell that never matches).
QString figureOutcome(const QList<QJsonObject> &objects, const QStringList &keys)
{
    int shown = 0, hidden = 0;
    for (const QJsonObject &object : objects)
        for (const QString &key : keys)
            (object.value(key).isNull() || object.value(key).isUndefined() ? hidden : shown)++;
    if (hidden == 0)
        return figures;
    return shown == 0 ? masked : QStringLiteral("mixed");
}

QString readOutcome(const TestReply &reply, const QStringList &figureKeys)
{
    if (reply.status != 200)
        return refused;
    const QJsonArray array = reply.json().array();
    if (array.isEmpty())
        return none;
    if (figureKeys.isEmpty())
        return rows;
    QList<QJsonObject> objects;
    for (const QJsonValue &row : array)
        objects << row.toObject();
    return figureOutcome(objects, figureKeys);
}

QStringList cells(const QString &text)
{
    return text.split(' ', Qt::SkipEmptyParts);
}

class RightsTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        world = RightsWorld::make();
    }
    qint64 count(const QByteArray &sql) const { return BusinessWorld::count(sql, {world.w.businessA.toUtf8()}); }
    RightsWorld world;
};

// Cells in the order of RightsWorld::Actor: owner, full_control, add_item, create_quotation,
// create_invoice, receive_payment with all unpaid invoices, receive_payment with assigned ones,
// create_order, hidden full_control, hidden create_invoice (with add_item and create_quotation),
// another business's owner.
TEST_F(RightsTable, TableReadsOverRest)
{
    struct Read {
        QString path; // the business filter is added
        QStringList figures;
        QString expected;
    };
    // Figure columns over the tables themselves, "select=*" included: refused to everyone.
    const QString allRefused = QStringList(RightsWorld::ActorCount, refused).join(' ');
    const QList<Read> reads{
        // The catalogue: every member, figures only for those who see them.
        {"items?select=id,name,stock", {}, "rows rows rows rows rows rows rows rows rows rows none"},
        {"items?select=*", {}, allRefused},
        {"items?select=id,purchase_price", {}, allRefused},
        // Nor may a filter or an order ask about them.
        {"items?select=id&purchase_price=gt.30", {}, allRefused},
        {"invoices?select=id&order=total_profit.desc", {}, allRefused},
        {"items_with_figures?select=id,purchase_price", {"purchase_price"},
         "figures figures figures figures figures figures figures figures masked masked none"},
        // A filter on the view finds nothing through a figure it does not show.
        {"items_with_figures?select=id&purchase_price=gt.30", {},
         "rows rows rows rows rows rows rows rows none none none"},
        {"stock_batches?select=*", {}, allRefused},
        {"stock_batches?select=id,items(purchase_price)", {}, allRefused},
        {"stock_batches_with_figures?select=purchase_price", {"purchase_price"},
         "figures figures figures figures figures figures figures figures masked masked none"},
        // A batch names its bill for those who may read the bill.
        {"stock_batches_with_figures?select=bill_number&purchase_bill_id=not.is.null", {"bill_number"},
         "figures figures masked masked figures masked masked masked masked masked none"},
        {"stock_adjustments?select=*", {}, allRefused},
        {"stock_adjustments_with_figures?select=unit_cost,total_cost", {"unit_cost", "total_cost"},
         "figures figures figures figures figures figures figures figures masked masked none"},
        // Sales invoices: the billing section and those who receive every unpaid invoice.
        {"invoices?select=id,grand_total,due_amount", {}, "rows rows none none rows rows none none rows rows none"},
        {"invoices?select=*", {}, allRefused},
        {"invoices?select=id,invoice_lines(*)", {}, allRefused},
        {"invoices_with_figures?select=id,total_cost,total_profit", {"total_cost", "total_profit"},
         "figures figures none none figures figures none none masked masked none"},
        {"invoice_lines?select=*", {}, allRefused},
        {"invoice_lines_with_figures?select=id,cost_total,profit_amount", {"cost_total", "profit_amount"},
         "figures figures none none figures figures none none masked masked none"},
        {"invoice_line_batches_with_figures?select=id,unit_cost", {"unit_cost"},
         "figures figures none none figures figures none none masked masked none"},
        // Purchase bills: the billing section, never where figures are hidden.
        {"purchase_bills?select=*", {}, "rows rows none none rows none none none none none none"},
        {"purchase_bill_lines?select=*", {}, "rows rows none none rows none none none none none none"},
        {"purchase_bill_payments?select=*", {}, "rows rows none none rows none none none none none none"},
        {"suppliers?select=id,purchase_bills!inner(id)", {}, "rows rows none none rows none none none none none none"},
        // Quotations: the quotations section.
        {"quotations?select=*", {}, "rows rows none rows none none none none rows rows none"},
        {"quotation_lines?select=*", {}, "rows rows none rows none none none none rows rows none"},
        // The ledger, expenses and the credit book: the owner and full control, flag or not.
        {"account_balances?select=account_type,balance", {}, "rows rows none none none none none none rows none none"},
        {"account_ledger_entries?select=*", {}, "rows rows none none none none none none rows none none"},
        {"expenses?select=*", {}, "rows rows none none none none none none rows none none"},
        {"udhar_entries?select=*", {}, "rows rows none none none none none none rows none none"},
    };
    for (const Read &read : reads) {
        const QStringList expected = cells(read.expected);
        ASSERT_EQ(expected.size(), RightsWorld::ActorCount) << read.path.toStdString();
        const QString path = read.path + "&business_id=eq." + world.w.businessA;
        for (int actor = 0; actor < RightsWorld::ActorCount; ++actor) {
            const TestReply reply = world.as(Actor(actor)).get(path);
            EXPECT_EQ(readOutcome(reply, read.figures), expected[actor])
                << read.path.toStdString() << " as " << RightsWorld::actorNames[actor].toStdString() << ": "
                << reply.body.left(300).toStdString();
        }
    }
}

TEST_F(RightsTable, FunctionsAnswerAndRefuseByTheTable)
{
    using Answer = std::function<QList<QJsonObject>(const QJsonValue &)>;
    const Answer whole = [](const QJsonValue &value) { return QList<QJsonObject>{value.toObject()}; };
    const Answer eachOf = [](const QJsonValue &value) {
        QList<QJsonObject> objects;
        for (const QJsonValue &row : value.toArray())
            objects << row.toObject();
        return objects;
    };
    const Answer pageItems = [eachOf](const QJsonValue &value) { return eachOf(value.toObject().value("items")); };
    // The collectable invoice: its cost and profit, and each line's under the invoice's names.
    const Answer bundle = [eachOf](const QJsonValue &value) {
        QList<QJsonObject> objects{value.toObject().value("invoice").toObject()};
        for (const QJsonObject &line : eachOf(value.toObject().value("lines")))
            objects << QJsonObject{{"total_cost", line.value("cost_total")},
                                   {"total_profit", line.value("profit_amount")}};
        return objects;
    };
    struct Call {
        QString function;
        QJsonObject params;
        QStringList figures; // none: only whether the call is answered
        Answer objects;
        QString expected;
    };
    const QList<Call> calls{
        {"search_items_paginated", {{"p_query", ""}}, {"purchase_price"}, pageItems,
         "figures figures figures figures figures figures figures figures masked masked refused"},
        {"get_low_stock_items_by_business", {{"p_fallback", 10.0}}, {"purchase_price"}, eachOf,
         "figures figures figures figures figures figures figures figures masked masked refused"},
        {"get_stock_report_summary", {}, {"total_stock_value"}, whole,
         "figures figures figures figures figures figures figures figures masked masked refused"},
        {"create_invoice",
         {{"p_invoice", invoiceHeader(10)}, {"p_lines", QJsonArray{invoiceLine(std::nullopt, 1, 10)}}},
         {"total_cost", "total_profit"}, whole,
         "figures figures refused refused figures refused refused refused masked masked refused"},
        {"get_collectable_invoice_bundle", {{"p_invoice_id", world.invoiceId}}, {"total_cost", "total_profit"}, bundle,
         "figures figures refused refused figures figures refused refused masked masked refused"},
        {"get_supplier_summary", {{"p_supplier_id", world.supplierId}}, {}, whole,
         "rows rows refused refused rows refused refused refused refused refused refused"},
        {"create_purchase_bill",
         {{"p_bill", purchaseBill({purchaseLine(std::nullopt, 1, 5)})},
          {"p_lines", QJsonArray{purchaseLine(std::nullopt, 1, 5)}}},
         {}, whole, "rows rows refused refused rows refused refused refused refused refused refused"},
        {"pay_purchase_bill", {{"p_bill_id", world.billId}, {"p_amount", 1.0}, {"p_payment_mode", "cash"}}, {}, whole,
         "rows rows refused refused rows refused refused refused refused refused refused"},
        {"get_next_quotation_number_for_business", {}, {}, whole,
         "rows rows refused rows refused refused refused refused rows rows refused"},
        {"create_account_manual_entry",
         {{"p_account_type", "cash"}, {"p_direction", "in"}, {"p_amount", 1.0}, {"p_note", "Tip"}}, {}, whole,
         "rows rows refused refused refused refused refused refused rows refused refused"},
    };
    const qint64 billsBefore = count("SELECT count(*) FROM purchase_bills WHERE business_id = $1");
    const qint64 paymentsBefore = count("SELECT count(*) FROM purchase_bill_payments WHERE business_id = $1");
    for (const Call &call : calls) {
        const QStringList expected = cells(call.expected);
        ASSERT_EQ(expected.size(), RightsWorld::ActorCount) << call.function.toStdString();
        for (int actor = 0; actor < RightsWorld::ActorCount; ++actor) {
            const TestReply reply = world.as(Actor(actor)).rpc(call.function, call.params);
            QString outcome = reply.status == 200 ? rows : refused;
            if (reply.status == 200 && !call.figures.isEmpty()) {
                const QJsonDocument answer = reply.json();
                const QList<QJsonObject> objects =
                    call.objects(answer.isArray() ? QJsonValue(answer.array()) : QJsonValue(answer.object()));
                outcome = objects.isEmpty() ? none : figureOutcome(objects, call.figures);
            }
            EXPECT_EQ(outcome, expected[actor]) << call.function.toStdString() << " as "
                                                << RightsWorld::actorNames[actor].toStdString() << ": "
                                                << reply.body.left(300).toStdString();
        }
    }
    // A refused write leaves nothing behind: one new bill and one payment per allowed caller.
    EXPECT_EQ(count("SELECT count(*) FROM purchase_bills WHERE business_id = $1"), billsBefore + 3);
    EXPECT_EQ(count("SELECT count(*) FROM purchase_bill_payments WHERE business_id = $1"), paymentsBefore + 3);
}

// Realtime delivers the same rights: no figure columns to anyone, and no row of a table whose
// policies hide it (a purchase bill for a member whose figures are hidden).
TEST_F(RightsTable, RealtimeCarriesNeitherFiguresNorRefusedRows)
{
    const QString filter = "business_id=eq." + world.w.businessA;
    RealtimeTestClient client;
    ASSERT_TRUE(client.open());
    const auto joined = [&](const QString &name, const QString &table, Actor actor) {
        return client.joinChanges(name, table, filter, TestBackend::tokenFor(world.users[actor])).value("status");
    };
    ASSERT_EQ(joined("owner-items", "items", Actor::Owner), "ok");
    ASSERT_EQ(joined("owner-bills", "purchase_bills", Actor::Owner), "ok");
    ASSERT_EQ(joined("owner-invoices", "invoices", Actor::Owner), "ok");
    ASSERT_EQ(joined("hidden-items", "items", Actor::HiddenBills), "ok");
    ASSERT_EQ(joined("hidden-bills", "purchase_bills", Actor::HiddenBills), "ok");
    ASSERT_EQ(joined("hidden-invoices", "invoices", Actor::HiddenBills), "ok");

    // A bill brings stock in (the item changes), then an invoice sells it.
    const PurchasesClient owner = world.as(Actor::Owner);
    owner.createBillOk({purchaseLine(world.itemId, 1, 30)});
    owner.createOk(invoiceHeader(100), {invoiceLine(world.itemId, 1, 100)});

    const auto record = [&](const QString &channel) -> QJsonObject {
        const auto message = client.waitFor(RealtimeTestClient::event("realtime:" + channel, "postgres_changes"));
        return message ? message->value("payload").toObject().value("data").toObject().value("record").toObject()
                       : QJsonObject();
    };
    const QJsonObject ownerBill = record("owner-bills");
    EXPECT_FALSE(ownerBill.isEmpty()) << "the owner hears of the bill";
    for (const QString &channel : {QString("owner-items"), QString("hidden-items")}) {
        const QJsonObject item = record(channel);
        ASSERT_FALSE(item.isEmpty()) << channel.toStdString();
        EXPECT_TRUE(item.contains("stock")) << channel.toStdString();
        EXPECT_FALSE(item.contains("purchase_price")) << channel.toStdString();
    }
    for (const QString &channel : {QString("owner-invoices"), QString("hidden-invoices")}) {
        const QJsonObject invoice = record(channel);
        ASSERT_FALSE(invoice.isEmpty()) << channel.toStdString();
        EXPECT_TRUE(invoice.contains("grand_total")) << channel.toStdString();
        EXPECT_FALSE(invoice.contains("total_cost") || invoice.contains("total_profit")) << channel.toStdString();
    }
    // Changes arrive in commit order: the invoice came after the bill, so the bill is not coming.
    ASSERT_TRUE(client.waitReply(client.push("phoenix", "heartbeat", {})));
    EXPECT_TRUE(client.received(RealtimeTestClient::event("realtime:hidden-bills", "postgres_changes")).isEmpty());
}

} // namespace
