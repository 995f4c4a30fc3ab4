// Money moves, supplier payments, stock adjustments and deletes sent again under the attempt their
// client named ("p_request_id"), their answer lost on the way back: each moves once, and every
// send of the attempt gets the first answer, one after another or at the same moment.
#include "LedgerClient.h"
#include "SendTogether.h"

#include <vector>

namespace {

// The tests send a call under a request id, send it again, and compare the answers and two
// readings of books(). The owner's ordinary client does the setting up; the calls under test go
// through send().
class Attempts : public PurchasesFixture {
protected:
    // Everything the calls below can move, read with full rights.
    QString books() const
    {
        // A connection with full rights, so the reading doesn't depend on what the sending member
        // may see.
        auto db = TestBackend::admin();
        // One line of text stands for the whole state, so a single comparison finds a move in the
        // entries, balances, credit book, stock or bills. concat_ws leaves out NULL parts: a
        // business with no bills has a NULL sum, and that part simply drops out. The text is meant
        // to be compared with another reading, not taken apart.
        return db->exec("SELECT concat_ws(' ', (SELECT count(*) FROM account_ledger_entries WHERE business_id = $1),"
                        " (SELECT string_agg(account_type || '=' || balance, ',' ORDER BY account_type)"
                        "    FROM account_balances WHERE business_id = $1),"
                        " (SELECT count(*) FROM udhar_entries WHERE business_id = $1),"
                        " (SELECT count(*) FROM udhar_transactions WHERE business_id = $1),"
                        " (SELECT count(*) FROM stock_adjustments WHERE business_id = $1),"
                        " (SELECT count(*) || ':' || sum(stock) FROM items WHERE business_id = $1),"
                        " (SELECT count(*) || ':' || sum(due_amount) FROM purchase_bills WHERE business_id = $1))",
                        {w.businessA.toUtf8()})
            .text(0, 0);
    }

