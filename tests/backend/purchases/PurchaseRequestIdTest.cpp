// A new purchase bill or expense sent again under the id its client gave the attempt, its answer
// lost on the way back, is stored once: the second send answers with what the first stored,
// alone or at the same moment, and brings in no more stock, posts no more money and takes no
// more numbers.
#include "PurchasesClient.h"
#include "SendTogether.h"

#include <QSet>
#include <vector>

namespace {

// The malformed ids a client might send, each of a kind of its own.
const QList<QJsonValue> &malformedIds()
{
    static const QList<QJsonValue> ids{QJsonValue(12), QJsonValue("abc"), QJsonValue(QJsonObject{{"id", 1}}),
                                       QJsonValue("0a1b2c3d-0000-0000-0000-00000000000g"), QJsonValue(true)};
    return ids;
}

class PurchaseBillRequestId : public PurchasesFixture {
protected:
    qint64 numbersIssued(const QString &business) const
    {
        return BusinessWorld::count("SELECT purchase_bill_current_number FROM business_profiles WHERE business_id = $1",
                                    {business.toUtf8()});
    }
};

TEST_F(PurchaseBillRequestId, TheSameAttemptSentAgainIsStoredOnce)
{
    const qint64 kettle = owner->addItem("Kettle", 0, 0);
    const QJsonArray lines{purchaseLine(kettle, 4, 250, 18)};
    const QString requestId = newRequestId();
    const QJsonObject bill = purchaseBill(lines, {{"payment_mode", "credit"}, {"request_id", requestId}});

    const TestReply first = owner->createBill(bill, lines);
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    const PurchaseBooks afterFirst = PurchaseBooks::read(w.businessA);
    const qint64 numbered = numbersIssued(w.businessA);
    const TestReply again = owner->createBill(bill, lines);
    ASSERT_EQ(again.status, 200) << again.body.toStdString();
    EXPECT_EQ(again.json(), first.json()) << "the second send answers with the stored bill";
    EXPECT_EQ(PurchaseBooks::read(w.businessA), afterFirst) << "and stores, brings in and posts nothing more";
    EXPECT_EQ(numbersIssued(w.businessA), numbered) << "nor takes a number";

    // Without an id, or with another, each send is a bill of its own.
    const qint64 firstId = first.json().object().value("bill_id").toInteger();
    const qint64 unnamed = owner->createBillOk(lines).value("bill_id").toInteger();
    const qint64 other = owner->createBillOk(lines, {{"request_id", newRequestId()}}).value("bill_id").toInteger();
    EXPECT_EQ(QSet<qint64>({firstId, unnamed, other}).size(), 3);
    EXPECT_EQ(PurchaseBooks::read(w.businessA).bills, afterFirst.bills + 2);

    // The id is the member's own within the business: another business stores its own bill under
    // it, and another member of this one is refused rather than answered with someone else's.
    PurchasesClient ownerB(w.ownerB, w.businessB);
    const QJsonArray plain{purchaseLine(std::nullopt, 1, 10)};
    const QJsonObject inB = ownerB.createBillOk(plain, {{"request_id", requestId}});
    EXPECT_EQ(inB.value("bill_number").toString(), first.json().object().value("bill_number").toString());
    const PurchaseBooks beforeMember = PurchaseBooks::read(w.businessA);
    const TestReply member = as(biller).createBill(purchaseBill(plain, {{"request_id", requestId}}), plain);
    EXPECT_EQ(member.status, 409) << member.body.toStdString();
    EXPECT_EQ(errorMessage(member), "This request was already used for something else");
    EXPECT_EQ(PurchaseBooks::read(w.businessA), beforeMember);
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

TEST_F(PurchaseBillRequestId, SendsAtTheSameMomentMakeOneBill)
{
    const qint64 rice = owner->addItem("Rice", 0, 0);
    const QJsonArray lines{purchaseLine(rice, 25, 40)};
    const QJsonObject bill = purchaseBill(lines, {{"request_id", newRequestId()}});
    const std::vector<TestReply> replies = sendTogether(6, [&] { return owner->createBill(bill, lines); });

    QSet<qint64> ids;
    for (const TestReply &reply : replies) {
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        ids.insert(reply.json().object().value("bill_id").toInteger());
    }
    EXPECT_EQ(ids.size(), 1);
    const PurchaseBooks books = PurchaseBooks::read(w.businessA);
    EXPECT_EQ(books.bills, 1);
    EXPECT_EQ(books.stock.value(rice), "25");
    EXPECT_EQ(books.balances.value("cash"), "-1000");
}

TEST_F(PurchaseBillRequestId, AnIdThatIsNoUuidIsRefusedAndWritesNothing)
{
    const QJsonArray lines{purchaseLine(std::nullopt, 1, 10)};
    const PurchaseBooks before = PurchaseBooks::read(w.businessA);
    for (const QJsonValue &id : malformedIds()) {
        const TestReply reply = owner->createBill(purchaseBill(lines, {{"request_id", id}}), lines);
        EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply), "\"request_id\" must be a UUID");
    }
    EXPECT_EQ(PurchaseBooks::read(w.businessA), before);
}

