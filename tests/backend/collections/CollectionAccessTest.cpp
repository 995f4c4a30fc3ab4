// Who may do what with collections is decided by the server: managers (owner, "full_control")
// assign and take money over, a collecting member sees and collects only what is assigned to
// them, and nobody reaches another business's invoices or receipts.
#include "CollectionsFixture.h"

#include <array>
#include <functional>

namespace {

// Starts its tests from one invoice of 900 assigned to the collector, who has collected 100 on it.
// That leaves 800 due, one assignment and one pending receipt, the state the tests below count on.
class CollectionAccess : public CollectionsFixture {
protected:
    void SetUp() override
    {
        CollectionsFixture::SetUp();
        // A skip raised in the base SetUp returns only from that function, so without this check
        // the set-up would carry on without what the base prepares.
        if (IsSkipped())
            return;
        invoiceId = unpaidInvoice(900);
        ASSERT_EQ(assign(w.ownerA, collector, invoiceId, "Market road").status, 200);
        // Has to follow the assignment: a collecting member may pay only on an invoice assigned to
        // them, as the "pay" row below shows for the other collector.
        ASSERT_EQ(as(collector).pay(invoiceId, 100.0).status, 200);
    }
    qint64 invoiceId = 0;
};

// Calls ten functions as seven people on one shared invoice, 70 calls without a reset. A call
// added here must therefore leave alone whatever the later ones rely on.
TEST_F(CollectionAccess, EachFunctionAnswersOnlyThoseItAllows)
{
    using Call = std::function<TestReply(const QString &)>;
    const QString manageOnly = "Only the owner or a member with full control can manage collections";
    const QString noAccess = "You do not have access to this business";
    const QString noCollect = "You do not have permission to receive payments";

    const Call summaries = [&](const QString &u) { return as(u).rpc("get_pending_collection_summaries", {}); };
    const Call ownerList = [&](const QString &u) {
        return as(u).rpc("get_owner_assigned_unpaid_invoices", {{"p_limit", 50}});
    };
    const Call myList = [&](const QString &u) { return as(u).rpc("get_assigned_unpaid_invoices", {{"p_query", ""}}); };
    const Call detail = [&](const QString &u) { return breakdown(u, collector); };
    // Re-assigning to the same member changes nothing a later case relies on.
    const Call assignIt = [&](const QString &u) { return assign(u, collector, invoiceId); };
    // Withdrawing only from another member removes nothing.
    const Call unassign = [&](const QString &u) {
        return as(u).rpc("unassign_invoice_collection", {{"p_invoice_id", invoiceId}, {"p_member_user_id", collector2}});
    };
    // A receipt id that is nobody's: managers get past the permission check and are refused there.
    const Call mark = [&](const QString &u) { return markReceived(u, collector, {999999999}); };
    // Being allowed to collect on the invoice decides this one: the assigned collector and the
    // cashier get it, while the other collector is refused.
    const Call bundle = [&](const QString &u) {
        return as(u).rpc("get_collectable_invoice_bundle", {{"p_invoice_id", invoiceId}});
    };
    const Call stats = [&](const QString &u) { return as(u).rpc("get_unpaid_invoice_stats", {{"p_scope", "all"}}); };
    // This call does change the invoice. Four of the seven callers are allowed, so at most 4.0 is
    // taken from the 800 due; the invoice stays unpaid and the result does not depend on the
    // callers' order.
    const Call pay = [&](const QString &u) { return as(u).pay(invoiceId, 1.0); };

    struct Function {
        const char *name;
        Call call;
        // Expected status for: owner, full_control, assigned collector, other collector,
        // cashier (all unpaid), item adder, another business's owner.
        std::array<int, 7> status;
    };
    // The two 409s show that permission is checked before the receipts: managers fail on the
    // unknown id, and the others are stopped with 403 before it matters.
    const QList<Function> functions{
        {"summaries", summaries, {200, 200, 403, 403, 403, 403, 403}},
        {"owner's assigned list", ownerList, {200, 200, 403, 403, 403, 403, 403}},
        {"member's assigned list", myList, {200, 200, 200, 200, 200, 403, 403}},
        {"breakdown", detail, {200, 200, 403, 403, 403, 403, 403}},
        {"assign", assignIt, {200, 200, 403, 403, 403, 403, 403}},
        {"unassign", unassign, {200, 200, 403, 403, 403, 403, 403}},
        {"mark received", mark, {409, 409, 403, 403, 403, 403, 403}},
        {"collectable bundle", bundle, {200, 200, 200, 403, 200, 403, 403}},
        {"stats of all unpaid", stats, {200, 200, 403, 403, 200, 403, 403}},
        {"pay", pay, {200, 200, 200, 403, 200, 403, 403}},
    };
    // The order here must match both names and the status columns, since one index reads all
    // three; the check on index 6 below also relies on the other business's owner being last.
    const QStringList people{w.ownerA, w.fullControl, collector, collector2, w.cashier, w.itemAdder, w.ownerB};
    const char *names[] = {"owner", "full_control", "assigned collector", "other collector", "cashier",
                           "item adder", "other business's owner"};
    for (const Function &f : functions) {
        for (int i = 0; i < people.size(); ++i) {
            SCOPED_TRACE(std::string(names[i]) + " calling " + f.name);
            const TestReply reply = f.call(people[i]);
            EXPECT_EQ(reply.status, f.status[i]) << reply.body.toStdString();
            // A 403 must also carry one of the functions' own messages, so a refusal raised for
            // some unrelated reason does not pass as the expected one.
            if (reply.status == 403) {
                const QString message = errorMessage(reply);
                EXPECT_TRUE(message == manageOnly || message == noAccess || message == noCollect
                            || message == "You do not have permission to view this invoice"
                            || message == "You do not have permission to view unpaid invoices")
                    << message.toStdString();
            }
            // Someone outside the business gets the same answer whichever function they call, not
            // one about the particular permission they lack.
            if (i == 6)
                EXPECT_EQ(errorMessage(reply), noAccess);
        }
    }
}

TEST_F(CollectionAccess, AnotherBusinessesIdsReachNothing)
{
    // This user owns the business they call from, so checks on their role pass and only the
    // ownership of the ids is left to stop them.
    const InvoicesClient b(w.ownerB, w.businessB);
    // B's owner, in B, naming A's invoice and A's member.
    TestReply reply = b.rpc("get_collectable_invoice_bundle", {{"p_invoice_id", invoiceId}});
    EXPECT_EQ(reply.status, 200);
    // An invoice that is not B's is answered with 200 and JSON null, not an error; either an empty
    // parsed document or the literal text is accepted.
    EXPECT_TRUE(reply.json().isNull() || reply.body.trimmed() == "null") << reply.body.toStdString();
    reply = b.rpc("assign_invoice_collection", {{"p_member_user_id", collector}, {"p_invoice_id", invoiceId}, {"p_note", ""}});
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(errorMessage(reply), "Invoice not found");
    reply = b.rpc("get_pending_collection_breakdown", {{"p_member_user_id", collector}});
    EXPECT_EQ(reply.status, 200);
    // The collector does have a pending receipt of 100 in A, so an empty list shows that the
    // breakdown is limited to the calling business.
    EXPECT_EQ(reply.json().array().size(), 0);
    // No member is named, so the 0 cannot come from naming the wrong one: A's assignment is simply
    // out of reach.
    reply = b.rpc("unassign_invoice_collection", {{"p_invoice_id", invoiceId}});
    EXPECT_EQ(reply.json().object().value("removed").toInt(), 0);
    EXPECT_EQ(b.rpc("get_pending_collection_summaries", {}).json().array().size(), 0);

    // A's owner cannot hand A's invoice to a member of B, nor to an invited or unqualified member.
    QString email;
    const QString memberOfB = BusinessWorld::newUser(&email);
    // Given the collecting permissions in B, so that belonging to the other business is the only
    // thing left to refuse this person for.
    BusinessWorld::join(w.ownerB, w.businessB, memberOfB, email, {"receive_payment", "view_assigned_collections"});
    for (const QString &who : {memberOfB, w.itemAdder, w.stranger}) {
        reply = assign(w.ownerA, who, invoiceId);
        EXPECT_EQ(reply.status, 400);
        EXPECT_TRUE(errorMessage(reply).startsWith("This team member")) << errorMessage(reply).toStdString();
    }

    // The tables follow the same rules when read directly.
    struct Reader {
        const char *who;
        QString user;
        int receipts, assignments;
    };
    // The ones are the receipt and the assignment made in SetUp. The cashier may collect on this
    // invoice and still reads neither table's row.
    for (const Reader &r : {Reader{"owner", w.ownerA, 1, 1}, Reader{"full_control", w.fullControl, 1, 1},
                            Reader{"assigned collector", collector, 1, 1}, Reader{"other collector", collector2, 0, 0},
                            Reader{"cashier", w.cashier, 0, 0}, Reader{"other business", w.ownerB, 0, 0}}) {
        SCOPED_TRACE(r.who);
        EXPECT_EQ(as(r.user).rows("collection_payment_receipts?select=id").size(), r.receipts);
        EXPECT_EQ(as(r.user).rows("invoice_collection_assignments?select=id").size(), r.assignments);
    }
    // Nobody writes them except through the functions.
    TestHttp http(TestBackend::tokenFor(w.ownerA));
    http.header("Content-Type", "application/json");
    // Tried as the owner, who is allowed all the functions tested above. The filter takes in any
    // positive id, so a write let through would turn the pending receipt into a received one.
    const TestReply write = http.request("PATCH", "/rest/v1/collection_payment_receipts?id=gt.0",
                                         R"({"status":"received","received_at":"2026-01-01T00:00:00Z"})");
    EXPECT_GE(write.status, 400) << write.body.toStdString();
    // Counts in the database itself, so the test does not rest on the status code alone: the
    // receipt from SetUp must still be pending.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM collection_payment_receipts WHERE status = 'pending' AND "
                                   "business_id = $1",
                                   {w.businessA.toUtf8()}),
              1);
}

TEST_F(CollectionAccess, BothTablesArePublishedForLiveLists)
{
    // The view has one row for each table in a publication, so 2 means both are there. Supabase
    // Realtime sends row changes only for published tables, so lists would stop updating live for
    // one left out.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM pg_publication_tables WHERE pubname = 'supabase_realtime'"
                                   " AND tablename IN ('collection_payment_receipts', 'invoice_collection_assignments')"),
              2);
}

} // namespace
