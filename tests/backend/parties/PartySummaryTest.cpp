// The account summaries of the party detail screens: sums over the party's own documents in the
// business, zeros for a party without any, and a refusal for a party the business does not have
// (which sends the application to its own sums).
#include "PartiesFixture.h"

#include <gtest/gtest.h>

namespace {

class PartiesSummary : public PartiesFixture<> {};

TEST_F(PartiesSummary, CustomerSumsTheirInvoicesOnly)
{
    const qint64 asha = owner->addOk("customers", {{"name", "Asha"}});
    const qint64 other = owner->addOk("customers", {{"name", "Other"}});
    const qint64 idle = owner->addOk("customers", {{"name", "Idle"}});
    PartyFixtures::invoice(w.businessA, asha, 1180.5, 1000, 180.5);
    PartyFixtures::invoice(w.businessA, asha, 200, 0, 200);
    PartyFixtures::invoice(w.businessA, other, 999, 999, 0);
    PartyFixtures::invoice(w.businessA, 0, 50, 50, 0); // walk-in: no customer

    const struct {
        qint64 id;
        double sales, received, due;
    } cases[] = {{asha, 1380.5, 1000, 380.5}, {idle, 0, 0, 0}};
    for (const auto &c : cases) {
        const TestReply reply = owner->rpc("get_customer_summary", {{"p_customer_id", c.id}});
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        const QJsonObject s = reply.json().object();
        EXPECT_DOUBLE_EQ(s.value("total_sales").toDouble(-1), c.sales);
        EXPECT_DOUBLE_EQ(s.value("total_received").toDouble(-1), c.received);
        EXPECT_DOUBLE_EQ(s.value("total_due").toDouble(-1), c.due);
    }
}

TEST_F(PartiesSummary, SupplierSumsTheirPurchaseBills)
{
    const qint64 mill = owner->addOk("suppliers", {{"name", "Mill"}});
    PartyFixtures::purchaseBill(w.businessA, mill, 5000, 3000, 2000);
    PartyFixtures::purchaseBill(w.businessA, mill, 250.25, 250.25, 0);

    const TestReply reply = owner->rpc("get_supplier_summary", {{"p_supplier_id", mill}});
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const QJsonObject s = reply.json().object();
    EXPECT_DOUBLE_EQ(s.value("total_purchase").toDouble(), 5250.25);
    EXPECT_DOUBLE_EQ(s.value("total_paid").toDouble(), 3250.25);
    EXPECT_DOUBLE_EQ(s.value("total_due").toDouble(), 2000);
}

TEST_F(PartiesSummary, APartyOfAnotherBusinessOrNoneIsRefused)
{
    const qint64 theirs = PartiesClient(w.ownerB, w.businessB).addOk("customers", {{"name", "B's customer"}});
    PartyFixtures::invoice(w.businessB, theirs, 700, 0, 700);

    // Asked within A, B's customer is not found; asked within B by A's owner, access is refused.
    const TestReply notOurs = owner->rpc("get_customer_summary", {{"p_customer_id", theirs}});
    EXPECT_EQ(errorMessage(notOurs), "Customer not found");
    const TestReply missing = owner->rpc("get_supplier_summary", {{"p_supplier_id", 987654321}});
    EXPECT_EQ(errorMessage(missing), "Supplier not found");
    const TestReply foreign = PartiesClient(w.ownerA, w.businessB).rpc("get_customer_summary", {{"p_customer_id", theirs}});
    EXPECT_EQ(errorMessage(foreign), "You do not have access to this business");
}

} // namespace
