// The collection operations of InvoiceService against the local backend: a member collects what
// is assigned, the owner takes over exactly what was reviewed, and typed search text is matched
// and never read as filter syntax.
#include "BackendError.h"
#include "TaskFailure.h"
#include "TestBackend.h"
#include "items/ItemsTestWorld.h"
#include "services/invoices/InvoiceService.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace {

// A credit invoice of one untaxed line for `customer`, nothing paid; its id.
qint64 unpaidInvoice(double total, const QString &customer, const QString &phone = {})
{
    Invoice header;
    header.customerName = customer;
    header.customerPhone = phone;
    header.paymentMode = "credit";
    // With one untaxed line of quantity 1, the subtotal, grand total, line price and line total
    // are the same figure; a call with 1000 puts 1000 in all four.
    header.subtotal = total;
    header.grandTotal = total;
    InvoiceLine line;
    line.itemNameSnapshot = "Service";
    line.quantity = 1;
    line.sellPriceSnapshot = total;
    line.lineTotal = total;
    const QList<InvoiceLine> lines{line};
    // The id is read from the JSON answer, where a missing or non-numeric field would come out as
    // 0.
    return awaitTask(InvoiceService::createInvoice(header, lines, 0.0)).value("invoice_id").toInteger();
}

QStringList customersOf(const QList<Invoice> &invoices)
{
    QStringList names;
    for (const Invoice &invoice : invoices)
        names << invoice.customerName;
    // Sorting makes the comparison independent of the order a search returns. Repeated names stay
    // in, so an invoice returned twice would still show up as a mismatch.
    names.sort();
    return names;
}

} // namespace

