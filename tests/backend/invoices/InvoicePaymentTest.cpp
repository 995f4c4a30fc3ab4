// Payments are compared with what is due in whole paise: the due the screens show is taken in
// full, nothing above it or at or below zero is, and a settled invoice leaves no receivable.
#include "InvoicesFixture.h"

#include <QJsonArray>

namespace {

// The credit invoice made here is the starting point for the part-payment test; the other tests
// write their own sales. Refusals are proved by comparing whole BusinessBooks snapshots, so a
// stray ledger entry or a moved counter fails them too.
class InvoicePayment : public InvoicesFixture<> {
protected:
    // A credit invoice of three lines of 10.10: its grand total, sent as 30.299999999999997, is
    // stored as the lines' 30.30.
    qint64 threeTimesTenTen() const
    {
        const QJsonArray lines{invoiceLine(std::nullopt, 1, 10.10), invoiceLine(std::nullopt, 1, 10.10),
                               invoiceLine(std::nullopt, 1, 10.10)};
        // The sum has to be made in doubles. A literal 30.30 would already be the rounded figure
        // and would leave the rounding of the header's total untried.
        const double total = 10.10 + 10.10 + 10.10;
        // Credit with no initial amount leaves the whole total due. The cash default of
        // invoiceHeader would settle the invoice at once and leave nothing for pay() to take.
        return owner->createOk(invoiceHeader(total, {{"payment_mode", "credit"}}), lines).value("invoice_id").toInteger();
    }
};

TEST_F(InvoicePayment, TheDisplayedDueIsTakenAndAnythingOutsideItIsRefused)
{
    const qint64 invoiceId = threeTimesTenTen();
    // Read after the invoice is written, so that only a refused payment could make a later
    // snapshot differ.
    const BusinessBooks before = BusinessBooks::read(w.businessA);

    struct Case {
        const char *name;
        // A JSON value rather than a double, because JSON has no number for NaN or infinity and
        // those cases travel as strings.
        QJsonValue amount;
        QString mode;
        QString message;
    };
    // Each row breaks one rule only: 0.004 is 0.4 paise and rounds to nothing, 30.31 is 3031 paise
    // against 3030 due, and the "upi" row asks for an amount that would otherwise be accepted.
    const QList<Case> refused{
        {"zero", 0.0, "cash", "Please enter a valid payment amount"},
        {"negative", -5.0, "cash", "Please enter a valid payment amount"},
        {"below half a paisa", 0.004, "cash", "Please enter a valid payment amount"},
        {"not a number", "NaN", "cash", "Please enter a valid payment amount"},
        {"infinite", "Infinity", "cash", "Please enter a valid payment amount"},
        {"one paisa above the due", 30.31, "cash", "Amount cannot be greater than due amount (Rs. 30.30)"},
        {"into another account", 10.0, "upi", "Payment mode must be cash or bank"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        const TestReply reply = owner->pay(invoiceId, c.amount, c.mode);
        EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply), c.message);
        EXPECT_EQ(BusinessBooks::read(w.businessA), before);
    }

    // 10 into the bank, then the 20.30 left, as shown, in cash.
    TestReply reply = owner->pay(invoiceId, 10.0, "bank", "  first part  ");
    // An assertion that stops the test, since the second payment is the exact remainder only if
    // this one was stored.
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_EQ(reply.json().object().value("payment_status").toString(), "partial");
    reply = owner->pay(invoiceId, 20.30, "cash");
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const QJsonObject settled = reply.json().object();
    EXPECT_EQ(settled.value("payment_status").toString(), "paid");
    EXPECT_EQ(settled.value("due_amount").toDouble(), 0.0);
    EXPECT_EQ(settled.value("paid_amount").toDouble(), 30.30);

    const BusinessBooks after = BusinessBooks::read(w.businessA);
    // Balances are compared as text with trailing zeros trimmed, so 20.30 reads "20.3" and an
    // emptied account reads "0".
    EXPECT_EQ(after.balances.value("receivable"), "0");
    EXPECT_EQ(after.balances.value("bank"), "10");
    EXPECT_EQ(after.balances.value("cash"), "20.3");
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
    const QJsonArray payments = owner->rows(QStringLiteral("invoice_payments?select=amount,payment_mode,note"
                                                           "&invoice_id=eq.%1&order=id.asc").arg(invoiceId));
    // Ordering by id puts the bank payment first. The size is asserted before the rows are
    // indexed, and the note sent with spaces around it must come back trimmed.
    ASSERT_EQ(payments.size(), 2);
    EXPECT_EQ(payments[0].toObject().value("note").toString(), "first part");