class ExpenseRequestId : public PurchasesFixture {
protected:
    // create_expense of a claimed GST expense paid from the bank, under `requestId`.
    static TestReply send(const PurchasesClient &client, const QJsonValue &requestId, double amount = 1000)
    {
        return client.rpc("create_expense", {{"p_category", "Rent"}, {"p_amount", amount},
                                             {"p_source_account", "bank"}, {"p_expense_type", "gst_expense"},
                                             {"p_amount_type", "tax_exclusive"}, {"p_tax_rate", 18.0},
                                             {"p_claim_itc", true}, {"p_request_id", requestId}});
    }
};

TEST_F(ExpenseRequestId, TheSameAttemptSentAgainIsRecordedOnce)
{
    const QString requestId = newRequestId();
    const TestReply first = send(*owner, requestId);
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    const PurchaseBooks afterFirst = PurchaseBooks::read(w.businessA);
    EXPECT_EQ(afterFirst.balances.value("bank"), "-1180");
    const TestReply again = send(*owner, requestId);
    ASSERT_EQ(again.status, 200) << again.body.toStdString();
    EXPECT_EQ(again.json(), first.json()) << "the second send answers with the recorded expense";
    EXPECT_EQ(PurchaseBooks::read(w.businessA), afterFirst) << "and records and posts nothing more";

    // Without an id (as callers before it send), or with another, each send is an expense of its own.
    ASSERT_EQ(owner->createExpense("Rent", 1000.0, "bank", "gst_expense", "tax_exclusive", 18.0, true).status, 200);
    ASSERT_EQ(send(*owner, newRequestId()).status, 200);
    ASSERT_EQ(send(*owner, QJsonValue::Null).status, 200);
    EXPECT_EQ(PurchaseBooks::read(w.businessA).expenses, afterFirst.expenses + 3);

    // The id is the member's own within the business.
    PurchasesClient ownerB(w.ownerB, w.businessB);
    const TestReply inB = send(ownerB, requestId);
    EXPECT_EQ(inB.status, 200) << inB.body.toStdString();
    EXPECT_EQ(PurchaseBooks::read(w.businessB).expenses, 1);
    const PurchaseBooks beforeMember = PurchaseBooks::read(w.businessA);
    const TestReply member = send(as(w.fullControl), requestId);
    EXPECT_EQ(member.status, 409) << member.body.toStdString();
    EXPECT_EQ(errorMessage(member), "This request was already used for something else");
    EXPECT_EQ(PurchaseBooks::read(w.businessA), beforeMember);
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

TEST_F(ExpenseRequestId, SendsAtTheSameMomentMakeOneExpense)
{
    const QString requestId = newRequestId();
    const std::vector<TestReply> replies = sendTogether(6, [&] { return send(*owner, requestId, 500); });

    QSet<qint64> ids;
    for (const TestReply &reply : replies) {
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        ids.insert(reply.json().object().value("expense_id").toInteger());
    }
    EXPECT_EQ(ids.size(), 1);
    const PurchaseBooks books = PurchaseBooks::read(w.businessA);
    EXPECT_EQ(books.expenses, 1);
    EXPECT_EQ(books.balances.value("bank"), "-590");
}

TEST_F(ExpenseRequestId, AnIdThatIsNoUuidIsRefusedAndWritesNothing)
{
    const PurchaseBooks before = PurchaseBooks::read(w.businessA);
    for (const QJsonValue &id : malformedIds()) {
        const TestReply reply = send(*owner, id);
        EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
    }
    EXPECT_EQ(PurchaseBooks::read(w.businessA), before);
}

} // namespace