    // Sends as the owner unless a user is named; the business is A for either. The parameters come
    // by value, so the id goes into a copy and the caller can send the same object again under the
    // same id or another.
    TestReply send(const char *function, QJsonObject params, const QString &requestId,
                   const QString &userId = {}) const
    {
        params.insert("p_request_id", requestId);
        return LedgerClient(userId.isEmpty() ? w.ownerA : userId, w.businessA).rpc(function, params);
    }
};

TEST_F(Attempts, EachMoneyMoveAndStockAdjustmentSentAgainMovesOnce)
{
    const LedgerClient c(w.ownerA, w.businessA);
    ASSERT_EQ(c.setOpening("cash", 5000.0).status, 200);
    const qint64 rice = c.addItem("Rice", 10, 40);
    // The two loans exist so that the receipt and the repayment of 200 below have something to be
    // set against; their ids go into the table of calls.
    const qint64 lent = c.give("Ravi", 1000.0).json().object().value("udhar_entry_id").toInteger();
    const qint64 borrowed = c.take("Asha", 1000.0).json().object().value("udhar_entry_id").toInteger();
    // Bought on credit, so the bill still has an amount due when pay_purchase_bill pays 150 of it.
    const TestReply bill = c.createBill(purchaseBill({purchaseLine(rice, 10, 40)}, {{"payment_mode", "credit"}}),
                                        {purchaseLine(rice, 10, 40)});
    ASSERT_EQ(bill.status, 200) << bill.body.toStdString();
    const qint64 billId = bill.json().object().value("bill_id").toInteger();

    // The parameters carry no request id here, as send() adds it. Later calls run on the books the
    // earlier ones left, which is why each round takes its own reading instead of expecting fixed
    // totals.
    const QList<std::pair<const char *, QJsonObject>> calls{
        {"create_account_manual_entry", {{"p_account_type", "cash"}, {"p_direction", "in"}, {"p_amount", 250},
                                         {"p_note", "Float"}}},
        {"transfer_between_accounts", {{"p_from_account", "cash"}, {"p_to_account", "bank"}, {"p_amount", 300},
                                       {"p_note", "Deposit"}}},
        {"give_udhar", {{"p_person_name", "Mohan"}, {"p_amount", 100}, {"p_source_account", "cash"}, {"p_note", ""}}},
        {"take_udhar", {{"p_person_name", "Latha"}, {"p_amount", 100}, {"p_received_in", "bank"}, {"p_note", ""}}},
        {"receive_udhar_payment", {{"p_udhar_entry_id", lent}, {"p_amount", 200}, {"p_received_in", "cash"},
                                   {"p_note", ""}}},
        {"repay_udhar", {{"p_udhar_entry_id", borrowed}, {"p_amount", 200}, {"p_paid_from", "cash"}, {"p_note", ""}}},
        {"adjust_item_stock_secure", {{"p_item_id", rice}, {"p_quantity_delta", -3}, {"p_reason", "Damaged"},
                                      {"p_note", ""}}},
        {"pay_purchase_bill", {{"p_bill_id", billId}, {"p_amount", 150}, {"p_payment_mode", "bank"}, {"p_note", ""}}},
        {"add_item_with_stock", {{"p_item", QJsonObject{{"name", "Oil"}, {"stock", 5}, {"purchase_price", 90},
                                                        {"sell_price", 120}}}}},
    };
    for (const auto &[function, params] : calls) {
        SCOPED_TRACE(function);
        // One id serves all four sends of this round: the first, its repeat, the other call and
        // the other member's.
        const QString requestId = newRequestId();
        const TestReply first = send(function, params, requestId);
        ASSERT_EQ(first.status, 200) << first.body.toStdString();
        // Read after the first send, so its own move is already in the text and a difference found
        // later can come only from the sends that follow.
        const QString afterFirst = books();
        const TestReply again = send(function, params, requestId);
        ASSERT_EQ(again.status, 200) << again.body.toStdString();
        // Compared as parsed JSON, so the order of an object's keys doesn't matter.
        EXPECT_EQ(again.json(), first.json()) << "the first answer";
        EXPECT_EQ(books(), afterFirst) << "and nothing moved again";

        // The attempt is its member's, for its own call: anything else under it is refused.
        const bool giving = function == std::string("give_udhar");
        // The other call must differ from the one under test, so give_udhar is answered with
        // take_udhar and the rest with give_udhar. The two name their account parameter
        // differently, hence the second choice on "giving"; the parameters are otherwise valid, so
        // the refusal is about the id.
        const TestReply otherCall = send(giving ? "take_udhar" : "give_udhar",
                                         {{"p_person_name", "Someone"}, {"p_amount", 1},
                                          {giving ? "p_received_in" : "p_source_account", "cash"}, {"p_note", ""}},
                                         requestId);
        // A conflict, and not the kept answer: handing that back would tell the client its 1 had
        // been lent or borrowed when it had not.
        EXPECT_EQ(otherCall.status, 409) << otherCall.body.toStdString();
        EXPECT_EQ(errorMessage(otherCall), "This request was already used for something else");
        // The same function, parameters and id from a full-control member, who may make these
        // calls on his own account, so what is refused is his use of the owner's attempt.
        const TestReply otherMember = send(function, params, requestId, w.fullControl);
        EXPECT_EQ(otherMember.status, 409) << otherMember.body.toStdString();
        // One reading covers both refusals.
        EXPECT_EQ(books(), afterFirst);
    }
}

// A delete sent again under its attempt answers as the first send did, rather than "not found"
// for what it deleted; a new attempt on the deleted document is still told it is gone.
TEST_F(Attempts, EachDeleteSentAgainAnswersAsTheFirst)
{
    const LedgerClient c(w.ownerA, w.businessA);
    ASSERT_EQ(c.setOpening("cash", 5000.0).status, 200);
    const qint64 rice = c.addItem("Rice", 10, 40, 60);
    // An item that neither the invoice nor the bill below uses, kept for delete_item_secure.
    const qint64 empty = c.addItem("Empty shelf", 0, 0, 10);
    const QJsonArray invoiceLines{invoiceLine(rice, 2, 60)};
    const qint64 invoice = c.createOk(invoiceHeaderFor(invoiceLines), invoiceLines).value("invoice_id").toInteger();
    const qint64 bill = c.createBillOk({purchaseLine(rice, 5, 40)}).value("bill_id").toInteger();
    const TestReply expense = c.createExpense("Rent", 500.0, "cash");
    ASSERT_EQ(expense.status, 200) << expense.body.toStdString();
    const qint64 expenseId = expense.json().object().value("expense_id").toInteger();
    const qint64 entry = c.manualOk("cash", "in", 250);

    // Each delete gets a document of its own, so one round's delete doesn't take away what another
    // round is to delete.
    const struct {
        const char *function;
        QJsonObject params;
    } deletes[] = {
        {"delete_invoice", {{"p_invoice_id", invoice}}},
        {"delete_purchase_bill", {{"p_bill_id", bill}}},
        {"delete_expense", {{"p_expense_id", expenseId}}},
        {"delete_item_secure", {{"p_item_id", empty}}},
        {"delete_account_manual_entry", {{"p_entry_id", entry}}},
    };
    for (const auto &d : deletes) {
        SCOPED_TRACE(d.function);
        const QString requestId = newRequestId();
        const TestReply first = send(d.function, d.params, requestId);
        ASSERT_EQ(first.status, 200) << first.body.toStdString();
        // The delete has already taken effect in this reading. Were the repeat to run the delete
        // once more, it would meet a missing document and the status check below would fail.
        const QString afterFirst = books();
        const TestReply again = send(d.function, d.params, requestId);
        ASSERT_EQ(again.status, 200) << again.body.toStdString();
        EXPECT_EQ(again.json(), first.json());
        EXPECT_EQ(books(), afterFirst);
        // The same parameters under a fresh id count as a new request, so the kept answer must not
        // be used. Any error status will do, as the five functions need not agree on one.
        const TestReply anew = send(d.function, d.params, newRequestId());
        EXPECT_GE(anew.status, 400) << anew.body.toStdString();
        EXPECT_EQ(books(), afterFirst);
    }
}

// Answers are kept while a client may still send its attempt again: a business's answers older
// than thirty days go with its next named call, younger ones and other businesses' stay.
TEST_F(Attempts, OldAnswersGoWithTheNextNamedCallOfTheirBusiness)
{
    const LedgerClient c(w.ownerA, w.businessA);
    ASSERT_EQ(c.setOpening("cash", 5000.0).status, 200);
    auto db = TestBackend::admin();
    // Writes an answer directly with a chosen age, since a test can't wait a month. $3 is the age,
    // taken off now(), and each row gets a random request id so that the rows don't collide with
    // each other or with the call below.
    const char *keep = "INSERT INTO zentu_attempts.answers (business_id, request_id, user_id, function_name, answer,"
                       " created_at) VALUES ($1, gen_random_uuid(), $2, 'give_udhar', '{}', now() - $3::interval)";
    // One row on either side of the thirty days for business A, and an old one for business B,
    // which makes no call here.
    db->exec(keep, {w.businessA.toUtf8(), w.ownerA.toUtf8(), "31 days"});
    db->exec(keep, {w.businessA.toUtf8(), w.ownerA.toUtf8(), "29 days"});
    db->exec(keep, {w.businessB.toUtf8(), w.ownerB.toUtf8(), "31 days"});

    // The named call that sets off the clearing. It also leaves an answer of its own, the one of
    // age 0 below.
    const TestReply moved = send("transfer_between_accounts",
                                 {{"p_from_account", "cash"}, {"p_to_account", "bank"}, {"p_amount", 10}, {"p_note", ""}},
                                 newRequestId());
    ASSERT_EQ(moved.status, 200) << moved.body.toStdString();
    // Whole days of age, oldest first, as one text. The day field drops the hours and seconds
    // passed since the insert, so the row made 29 days old reads 29.
    const auto ages = [&](const QString &business) {
        return db->exec("SELECT string_agg(extract(day FROM now() - created_at)::text, ',' ORDER BY created_at)"
                        " FROM zentu_attempts.answers WHERE business_id = $1",
                        {business.toUtf8()})
            .text(0, 0)
            .toStdString();
    };
    // Of 31, 29 and 0 the 31 is gone: the old answer was cleared, the younger one kept and the
    // transfer's own added.
    EXPECT_EQ(ages(w.businessA), "29,0");
    EXPECT_EQ(ages(w.businessB), "31");
}

// Here no send can rely on an earlier one having finished, so the server has to settle among the
// six which one moves the money.
TEST_F(Attempts, SendsOfOneAttemptAtTheSameMomentMoveOnce)
{
    const LedgerClient c(w.ownerA, w.businessA);
    ASSERT_EQ(c.setOpening("cash", 5000.0).status, 200);
    const QString requestId = newRequestId();
    // send() builds a client of its own on every run, so the sends share only the id and the
    // fixture's values, which they read and don't change.
    const std::vector<TestReply> replies = sendTogether(6, [&] {
        return send("transfer_between_accounts",
                    {{"p_from_account", "cash"}, {"p_to_account", "bank"}, {"p_amount", 700}, {"p_note", ""}}, requestId);
    });
    // The late sends are neither refused nor told to retry: all six get 200 and the same answer.
    for (const TestReply &reply : replies) {
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        EXPECT_EQ(reply.json(), replies[0].json());
    }
    // Bank had no opening amount, so one move reads 0 + 700 = 700. A second move would add a line
    // ending in 1400.00.
    EXPECT_EQ(ledgerLines(w.businessA, "bank"), QStringList{"in 700.00 -> 700.00"});
}

} // namespace