TEST(CollectionService, TypedSearchTextIsMatchedLiterallyInTheOrFilter)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    // Several names differ only where filter syntax would blur them: "50% Off Mart" and "500 Off
    // Mart" both match if % acts as a wildcard, and "Rao, Sons (Main)" holds the comma and
    // brackets that structure an or filter.
    for (const QString &name : {QStringLiteral("Rao, Sons (Main)"), QStringLiteral("Rao Sons"),
                                QStringLiteral("Say \"hi\" traders"), QStringLiteral("50% Off Mart"),
                                QStringLiteral("500 Off Mart"), QStringLiteral("back\\slash"),
                                QStringLiteral("a.b_c")})
        unpaidInvoice(100, name);
    // The name holds no digits, so the "11111" case below can only find this invoice through its
    // phone number.
    unpaidInvoice(100, "Phone Person", "98450-11111");

    struct Case {
        QString query;
        QStringList expected;
    };
    // The blank query expects all eight invoices. A lone "%" or "_" must find only the name that
    // contains that character, and "k\\s" is the three characters k, backslash, s. The row
    // starting with a bracket would close the filter and add a condition if it were read as
    // syntax; as plain text it matches nobody.
    const QList<Case> cases{
        {"   ", {"50% Off Mart", "500 Off Mart", "Phone Person", "Rao Sons", "Rao, Sons (Main)", "Say \"hi\" traders",
                 "a.b_c", "back\\slash"}},
        {"rao, sons (main)", {"Rao, Sons (Main)"}},
        {"o, S", {"Rao, Sons (Main)"}},
        {"\"hi\"", {"Say \"hi\" traders"}},
        {"50%", {"50% Off Mart"}},
        {"%", {"50% Off Mart"}},
        {"b_c", {"a.b_c"}},
        {"_", {"a.b_c"}},
        {"k\\s", {"back\\slash"}},
        {"),customer_name.ilike.*", {}},
        {"11111", {"Phone Person"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const QList<Invoice> found = awaitTask(InvoiceService::searchUnpaidInvoices(c.query));
        QStringList expected = c.expected;
        // Sorted in the same way as customersOf, so the table can list names in any order.
        expected.sort();
        EXPECT_EQ(customersOf(found), expected);
    }
}

TEST(CollectionService, AMembersCollectionIsTakenOverExactlyAsReviewed)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const ItemsTestWorld::Person agent = ItemsTestWorld::newPerson();
    ItemsTestWorld::join(world.owner, world.businessId, agent, {"receive_payment", "view_assigned_collections"}, true);
    const qint64 first = unpaidInvoice(1000, "Meena Stores");
    const qint64 second = unpaidInvoice(600, "Gopal Dairy");
    // This invoice is never assigned, so it must stay out of the owner's list, the agent's list
    // and the agent's statistics.
    unpaidInvoice(300, "Not assigned");
    awaitTask(InvoiceService::assignInvoiceCollection(first, agent.id, "Market road"));
    awaitTask(InvoiceService::assignInvoiceCollection(second, agent.id, ""));

    const QList<AssignedInvoiceCollection> ownerView =
        awaitTask(InvoiceService::searchOwnerAssignedUnpaidInvoices(std::nullopt, 200));
    ASSERT_EQ(ownerView.size(), 2);
    EXPECT_EQ(ownerView[0].assignedMemberId, std::optional<QString>(agent.id));

    // The service calls that follow run as the agent until the owner signs in again, so the order
    // of the sign-ins decides whose view each check reads.
    world.signIn(agent, world.businessId);
    QList<AssignedInvoiceCollection> mine = awaitTask(InvoiceService::searchAssignedUnpaidInvoices("  "));
    ASSERT_EQ(mine.size(), 2);
    // Looked up by id, because the order of the two assignments in the list is not part of what is
    // tested.
    const auto firstRow = std::find_if(mine.begin(), mine.end(),
                                       [&](const AssignedInvoiceCollection &a) { return a.invoice.id == first; });
    ASSERT_NE(firstRow, mine.end());
    EXPECT_EQ(firstRow->assignedNote, "Market road");
    const std::optional<InvoicePaymentBundle> bundle = awaitTask(InvoiceService::getCollectableInvoiceBundle(first));
    ASSERT_TRUE(bundle.has_value());
    EXPECT_EQ(bundle->lines.size(), 1);
    EXPECT_FALSE(awaitTask(InvoiceService::getCollectableInvoiceBundle(999999999)).has_value());
    // 1000 and 600 are assigned to the agent, so 1600 is due; the unassigned 300 would make it
    // 1900.
    const UnpaidInvoiceStats myStats = awaitTask(InvoiceService::getUnpaidInvoiceStats("mine"));
    EXPECT_DOUBLE_EQ(myStats.totalDue, 1600);

    // Part payments of 400 in cash and 100 by bank, which the owner should see as one summary for
    // this agent: 500 in two payments.
    awaitTask(InvoiceService::receiveInvoicePayment(first, 400, "cash", "part"));
    awaitTask(InvoiceService::receiveInvoicePayment(second, 100, "bank", ""));

    world.signIn(world.owner, world.businessId);
    const QList<CollectionHandoverSummary> summaries = awaitTask(InvoiceService::getPendingCollectionSummaries());
    ASSERT_EQ(summaries.size(), 1);
    EXPECT_DOUBLE_EQ(summaries[0].totalAmount, 500);
    EXPECT_EQ(summaries[0].paymentCount, 2);
    const QList<CollectionHandoverDetail> review = awaitTask(InvoiceService::getPendingCollectionBreakdown(agent.id));
    ASSERT_EQ(review.size(), 2);

    // The fallback for a backend without the function rebuilds the same breakdown.
    const QList<CollectionHandoverDetail> rebuilt =
        awaitTask(InvoiceService::_getPendingCollectionBreakdownFallback(world.businessId, agent.id));
    EXPECT_EQ(rebuilt, review);

    // Collected after the review: the stale review is refused and nothing is taken over.
    world.signIn(agent, world.businessId);
    awaitTask(InvoiceService::receiveInvoicePayment(first, 50, "cash", ""));
    world.signIn(world.owner, world.businessId);
    // One breakdown row carries a list of receipt ids, so the lists are joined. They come from the
    // review read before the extra 50 was collected, and so lack that receipt.
    QList<qint64> reviewed;
    for (const CollectionHandoverDetail &detail : review)
        reviewed.append(detail.receiptIds);
    EXPECT_TRUE(failureOf(InvoiceService::markCollectionReceived(agent.id, reviewed))
                    .contains("Review it again before marking it received"));

    // Reading the breakdown again picks up the late receipt: 400 + 100 + 50 = 550. That total also
    // shows that the refused attempt took nothing over.
    QList<qint64> fresh;
    for (const CollectionHandoverDetail &detail : awaitTask(InvoiceService::getPendingCollectionBreakdown(agent.id)))
        fresh.append(detail.receiptIds);
    const QJsonObject answer = awaitTask(InvoiceService::markCollectionReceived(agent.id, fresh));
    EXPECT_DOUBLE_EQ(answer.value("total_amount").toDouble(), 550);
    EXPECT_TRUE(awaitTask(InvoiceService::getPendingCollectionSummaries()).isEmpty());

    // Withdrawing with no member named sends null and withdraws whoever holds it.
    awaitTask(InvoiceService::unassignInvoiceCollection(first));
    const QList<AssignedInvoiceCollection> left = awaitTask(InvoiceService::searchOwnerAssignedUnpaidInvoices());
    // The second invoice stays assigned although its collected money has been handed over: the
    // handover settles receipts, not assignments.
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].invoice.id, second);
}

TEST(CollectionService, OnlyTheMissingBreakdownFunctionFallsBack)
{
    struct Case {
        QString code, message;
        bool missing;
    };
    // All three signs are needed for a true: the code PGRST202, the name of this function and the
    // schema cache wording, with letter case ignored. The last row has the code and the name but
    // not the wording, and the third names another function. The status is 404 in each row, so it
    // cannot be what decides.
    const QList<Case> cases{
        {"PGRST202", "Could not find the function public.get_pending_collection_breakdown(p_member_user_id) in the schema cache", true},
        {"PGRST202", "Could not find the function public.GET_PENDING_COLLECTION_BREAKDOWN in the Schema Cache", true},
        {"PGRST202", "Could not find the function public.get_pending_collection_summaries in the schema cache", false},
        {"42501", "Only the owner or a member with full control can manage collections", false},
        {"PGRST202", "get_pending_collection_breakdown is not allowed", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        EXPECT_EQ(InvoiceService::_isMissingPendingCollectionBreakdownRpc(BackendError(404, c.code, c.message)),
                  c.missing);
    }
}
