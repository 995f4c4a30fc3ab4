// OrderService against the local backend: the member scope as the application reaches it, and
// an order completed by the owner with the invoice made from it.
#include "AwaitTask.h"
#include "TestBackend.h"
#include "items/ItemsTestWorld.h"
#include "services/invoices/InvoiceService.h"
#include "services/orders/OrderService.h"

#include <gtest/gtest.h>

namespace {

// Three identities take turns on one world: owner, scoped member, owner again and member again.
// Each stage reads ids stored by the stages before it, so the order of the sign-ins matters.
TEST(OrderService, AScopedMemberReachesOnlyTheirOwnOpenOrdersAndTheOwnerConvertsThem)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const ItemsTestWorld::Person member = ItemsTestWorld::newPerson();
    ItemsTestWorld::join(world.owner, world.businessId, member, {"create_order"}, true);

    SalesOrderItem rice;
    rice.itemName = "Rice";
    rice.unitPrice = 60;
    rice.quantity = 2.5;
    rice.lineTotal = 150;
    SalesOrder ownersOrder;
    ownersOrder.customerName = "Owner's customer";
    // Stored before the member signs in, so the business already holds an order that the scoped
    // reads below must leave out.
    const qint64 ownersId = awaitTask(OrderService::createOrder({rice}, ownersOrder));

    world.signIn(member, world.businessId);
    ASSERT_TRUE(OrderService::_isScopedOrderMember());
    SalesOrder membersOrder;
    membersOrder.customerName = "Member's customer";
    // A name supplied by the caller must not survive: the stored order is checked below to carry
    // another one.
    membersOrder.createdByMemberName = "Somebody else";
    // The same line twice, 150 + 150, gives the total of 300 expected below, though the order
    // itself sets none.
    const qint64 membersId = awaitTask(OrderService::createOrder({rice, rice}, membersOrder));
    const QList<SalesOrder> mine = awaitTask(OrderService::searchOrders("", "open"));
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(mine[0].id, membersId);
    EXPECT_EQ(mine[0].createdByMemberId, member.id);
    EXPECT_NE(mine[0].createdByMemberName, "Somebody else");
    EXPECT_DOUBLE_EQ(mine[0].totalAmount, 300);
    EXPECT_FALSE(awaitTask(OrderService::getOrderBundle(ownersId)).has_value());
    EXPECT_TRUE(awaitTask(OrderService::searchOrders("", "completed")).isEmpty());
    // The call has to finish without throwing; that the order survived shows in the owner's count
    // of 2 open orders below.
    awaitTask(OrderService::deleteOrder(ownersId));     // not theirs: nothing happens

    world.signIn(world.owner, world.businessId);
    EXPECT_FALSE(OrderService::_isScopedOrderMember());
    // The blanks around the text and its lower case must not matter: it still finds "Member's
    // customer", and not "Owner's customer".
    EXPECT_EQ(awaitTask(OrderService::searchOrders(" member's ", "open")).size(), 1);
    EXPECT_EQ(awaitTask(OrderService::searchOrders("", "open")).size(), 2);
    const std::optional<OrderBundle> bundle = awaitTask(OrderService::getOrderBundle(membersId));
    ASSERT_TRUE(bundle.has_value());
    EXPECT_EQ(bundle->items.size(), 2);
    EXPECT_DOUBLE_EQ(bundle->items[0].quantity, 2.5);

    Invoice invoice;
    invoice.subtotal = invoice.grandTotal = 300;
    InvoiceLine line;
    line.itemNameSnapshot = "Rice";
    // One invoice line stands for both order lines: 2 × 2.5 = 5, at 60 each 300.
    line.quantity = 5;
    line.sellPriceSnapshot = 60;
    line.lineTotal = 300;
    const QJsonObject made = awaitTask(InvoiceService::createInvoice(invoice, {line}));
    // Completion needs the id from the invoice reply, so the invoice has to be made first.
    awaitTask(OrderService::completeOrder(made.value("invoice_id").toInteger(), "", membersId));
    const SalesOrder completed = *awaitTask(OrderService::getOrderById(membersId));
    EXPECT_TRUE(completed.isCompleted());
    EXPECT_EQ(completed.invoiceNumber, made.value("invoice_number").toString());
    // Completing as the owner must leave the order's creator unchanged.
    EXPECT_EQ(completed.createdByMemberId, member.id);
    EXPECT_EQ(awaitTask(OrderService::searchOrders("", "completed")).size(), 1);

    // The member no longer sees it.
    world.signIn(member, world.businessId);
    EXPECT_TRUE(awaitTask(OrderService::searchOrders("", "open")).isEmpty());
    EXPECT_FALSE(awaitTask(OrderService::getOrderBundle(membersId)).has_value());
}

} // namespace
