// A new invoice or payment sent again under the id its client gave the attempt, its answer lost on
// the way back, is stored once: the second send answers with what the first stored, alone or at
// the same moment, and takes no more stock, money or numbers.
#include "InvoicesFixture.h"
#include "SendTogether.h"

#include <QJsonArray>
#include <vector>

namespace {

class InvoiceRequestId : public InvoicesFixture<> {
protected:
    TestReply pay(const InvoicesClient &client, qint64 invoiceId, double amount, const QString &requestId) const
    {
        return client.rpc("pay_invoice", {{"p_invoice_id", invoiceId}, {"p_amount", amount}, {"p_payment_mode", "cash"},
                                          {"p_note", ""}, {"p_request_id", requestId}});
    }
};

TEST_F(InvoiceRequestId, TheSameAttemptSentAgainIsStoredOnce)
{
    const qint64 rice = owner->addItem("Rice", 10, 40);
    const QJsonArray lines{invoiceLine(rice, 2, 55)};
    const QString requestId = newRequestId();
    const QJsonObject header = invoiceHeaderFor(lines, {{"payment_mode", "credit"}, {"initial_paid_amount", 50.0},
                                                        {"request_id", requestId}});

    const QJsonObject first = owner->createOk(header, lines);
    const BusinessBooks afterFirst = BusinessBooks::read(w.businessA);
    const QJsonObject again = owner->createOk(header, lines);
    EXPECT_EQ(again, first) << "the second send answers with the stored invoice";
    EXPECT_EQ(BusinessBooks::read(w.businessA), afterFirst) << "and stores, takes and posts nothing more";

    // Without an id, or with another, each send is an invoice of its own.
    const QJsonObject unnamed = owner->createOk(invoiceHeaderFor(lines), lines);
    const QJsonObject other = owner->createOk(invoiceHeaderFor(lines, {{"request_id", newRequestId()}}), lines);
    EXPECT_NE(unnamed.value("invoice_id"), first.value("invoice_id"));
    EXPECT_NE(other.value("invoice_id"), unnamed.value("invoice_id"));
    EXPECT_EQ(BusinessBooks::read(w.businessA).invoices, afterFirst.invoices + 2);

    // The id is the member's own within the business: another business stores its own invoice under
    // it, and another member of this one is refused rather than answered with someone else's.
    InvoicesClient ownerB(w.ownerB, w.businessB);
    const QJsonObject inB = ownerB.createOk(invoiceHeader(10, {{"request_id", requestId}}),
                                            {invoiceLine(std::nullopt, 1, 10)});
    EXPECT_EQ(inB.value("invoice_number").toString(), first.value("invoice_number").toString());
    const BusinessBooks beforeMember = BusinessBooks::read(w.businessA);
    const TestReply member = as(invoicer).create(invoiceHeader(10, {{"request_id", requestId}}),
                                                 {invoiceLine(std::nullopt, 1, 10)});
    EXPECT_EQ(member.status, 409) << member.body.toStdString();
    EXPECT_EQ(errorMessage(member), "This request was already used for something else");
    EXPECT_EQ(BusinessBooks::read(w.businessA), beforeMember);
}

TEST_F(InvoiceRequestId, SendsAtTheSameMomentMakeOneInvoice)
{
    const qint64 oil = owner->addItem("Oil", 50, 100);
    const QJsonArray lines{invoiceLine(oil, 3, 150)};
    const QJsonObject header = invoiceHeaderFor(lines, {{"request_id", newRequestId()}});
    const std::vector<TestReply> replies = sendTogether(6, [&] { return owner->create(header, lines); });
    QSet<qint64> ids;
    for (const TestReply &reply : replies) {
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        ids.insert(reply.json().object().value("invoice_id").toInteger());
    }
    EXPECT_EQ(ids.size(), 1);
    const BusinessBooks books = BusinessBooks::read(w.businessA);
    EXPECT_EQ(books.invoices, 1);
    EXPECT_EQ(books.stock.value(oil), "47");
}

TEST_F(InvoiceRequestId, APaymentSentAgainIsTakenOnce)
{
    const auto credit = [&] {
        return owner->createOk(invoiceHeader(500, {{"payment_mode", "credit"}}), {invoiceLine(std::nullopt, 1, 500)})
            .value("invoice_id").toInteger();
    };
    const qint64 invoiceId = credit();
    const QString requestId = newRequestId();
    const TestReply first = pay(*owner, invoiceId, 100, requestId);
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    const BusinessBooks afterFirst = BusinessBooks::read(w.businessA);
    const TestReply again = pay(*owner, invoiceId, 100, requestId);
    ASSERT_EQ(again.status, 200) << again.body.toStdString();
    EXPECT_EQ(again.json().object(), first.json().object());
    EXPECT_EQ(BusinessBooks::read(w.businessA), afterFirst);

    // Six sends at once of another attempt: one payment, every answer naming it.
    const QString together = newRequestId();
    QSet<qint64> paymentIds;
    for (const TestReply &reply : sendTogether(6, [&] { return pay(*owner, invoiceId, 50, together); })) {
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        paymentIds.insert(reply.json().object().value("payment_id").toInteger());
    }
    EXPECT_EQ(paymentIds.size(), 1);
    const BusinessBooks books = BusinessBooks::read(w.businessA);
    EXPECT_EQ(books.payments, afterFirst.payments + 1);
    EXPECT_EQ(books.balances.value("receivable"), "350");

    // An attempt's id names one payment: sent for another invoice, it is refused.
    const TestReply elsewhere = pay(*owner, credit(), 100, requestId);
    EXPECT_EQ(elsewhere.status, 409) << elsewhere.body.toStdString();
    EXPECT_EQ(errorMessage(elsewhere), "This payment was already recorded against another invoice");
    // Another member sending it is refused, and nothing moves.
    const BusinessBooks beforeMember = BusinessBooks::read(w.businessA);
    const TestReply member = pay(as(w.fullControl), invoiceId, 100, requestId);
    EXPECT_EQ(member.status, 409) << member.body.toStdString();
    EXPECT_EQ(errorMessage(member), "This request was already used for something else");
    EXPECT_EQ(BusinessBooks::read(w.businessA), beforeMember);
}

TEST_F(InvoiceRequestId, AnIdThatIsNoUuidIsRefusedAndWritesNothing)
{
    const BusinessBooks before = BusinessBooks::read(w.businessA);
    for (const QJsonValue &id : {QJsonValue(12), QJsonValue("abc"), QJsonValue(QJsonObject{{"id", 1}}),
                                 QJsonValue("0a1b2c3d-0000-0000-0000-00000000000g"), QJsonValue(true)}) {
        const TestReply reply = owner->create(invoiceHeader(10, {{"request_id", id}}), {invoiceLine(std::nullopt, 1, 10)});
        EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply), "\"request_id\" must be a UUID");
    }
    EXPECT_EQ(BusinessBooks::read(w.businessA), before);
}

} // namespace
