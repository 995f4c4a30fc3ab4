// The collection round: assigned invoices reach only their collector, a member's payment waits
// as their pending receipt, and the owner takes over exactly the receipts reviewed.
#include "CollectionsFixture.h"

#include <QJsonDocument>
#include <QSet>
#include <utility>

namespace {

class CollectionFlow : public CollectionsFixture {};

QSet<qint64> invoiceIdsOf(const TestReply &reply)
{
    QSet<qint64> ids;
    for (const QJsonValue &row : reply.json().array())
        ids.insert(row.toObject().value("id").toInteger());
    return ids;
}

TEST_F(CollectionFlow, AMembersCollectionWaitsUntilTheOwnerTakesItOver)
{
    const qint64 first = unpaidInvoice(1000, "Meena Stores");
    const qint64 second = unpaidInvoice(500, "Gopal Dairy", {{"customer_phone", "98450 12345"}});
    const qint64 other = unpaidInvoice(700, "Other");
    ASSERT_EQ(assign(w.ownerA, collector, first, "  Shop 4, market road  ").status, 200);
    ASSERT_EQ(assign(w.fullControl, collector, second).status, 200);
    ASSERT_EQ(assign(w.ownerA, collector2, other).status, 200);

    // The collector sees their two, with the assignment's details; the search narrows them.
    TestReply mine = as(collector).rpc("get_assigned_unpaid_invoices", {{"p_query", ""}, {"p_limit", 50}});
    ASSERT_EQ(mine.status, 200) << mine.body.toStdString();
    EXPECT_EQ(invoiceIdsOf(mine), (QSet<qint64>{first, second}));
    for (const QJsonValue &row : mine.json().array()) {
        const QJsonObject o = row.toObject();
        EXPECT_EQ(o.value("assigned_member_id").toString(), collector);
        EXPECT_FALSE(o.value("assigned_at").toString().isEmpty());
        if (o.value("id").toInteger() == first) {
            EXPECT_EQ(o.value("assigned_note").toString(), "Shop 4, market road");
        }
    }
    mine = as(collector).rpc("get_assigned_unpaid_invoices", {{"p_query", "12345"}});
    EXPECT_EQ(invoiceIdsOf(mine), (QSet<qint64>{second}));

    // They collect on their own invoices only.
    EXPECT_EQ(as(collector).pay(other, 10.0).status, 403);
    ASSERT_EQ(as(collector).pay(first, 300.0, "cash", "part").status, 200);
    ASSERT_EQ(as(collector).pay(first, 200.0, "bank").status, 200);
    ASSERT_EQ(as(collector).pay(second, 500.0).status, 200);
    // The owner's own payment is the business's money already: no receipt.
    ASSERT_EQ(owner->pay(first, 100.0).status, 200);

    // The settled invoice leaves the collector's list; the partly paid one stays.
    mine = as(collector).rpc("get_assigned_unpaid_invoices", {{"p_query", ""}});
    EXPECT_EQ(invoiceIdsOf(mine), (QSet<qint64>{first}));

    const TestReply summaries = owner->rpc("get_pending_collection_summaries", {});
    ASSERT_EQ(summaries.json().array().size(), 1) << summaries.body.toStdString();
    const QJsonObject summary = summaries.json().array().first().toObject();
    EXPECT_EQ(summary.value("member_id").toString(), collector);
    EXPECT_DOUBLE_EQ(summary.value("total_amount").toDouble(), 1000);
    EXPECT_DOUBLE_EQ(summary.value("cash_amount").toDouble(), 800);
    EXPECT_DOUBLE_EQ(summary.value("bank_amount").toDouble(), 200);
    EXPECT_EQ(summary.value("payment_count").toInt(), 3);
    EXPECT_FALSE(summary.value("member_name").toString().isEmpty());

    const TestReply review = breakdown(w.ownerA, collector);
    const QJsonArray rows = review.json().array();
    ASSERT_EQ(rows.size(), 2) << review.body.toStdString();
    // Newest collection first: the second invoice's.
    const QJsonObject secondRow = rows.at(0).toObject(), firstRow = rows.at(1).toObject();
    EXPECT_EQ(secondRow.value("invoice_id").toInteger(), second);
    EXPECT_DOUBLE_EQ(firstRow.value("collected_amount").toDouble(), 500);
    EXPECT_DOUBLE_EQ(firstRow.value("cash_amount").toDouble(), 300);
    EXPECT_DOUBLE_EQ(firstRow.value("bank_amount").toDouble(), 200);
    EXPECT_DOUBLE_EQ(firstRow.value("remaining_amount").toDouble(), 400);
    EXPECT_DOUBLE_EQ(firstRow.value("expected_amount").toDouble(), 900);
    EXPECT_EQ(firstRow.value("receipt_count").toInt(), 2);
    EXPECT_DOUBLE_EQ(secondRow.value("remaining_amount").toDouble(), 0);

    const QString attempt = "3e0f6a52-7c1d-4b8e-9a4f-2d6c8b1e0f37";
    const TestReply marked = markReceived(w.ownerA, collector, receiptIdsOf(review), attempt);
    ASSERT_EQ(marked.status, 200) << marked.body.toStdString();
    EXPECT_DOUBLE_EQ(marked.json().object().value("total_amount").toDouble(), 1000);
    EXPECT_EQ(marked.json().object().value("payment_count").toInt(), 3);
    EXPECT_EQ(owner->rpc("get_pending_collection_summaries", {}).json().array().size(), 0);
    EXPECT_EQ(breakdown(w.ownerA, collector).json().array().size(), 0);
    // The same attempt sent again (its answer lost on the way back) is answered as the first.
    const TestReply again = markReceived(w.ownerA, collector, receiptIdsOf(review), attempt);
    ASSERT_EQ(again.status, 200) << again.body.toStdString();
    EXPECT_EQ(again.json(), marked.json());
    // Taken over once: the same review cannot be marked again as a new attempt.
    EXPECT_EQ(markReceived(w.ownerA, collector, receiptIdsOf(review)).status, 400);

    // The books agree with the invoices: every payment posted once, dues as left.
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
    EXPECT_EQ(BusinessWorld::count("SELECT round(due_amount * 100) FROM invoices WHERE id = $1",
                                   {QByteArray::number(first)}),
              40000);
    EXPECT_EQ(BusinessWorld::count("SELECT round(balance * 100) FROM account_balances WHERE business_id = $1"
                                   " AND account_type = 'receivable'",
                                   {w.businessA.toUtf8()}),
              40000 + 70000);
}

TEST_F(CollectionFlow, AReviewThatMissedANewerCollectionIsRefused)
{
    const qint64 invoiceId = unpaidInvoice(1000);
    ASSERT_EQ(assign(w.ownerA, collector, invoiceId).status, 200);
    ASSERT_EQ(as(collector).pay(invoiceId, 100.0).status, 200);
    const TestReply staleReview = breakdown(w.ownerA, collector);

    // Collected after the owner opened the review.
    ASSERT_EQ(as(collector).pay(invoiceId, 50.0).status, 200);

    struct Case {
        const char *name;
        QJsonArray ids;
        int status;
    };
    const QJsonArray stale = receiptIdsOf(staleReview);
    ASSERT_EQ(stale.size(), 1);
    for (const Case &c : {Case{"the stale review", stale, 409}, Case{"nothing reviewed", QJsonArray{}, 400},
                          Case{"a receipt of nobody", QJsonArray{stale.first(), 999999999}, 409}}) {
        SCOPED_TRACE(c.name);
        const TestReply reply = markReceived(w.ownerA, collector, c.ids);
        EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
    }
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM collection_payment_receipts WHERE business_id = $1"
                                   " AND status = 'pending'",
                                   {w.businessA.toUtf8()}),
              2);

    const TestReply fresh = breakdown(w.ownerA, collector);
    const TestReply marked = markReceived(w.ownerA, collector, receiptIdsOf(fresh));
    ASSERT_EQ(marked.status, 200) << marked.body.toStdString();
    EXPECT_DOUBLE_EQ(marked.json().object().value("total_amount").toDouble(), 150);
}