    // Nothing is due any more.
    reply = owner->pay(invoiceId, 0.01, "cash");
    // Even the smallest whole amount, one paisa, is refused, and with the message for a settled
    // invoice rather than the one for exceeding the due.
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(errorMessage(reply), "This invoice is already fully paid");
}

TEST_F(InvoicePayment, AmountsCollectedWhenACreditInvoiceIsWritten)
{
    struct Case {
        const char *name;
        QJsonObject header;
        QString status;      // empty: refused with `message`
        double paid;
        double due;
        QString message;
    };
    // The total is 100 in each case. 99.99995 falls short by far less than half a paisa, so it
    // counts as 100.00 and leaves no due, while 100.01 is a full paisa over and is refused.
    const QList<Case> cases{
        {"nothing collected", {{"initial_paid_amount", 0.0}}, "unpaid", 0, 100, {}},
        {"part into the bank", {{"initial_paid_amount", 40.0}, {"initial_payment_mode", "bank"}}, "partial", 40, 60, {}},
        {"all but a sliver", {{"initial_paid_amount", 99.99995}}, "paid", 100, 0, {}},
        {"more than the total", {{"initial_paid_amount", 100.01}}, {}, 0, 0,
         "Collected amount cannot be greater than grand total"},
        {"negative", {{"initial_paid_amount", -5.0}}, {}, 0, 0, "Collected amount cannot be negative"},
        {"into another account", {{"initial_paid_amount", 5.0}, {"initial_payment_mode", "upi"}}, {}, 0, 0,
         "The collected amount goes into cash or bank"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject header = c.header;
        // The mode must be credit for the collected amount to matter: a bank sale sent with 5
        // collected is still paid whole, as the next test shows.
        header.insert("payment_mode", "credit");
        // Read afresh for each case, because accepted invoices pile up in the same business: the
        // first leaves 100 receivable and the second adds 60.
        const BusinessBooks before = BusinessBooks::read(w.businessA);
        const TestReply reply = owner->create(invoiceHeader(100, header), {invoiceLine(std::nullopt, 4, 25)});
        if (c.status.isEmpty()) {
            EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
            EXPECT_EQ(errorMessage(reply), c.message);
            EXPECT_EQ(BusinessBooks::read(w.businessA), before);
            continue;
        }
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        const QJsonObject answer = reply.json().object();
        EXPECT_EQ(answer.value("payment_status").toString(), c.status);
        EXPECT_EQ(answer.value("paid_amount").toDouble(), c.paid);
        EXPECT_EQ(answer.value("due_amount").toDouble(), c.due);
        // The receivable holds exactly what is due, in paise.
        const BusinessBooks after = BusinessBooks::read(w.businessA);
        // Only the change is checked, not the balance itself. An account without a row reads as an
        // empty text and so counts as 0.
        EXPECT_DOUBLE_EQ(after.balances.value("receivable").toDouble() - before.balances.value("receivable").toDouble(),
                         c.due);
    }
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

TEST_F(InvoicePayment, CashAndBankSalesArePaidAtOnceIntoTheirAccount)
{
    const QJsonObject cash = owner->createOk(invoiceHeader(120), {invoiceLine(std::nullopt, 1, 120)});
    // The 5 given as collected has no effect on a bank sale: all 80 goes into the bank.
    const QJsonObject bank = owner->createOk(invoiceHeader(80, {{"payment_mode", "bank"}, {"initial_paid_amount", 5.0}}),
                                             {invoiceLine(std::nullopt, 1, 80)});
    for (const QJsonObject &answer : {cash, bank}) {
        EXPECT_EQ(answer.value("payment_status").toString(), "paid");
        EXPECT_EQ(answer.value("due_amount").toDouble(), 0.0);
        EXPECT_EQ(answer.value("paid_amount").toDouble(), answer.value("grand_total").toDouble());
    }
    const BusinessBooks books = BusinessBooks::read(w.businessA);
    EXPECT_EQ(books.balances.value("cash"), "120");
    EXPECT_EQ(books.balances.value("bank"), "80");
    EXPECT_EQ(books.balances.value("receivable"), "0");
    // Money taken by the sale itself is posted to the account without a row in invoice_payments;
    // the table stays empty until pay() succeeds.
    EXPECT_EQ(books.payments, 0);
    const TestReply reply = owner->pay(cash.value("invoice_id").toInteger(), 1.0);
    EXPECT_EQ(errorMessage(reply), "This invoice is already fully paid");
}

} // namespace
