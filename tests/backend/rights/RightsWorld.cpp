/*
 * Builds the world that the rights tests question. make() takes the owners and some members from
 * BusinessWorld, adds the others through member(), then writes the documents as the owner and
 * keeps the ids that tests ask for. The people come first because as() reads them from users, and
 * the item comes before the invoice, bill and quotation whose lines name its id.
 */
#include "RightsWorld.h"

#include "TestBackend.h"

#include <gtest/gtest.h>

// Indexed by Actor in failure messages, so the order must follow the enum: entry 6, Collector, is
// "receive_payment+assigned".
const QStringList RightsWorld::actorNames{"owner", "full_control", "add_item", "create_quotation", "create_invoice",
                                          "receive_payment+all", "receive_payment+assigned", "create_order",
                                          "hidden full_control", "hidden create_invoice", "other business"};

namespace {

QString member(const RightsWorld &world, const QStringList &permissions, bool hidden)
{
    QString email;
    const QString user = BusinessWorld::newUser(&email);
    BusinessWorld::join(world.w.ownerA, world.w.businessA, user, email, permissions);
    // The flag is written straight into the membership row over the admin connection, so join()
    // has to come first or the UPDATE matches nothing.
    if (hidden)
        TestBackend::admin()->exec("UPDATE public.business_memberships SET hide_sensitive_data = true"
                                   " WHERE business_id = $1 AND user_id = $2",
                                   {world.w.businessA.toUtf8(), user.toUtf8()});
    return user;
}

void ok(const TestReply &reply)
{
    // EXPECT rather than ASSERT: a failed step is recorded with the answer's body and make()
    // carries on.
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
}

} // namespace

RightsWorld RightsWorld::make()
{
    RightsWorld world;
    world.w = BusinessWorld::make();
    world.users[Owner] = world.w.ownerA;
    world.users[Full] = world.w.fullControl;
    world.users[Items] = world.w.itemAdder;
    world.users[Quotes] = member(world, {"create_quotation"}, false);
    world.users[Bills] = member(world, {"create_invoice"}, false);
    world.users[Cashier] = world.w.cashier;
    world.users[Collector] = member(world, {"receive_payment", "view_assigned_collections"}, false);
    world.users[Orders] = member(world, {"create_order"}, false);
    world.users[HiddenFull] = member(world, {"full_control"}, true);
    // Bills reads purchase bills through create_invoice; this member holds it too and still gets
    // none, because of the flag.
    world.users[HiddenBills] = member(world, {"create_invoice", "add_item", "create_quotation"}, true);
    world.users[Other] = world.w.ownerB;

    const PurchasesClient owner = world.as(Owner);
    // Two units at 40 each, one sold for 100: a cost of 40 and a profit of 60.
    world.itemId = owner.addItem("Brass Lamp", 2, 40, 100);
    const QJsonObject sold = owner.createOk(invoiceHeader(100, {{"payment_mode", "credit"}}),
                                            {invoiceLine(world.itemId, 1, 100)});
    world.invoiceId = sold.value("invoice_id").toInteger();

    world.supplierId = TestBackend::admin()
                           ->exec("INSERT INTO public.suppliers (business_id, name) VALUES ($1, 'Kumar Traders')"
                                  " RETURNING id::text",
                                  {world.w.businessA.toUtf8()})
                           .text(0, 0)
                           .toLongLong();
    const QJsonArray lines{purchaseLine(world.itemId, 3, 35)};
    world.billId = owner.createBillOk(lines, {{"payment_mode", "credit"}, {"supplier_id", world.supplierId}})
                       .value("bill_id")
                       .toInteger();
    // The bill's line comes to 3 x 35 = 105. Paying 10 gives purchase_bill_payments a row to read
    // and leaves room for the 1.0 that each of three allowed callers pays in the functions test.
    ok(owner.payBill(world.billId, 10.0));

    const TestReply quoted = owner.rpc(
        "create_quotation",
        {{"p_quotation", QJsonObject{{"customer_name", "Asha"}, {"subtotal", 100.0}, {"tax_amount", 0.0},
                                     {"grand_total", 100.0}, {"status", "draft"}}},
         {"p_lines", QJsonArray{invoiceLine(world.itemId, 1, 100)}}});
    ok(quoted);
    world.quotationId = quoted.json().object().value("quotation_id").toInteger();

    ok(owner.rpc("create_account_manual_entry",
                 {{"p_account_type", "cash"}, {"p_direction", "in"}, {"p_amount", 500.0}, {"p_note", "Float"}}));
    // Without an expense and a loan, those reads would come out as "none" for the owner too.
    ok(owner.createExpense("Rent", 50.0, "cash"));
    ok(owner.rpc("give_udhar", {{"p_person_name", "Ravi"}, {"p_amount", 20.0}, {"p_source_account", "cash"},
                                {"p_note", "Loan"}}));
    return world;
}