TEST_F(CollectionFlow, AssignmentsFollowTheirInvoice)
{
    const qint64 invoiceId = unpaidInvoice(300);
    ASSERT_EQ(assign(w.ownerA, collector, invoiceId, "first").status, 200);
    // Assigning again hands it to the other collector.
    ASSERT_EQ(assign(w.ownerA, collector2, invoiceId, "second").status, 200);
    EXPECT_EQ(as(collector).rpc("get_assigned_unpaid_invoices", {{"p_query", ""}}).json().array().size(), 0);
    EXPECT_EQ(as(collector).pay(invoiceId, 10.0).status, 403);

    // A withdrawal decided on the old assignment leaves the new one alone.
    TestReply reply = owner->rpc("unassign_invoice_collection", {{"p_invoice_id", invoiceId}, {"p_member_user_id", collector}});
    EXPECT_EQ(reply.json().object().value("removed").toInt(), 0);
    ASSERT_EQ(as(collector2).pay(invoiceId, 10.0).status, 200);
    reply = owner->rpc("unassign_invoice_collection", {{"p_invoice_id", invoiceId}, {"p_member_user_id", QJsonValue()}});
    EXPECT_EQ(reply.json().object().value("removed").toInt(), 1);
    EXPECT_EQ(as(collector2).pay(invoiceId, 10.0).status, 403);

    // A settled invoice cannot be assigned; deleting an invoice takes its receipts and assignment.
    const qint64 paid = owner->createOk(invoiceHeader(50), {invoiceLine(std::nullopt, 1, 50)}).value("invoice_id").toInteger();
    reply = assign(w.ownerA, collector, paid);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(errorMessage(reply), "This invoice is already fully paid");
    ASSERT_EQ(assign(w.ownerA, collector, invoiceId).status, 200);
    ASSERT_EQ(owner->remove(invoiceId).status, 200);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM collection_payment_receipts WHERE business_id = $1",
                                   {w.businessA.toUtf8()}),
              0);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM invoice_collection_assignments WHERE business_id = $1",
                                   {w.businessA.toUtf8()}),
              0);
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

