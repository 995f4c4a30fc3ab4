// Saving, changing and deleting a quotation are single transactions: a refused save leaves the
// stored quotation exactly as it was, lines included. The creator is the signed-in user.
#include "QuotationsFixture.h"

#include <QJsonDocument>
#include <QUuid>

namespace {

// The tests call the quotation functions as different users, then read the result back with full
// rights, so that access rules cannot hide a partial write. Refusals are checked by comparing the
// stored state before and after, successful saves by querying the columns that matter. Most counts
// and lookups are limited to the fixture's business, and several of them expect exactly one
// quotation there, so adding another to a test can change what they return.
class QuotationSave : public QuotationsFixture {
protected:
    // The stored quotation and its lines, as one text, read with full rights.
    QString stored(qint64 quotationId) const
    {
        auto db = TestBackend::admin();
        // Comparing complete rows catches a change in any column. The coalesce matters for a
        // quotation without lines: jsonb_agg would give NULL, and joining that would lose the
        // header's text too.
        return db->exec("SELECT (SELECT to_jsonb(q) FROM quotations q WHERE id = $1::bigint)::text || ' / ' || "
                        "coalesce((SELECT jsonb_agg(to_jsonb(l) ORDER BY id) FROM quotation_lines l "
                        "           WHERE quotation_id = $1::bigint)::text, 'no lines')",
                        {QByteArray::number(quotationId)}).text(0, 0);
    }
    TestReply update(const QString &userId, qint64 id, const QJsonObject &header, const QJsonArray &lines) const
    {
        return as(userId).rpc("update_quotation", {{"p_quotation_id", id}, {"p_quotation", header}, {"p_lines", lines}});
    }
};

TEST_F(QuotationSave, ARefusedUpdateLeavesTheStoredQuotationAsItWas)
{
    // Belongs to the other business, for the case below in which a line of this business's
    // quotation refers to it.
    const qint64 itemB = InvoicesClient(w.ownerB, w.businessB).addItem("B's item", 5, 10, 20);
    const qint64 id = createQuotation(w.ownerA, {quotationLine(std::nullopt, 2, 50), quotationLine(std::nullopt, 1, 30)})
                          .value("quotation_id").toInteger();
    const QString before = stored(id);
    const QJsonObject good = quotationLine(std::nullopt, 1, 40);
    struct Case {
        const char *what;
        QJsonArray lines;
        double total;
    };
    // Apart from the case about the total, the totals fit the lines, so the refusal has to come
    // from the bad line itself. For example, 1 x 40 plus 0 x 40 is sent as 40, and two lines of 40
    // as 80; only the third case sends 99 against 80. The bad line follows a good one, so a save
    // that wrote as it went would leave traces.
    const Case cases[] = {
        {"a later line with quantity 0", {good, quotationLine(std::nullopt, 0, 40)}, 40},
        {"a line naming another business's item", {good, quotationLine(itemB, 1, 40)}, 80},
        {"a total that is not the lines'", {good, good}, 99},
        {"a rate above 100 percent", {good, quotationLine(std::nullopt, 1, 40, {{"tax_total_rate_snapshot", 150}})}, 80},
        {"an amount beyond any price", {good, quotationLine(std::nullopt, 1, 1e300)}, 1e300},
        {"a line that is not an object", {good, QJsonValue("free text")}, 40},
        {"no lines", {}, 0},
    };
    // The header also carries a new customer name, so a header written before the lines were
    // refused would show in the stored text. The status must be in the 400s: a 500 would mean that
    // the input caused a server failure instead of being turned down.
    for (const Case &c : cases) {
        const TestReply reply = update(w.ownerA, id, quotationHeader(c.total, {{"customer_name", "Changed"}}), c.lines);
        EXPECT_GE(reply.status, 400) << c.what << ": " << reply.body.toStdString();
        EXPECT_LT(reply.status, 500) << c.what << ": " << reply.body.toStdString();
        EXPECT_EQ(stored(id), before) << c.what;
    }
    EXPECT_EQ(errorMessage(update(w.ownerA, id, quotationHeader(0), {})), "At least one quotation item is required");

    // And a good update replaces header and lines together, keeping number, status and creator.
    const TestReply ok = update(w.ownerA, id, quotationHeader(80, {{"customer_name", "Changed"}, {"status", "accepted"},
                                                                   {"quotation_number", "HACKED-1"}}),
                                {good, good});
    ASSERT_EQ(ok.status, 200) << ok.body.toStdString();
    // The header also asked for another status and number, and both must be ignored: the quotation
    // stays a draft under QT-0001. The total is 2 x 40.
    EXPECT_EQ(scalar("SELECT string_agg(quotation_number || ' ' || status || ' ' || customer_name || ' ' || grand_total, ',') "
                     "FROM quotations WHERE business_id = $1"),
              "QT-0001 draft Changed 80.00");   // stored to the paisa
    // The quotation began with two lines and the update sent two, so 4 here would mean that the
    // old ones were kept.
    EXPECT_EQ(scalar("SELECT count(*) FROM quotation_lines WHERE business_id = $1"), "2");
}

TEST_F(QuotationSave, ARefusedCreateWritesNothingAndTakesNoNumber)
{
    // The valid line comes first and the one with quantity -1 second, so the refusal must also
    // undo whatever was done for the first.
    const TestReply reply = as(w.ownerA).rpc(
        "create_quotation", {{"p_quotation", quotationHeader(10)},
                             {"p_lines", QJsonArray{quotationLine(std::nullopt, 1, 10), quotationLine(std::nullopt, -1, 10)}}});
    EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
    EXPECT_EQ(scalar("SELECT count(*) FROM quotations WHERE business_id = $1"), "0");
    // A number taken by the refused save would leave a gap in the series; the next good save must
    // still get QT-0001.
    EXPECT_EQ(scalar("SELECT quotation_current_number FROM business_profiles WHERE business_id = $1"), "0");
    EXPECT_EQ(createQuotation(w.ownerA, {quotationLine(std::nullopt, 1, 10)}).value("quotation_number").toString(),
              "QT-0001");
}

TEST_F(QuotationSave, TheCreatorIsTheSignedInUserAndAnUpdateKeepsIt)
{
    // Names another user as creator in both fields. The same header is used again for the owner's
    // update, so neither the sent values nor the user who saves may replace the quoter.
    QJsonObject header = quotationHeader(10, {{"created_by_name", "Somebody else"}, {"created_by_user_id", w.ownerB}});
    const TestReply created = as(quoter).rpc(
        "create_quotation", {{"p_quotation", header}, {"p_lines", QJsonArray{quotationLine(std::nullopt, 1, 10)}}});
    ASSERT_EQ(created.status, 200) << created.body.toStdString();
    const qint64 id = created.json().object().value("quotation_id").toInteger();
    // The member's name is only checked for not being empty; the id is compared exactly.
    const QByteArray creator = "SELECT created_by_user_id || ' ' || (created_by_name <> '') FROM quotations WHERE business_id = $1";
    EXPECT_EQ(scalar(creator), quoter + " true");
    ASSERT_EQ(update(w.ownerA, id, header, {quotationLine(std::nullopt, 1, 10)}).status, 200);
    EXPECT_EQ(scalar(creator), quoter + " true");
    // There are now two quotations in the business, so this one is looked up by its own id. An
    // owner's quotation carries the owner's user id but an empty name.
    const qint64 ownId = createQuotation(w.ownerA, {quotationLine(std::nullopt, 1, 10)}).value("quotation_id").toInteger();
    EXPECT_EQ(QString::fromUtf8(TestBackend::admin()->exec(
                  "SELECT created_by_user_id || ' [' || created_by_name || ']' FROM quotations WHERE id = $1::bigint",
                  {QByteArray::number(ownId)}).value(0, 0)),
              w.ownerA + " []");
}

TEST_F(QuotationSave, StatusChangesAndDeletes)
{
    const qint64 id = createQuotation(quoter, {quotationLine(std::nullopt, 1, 10, {{"no_tax", true}})})
                          .value("quotation_id").toInteger();
    EXPECT_EQ(scalar("SELECT no_tax FROM quotation_lines WHERE business_id = $1"), "t");
    struct Case {
        const char *status;
        int answer;
        const char *stored;
    };
    // The cases run in sequence on one quotation, each starting from the status the one before it
    // left. After "accepted", the two refused moves must leave it accepted. "sent" has to come
    // first, while the quotation is still a draft.
    const Case cases[] = {
        {"sent", 200, "sent"}, {"accepted", 200, "accepted"}, {"converted", 400, "accepted"},
        {"expired", 400, "accepted"}, {"rejected", 200, "rejected"}, {"draft", 200, "draft"},
    };
    for (const Case &c : cases) {
        const TestReply reply = as(quoter).rpc("set_quotation_status", {{"p_quotation_id", id}, {"p_status", c.status}});
        EXPECT_EQ(reply.status, c.answer) << c.status << ": " << reply.body.toStdString();
        EXPECT_EQ(scalar("SELECT status FROM quotations WHERE business_id = $1"), c.stored) << c.status;
    }
    // Not the quotation's business, not allowed to quote: refused, nothing changes.
    EXPECT_EQ(InvoicesClient(w.ownerB, w.businessB).rpc("delete_quotation", {{"p_quotation_id", id}})
                  .json().object().value("deleted").toBool(), false);
    // The same owner who found nothing to delete from their own business is turned away with 403
    // here.
    EXPECT_EQ(as(w.ownerB).rpc("delete_quotation", {{"p_quotation_id", id}}).status, 403);
    // The loop left the quotation a draft, from which "sent" is a permitted move, so the 403 comes
    // from the member's rights and not from the status.
    EXPECT_EQ(as(w.itemAdder).rpc("set_quotation_status", {{"p_quotation_id", id}, {"p_status", "sent"}}).status, 403);
    EXPECT_EQ(as(w.itemAdder).rpc("create_quotation", {{"p_quotation", quotationHeader(10)},
                                                       {"p_lines", QJsonArray{quotationLine(std::nullopt, 1, 10)}}})
                  .status, 403);
    // Clients write through the functions only.
    EXPECT_EQ(table(w.ownerA, "PATCH", QStringLiteral("quotations?id=eq.%1").arg(id), {{"status", "converted"}}).status, 403);
    // Still there after the refusals, so the delete below has something to remove.
    EXPECT_EQ(scalar("SELECT count(*) FROM quotations WHERE business_id = $1"), "1");

    const TestReply removed = as(quoter).rpc("delete_quotation", {{"p_quotation_id", id}});
    EXPECT_EQ(removed.json().object().value("deleted").toBool(), true) << removed.body.toStdString();
    EXPECT_EQ(scalar("SELECT count(*) FROM quotations WHERE business_id = $1"), "0");
    EXPECT_EQ(scalar("SELECT count(*) FROM quotation_lines WHERE business_id = $1"), "0");
}

TEST_F(QuotationSave, SentFollowsOnlyADraft)
{
    const qint64 id = createQuotation(quoter, {quotationLine(std::nullopt, 1, 10)}).value("quotation_id").toInteger();
    const struct {
        const char *from;
        int answer;
        const char *message;
    } cases[] = {
        {"draft", 200, ""},
        {"sent", 409, "Only a draft quotation can be marked sent: this one is already sent"},
        {"accepted", 409, "Only a draft quotation can be marked sent: this one is already accepted"},
        {"rejected", 409, "Only a draft quotation can be marked sent: this one is already rejected"},
    };
    for (const auto &c : cases) {
        // Sets the starting status directly in the table, because the function under test would
        // itself refuse some of these moves. RETURNING gives scalar a value to read. QString::arg
        // fills in %1 and leaves the SQL parameter $1 alone.
        scalar(QStringLiteral("UPDATE quotations SET status = '%1' WHERE business_id = $1 RETURNING id").arg(c.from).toUtf8());
        const TestReply reply = as(quoter).rpc("set_quotation_status", {{"p_quotation_id", id}, {"p_status", "sent"}});
        EXPECT_EQ(reply.status, c.answer) << c.from << ": " << reply.body.toStdString();
        if (c.answer != 200)
            EXPECT_EQ(errorMessage(reply), c.message);
        // A refused move must leave the starting status in place.
        EXPECT_EQ(scalar("SELECT status FROM quotations WHERE business_id = $1"), c.answer == 200 ? "sent" : c.from);
    }
    // The other moves stay open: an accepted quotation may still be rejected or taken back to draft.
    EXPECT_EQ(as(quoter).rpc("set_quotation_status", {{"p_quotation_id", id}, {"p_status", "draft"}}).status, 200);
    // The loop ended on a refused "rejected", so the quotation went from rejected back to draft
    // just above, and may now be marked sent again.
    EXPECT_EQ(as(quoter).rpc("set_quotation_status", {{"p_quotation_id", id}, {"p_status", "sent"}}).status, 200);
}

// A quotation or order sent again under the attempt its client named, its answer lost on the way
// back, is stored once: the second send gets the first answer.
TEST_F(QuotationSave, AQuotationOrOrderSentAgainUnderItsAttemptIsStoredOnce)
{
    const QList<std::pair<const char *, QJsonObject>> calls{
        {"create_quotation", {{"p_quotation", quotationHeader(20)}, {"p_lines", QJsonArray{quotationLine(std::nullopt, 2, 10)}}}},
        {"create_order", {{"p_order", orderHeader()}, {"p_items", QJsonArray{orderItem(std::nullopt, 1, 299.99)}}}},
    };
    // The pair is copied, so adding the request id changes only this round's parameters and not
    // the list.
    for (auto [function, params] : calls) {
        SCOPED_TRACE(function);
        // Made once per round and carried by both sends, which is what marks the second as a
        // repeat. A fresh id for the second send would make it a new request.
        params.insert("p_request_id", QUuid::createUuid().toString(QUuid::WithoutBraces));
        // Counts both tables in one text: "1/0" after the quotation is stored and "1/1" after the
        // order. A repeat stored twice would change it.
        const QString counts = "SELECT (SELECT count(*) FROM quotations WHERE business_id = $1) || '/' || "
                               "(SELECT count(*) FROM orders WHERE business_id = $1)";
        const TestReply first = as(w.ownerA).rpc(function, params);
        ASSERT_EQ(first.status, 200) << first.body.toStdString();
        const QString afterFirst = scalar(counts.toUtf8());
        const TestReply again = as(w.ownerA).rpc(function, params);
        ASSERT_EQ(again.status, 200) << again.body.toStdString();
        // The whole reply must match, so the client gets the same id as from the first send, not
        // merely another success.
        EXPECT_EQ(again.json(), first.json());
        EXPECT_EQ(scalar(counts.toUtf8()), afterFirst);
    }
}

} // namespace