TEST_F(CollectionFlow, TheFiguresCoverEveryUnpaidInvoiceNotAPage)
{
    // More unpaid invoices than any list page (50), some partly paid, some due in the past.
    double expectedDue = 0, overdueDue = 0;
    int unpaid = 0, partial = 0;
    for (int i = 0; i < 56; ++i) {
        const double total = 100 + i;
        const bool overdue = i % 4 == 0;
        const QJsonObject fields = overdue ? QJsonObject{{"due_date", "2024-01-15"}} : QJsonObject{};
        const qint64 id = unpaidInvoice(total, QString("Customer %1").arg(i), fields);
        double due = total;
        if (i % 3 == 0) {
            ASSERT_EQ(owner->pay(id, 10.0).status, 200);
            due -= 10;
            ++partial;
        } else {
            ++unpaid;
        }
        expectedDue += due;
        if (overdue)
            overdueDue += due;
    }
    // A paid invoice counts for nothing.
    owner->createOk(invoiceHeader(999), {invoiceLine(std::nullopt, 1, 999)});

    const TestReply page = owner->get("invoices?select=id&payment_status=in.(unpaid,partial)&limit=50");
    ASSERT_EQ(page.json().array().size(), 50);

    TestReply stats = owner->rpc("get_unpaid_invoice_stats", {{"p_scope", "all"}});
    ASSERT_EQ(stats.status, 200) << stats.body.toStdString();
    QJsonObject figures = stats.json().object();
    EXPECT_DOUBLE_EQ(figures.value("total_due").toDouble(), expectedDue);
    EXPECT_EQ(figures.value("unpaid_count").toInt(), unpaid);
    EXPECT_EQ(figures.value("partial_count").toInt(), partial);

    stats = owner->rpc("get_unpaid_invoice_stats", {{"p_scope", "all"}, {"p_due", "overdue"}});
    EXPECT_DOUBLE_EQ(stats.json().object().value("total_due").toDouble(), overdueDue);
    stats = owner->rpc("get_unpaid_invoice_stats", {{"p_scope", "all"}, {"p_query", "Customer 5"}});
    // "Customer 5" and "Customer 50" .. "Customer 55".
    EXPECT_EQ(stats.json().object().value("unpaid_count").toInt() + stats.json().object().value("partial_count").toInt(), 7);
    // Text that would mean something to a pattern is matched as written.
    stats = owner->rpc("get_unpaid_invoice_stats", {{"p_scope", "all"}, {"p_query", "Customer _"}});
    EXPECT_EQ(stats.json().object().value("unpaid_count").toInt(), 0);

    // Assigned scopes count only what is assigned: the manager's all, the member's own.
    const QJsonArray ids = owner->rows("invoices?select=id&payment_status=in.(unpaid,partial)&order=id&limit=3");
    ASSERT_EQ(assign(w.ownerA, collector, ids.at(0).toObject().value("id").toInteger()).status, 200);
    ASSERT_EQ(assign(w.ownerA, collector2, ids.at(1).toObject().value("id").toInteger()).status, 200);
    stats = owner->rpc("get_unpaid_invoice_stats", {{"p_scope", "assigned"}});
    EXPECT_EQ(stats.json().object().value("unpaid_count").toInt() + stats.json().object().value("partial_count").toInt(), 2);
    stats = as(collector).rpc("get_unpaid_invoice_stats", {{"p_scope", "mine"}});
    EXPECT_EQ(stats.json().object().value("unpaid_count").toInt() + stats.json().object().value("partial_count").toInt(), 1);
    EXPECT_DOUBLE_EQ(stats.json().object().value("total_due").toDouble(), 90);
}

// Whether the caller may see costs is asked once for a list, not again for each invoice on it:
// a check per row ran the rights functions once per assigned invoice.
TEST_F(CollectionFlow, TheAssignedListAsksOnceWhetherCostsAreHidden)
{
    constexpr int assigned = 12;
    for (int i = 0; i < assigned; ++i)
        ASSERT_EQ(assign(w.ownerA, collector, unpaidInvoice(100 + i)).status, 200);

    auto db = TestBackend::admin();
    const QByteArray claims = QJsonDocument(QJsonObject{{"sub", w.ownerA}, {"role", "authenticated"}}).toJson(QJsonDocument::Compact);
    const auto [listed, asked] = db->transaction([&] {
        db->exec("SET LOCAL track_functions = 'all'");
        db->exec("SELECT set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)", {claims});
        const PgResult list = db->exec("SELECT jsonb_array_length(public.get_owner_assigned_unpaid_invoices(NULL, 50, $1))",
                                       {w.businessA.toUtf8()});
        db->exec("RESET ROLE");
        const PgResult calls = db->exec("SELECT pg_stat_get_xact_function_calls('public.figures_hidden'::regproc)");
        return std::pair{list.text(0, 0).toInt(), calls.text(0, 0).toLongLong()};
    });
    EXPECT_EQ(listed, assigned);
    EXPECT_LE(asked, 1);
}

} // namespace
