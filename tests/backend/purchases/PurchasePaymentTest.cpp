// Paying a supplier is compared with what is due in whole paise, under the bill's lock: the due
// the screens show is taken in full, nothing above it or at or below zero is, and a settled
// bill leaves no liability.
#include "PurchasesClient.h"

#include <QThread>
#include <memory>
#include <vector>

namespace {

using PurchasePayment = PurchasesFixture;

// The order of the steps matters: the refusals run while the whole 30.30 is still due, because one
// expected message quotes that figure. Only then do two payments settle the bill, and the deletion
// comes last, so its balances show what the payments had added.
TEST_F(PurchasePayment, TheDisplayedDueIsTakenAndAnythingOutsideItIsRefused)
{
    // Three lines of 10.10 on credit: a grand total sent as 30.299999999999997, stored as 30.30.
    const QJsonArray lines{purchaseLine(std::nullopt, 1, 10.10), purchaseLine(std::nullopt, 1, 10.10),
                           purchaseLine(std::nullopt, 1, 10.10)};
    const qint64 billId = owner->createBillOk(lines, {{"payment_mode", "credit"}}).value("bill_id").toInteger();
    // Without the credit mode the same lines are paid in cash on creation, so this bill accounts
    // for 30.30 of the cash figures further down.
    const qint64 cashBill = owner->createBillOk(lines).value("bill_id").toInteger();
    // Read after both bills exist, so that their own postings are not taken for a change made by a
    // refused payment.
    const PurchaseBooks before = PurchaseBooks::read(w.businessA);

    // The amount is a QJsonValue rather than a double because JSON has no number for NaN or
    // infinity; those cases go as strings.
    struct Case {
        const char *name;
        qint64 bill;
        QJsonValue amount;
        QString mode;
        QString message;
    };
    // In whole paise 0.004 is 0, hence the same message as zero, while 30.31 is 3031 against the
    // 3030 due.
    const QList<Case> refused{
        {"zero", billId, 0.0, "cash", "Please enter a valid payment amount"},
        {"negative", billId, -5.0, "cash", "Please enter a valid payment amount"},
        {"below half a paisa", billId, 0.004, "cash", "Please enter a valid payment amount"},
        {"not a number", billId, "NaN", "cash", "Please enter a valid payment amount"},
        {"infinite", billId, "Infinity", "cash", "Please enter a valid payment amount"},
        {"one paisa above the due", billId, 30.31, "cash", "Amount cannot be greater than due amount (Rs. 30.30)"},
        {"out of another account", billId, 10.0, "credit", "Payment mode must be cash or bank"},
        {"a bill paid in cash", cashBill, 1.0, "cash", "This purchase bill is already fully paid"},
        {"a bill that does not exist", billId + 1000, 1.0, "cash", "Purchase bill not found"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        const TestReply reply = owner->payBill(c.bill, c.amount, c.mode);
        // Any 4xx passes, but a server error does not; the message tells which rule refused the
        // payment.
        EXPECT_GE(reply.status, 400) << reply.body.toStdString();
        EXPECT_LT(reply.status, 500) << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply), c.message);
    }
    EXPECT_EQ(PurchaseBooks::read(w.businessA), before);

    // 10 from the bank, then the 20.30 left, as shown, in cash.
    TestReply reply = owner->payBill(billId, 10.0, "bank", "  first part  ");
    // The next payment relies on this one having been taken: 30.30 less 10 leaves exactly 20.30.
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_EQ(reply.json().object().value("payment_status").toString(), "partial");
    reply = owner->payBill(billId, 20.30, "cash");
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_EQ(reply.json().object().value("payment_status").toString(), "paid");
    EXPECT_EQ(reply.json().object().value("due_amount").toDouble(), 0.0);

    const PurchaseBooks after = PurchaseBooks::read(w.businessA);
    EXPECT_EQ(after.balances.value("liability"), "0");
    EXPECT_EQ(after.balances.value("bank"), "-10");
    EXPECT_EQ(after.balances.value("cash"), "-50.6");   // the cash bill's 30.30 and 20.30
    // Newest first, so index 1 is the bank payment, whose note was sent with spaces around it and
    // is expected without them.
    const QJsonArray payments = owner->rows(QStringLiteral("purchase_bill_payments?select=amount,payment_mode,note"
                                                           "&purchase_bill_id=eq.%1&order=id.desc").arg(billId));
    ASSERT_EQ(payments.size(), 2);
    EXPECT_EQ(payments[1].toObject().value("note").toString(), "first part");
    EXPECT_EQ(payments[1].toObject().value("payment_mode").toString(), "bank");
    EXPECT_EQ(owner->payBill(billId, 0.01).status, 400);
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");

    // Deleting the bill takes its payments' postings with it.
    ASSERT_EQ(owner->deleteBill(billId).status, 200);
    // Cash goes from -50.6 back to -30.3: the 20.30 payment is undone, and the other bill's cash
    // stays spent.
    const PurchaseBooks gone = PurchaseBooks::read(w.businessA);
    EXPECT_EQ(gone.balances.value("bank"), "0");
    EXPECT_EQ(gone.balances.value("cash"), "-30.3");
    EXPECT_EQ(gone.payments, 0);
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

TEST_F(PurchasePayment, PaymentsOfTheSameDueAtOnceTakeItOnlyOnce)
{
    // One line of 500, so each of the six payments below asks for the full due.
    const qint64 billId = owner->createBillOk({purchaseLine(std::nullopt, 1, 500)}, {{"payment_mode", "credit"}})
                              .value("bill_id").toInteger();
    // Sized before the threads start, so each one writes only its own element and the vector never
    // reallocates under them.
    std::vector<TestReply> replies(6);
    std::vector<std::unique_ptr<QThread>> threads;
    // The index is captured by value because the loop goes on changing it. Odd threads pay as the
    // biller and even ones as the owner, so the due must hold between members too.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back(QThread::create([&, t] { replies[t] = as(t % 2 ? biller : w.ownerA).payBill(billId, 500.0); }));
    for (auto &thread : threads)
        thread->start();
    // All threads must end before the replies are read, and before the locals they hold by
    // reference go away.
    for (auto &thread : threads)
        thread->wait();

    // Which payment wins is not fixed, so successes are counted, and every other reply must find
    // the bill already settled.
    int taken = 0;
    for (const TestReply &reply : replies) {
        if (reply.status == 200)
            ++taken;
        else
            EXPECT_EQ(errorMessage(reply), "This purchase bill is already fully paid") << reply.body.toStdString();
    }
    EXPECT_EQ(taken, 1);
    const PurchaseBooks books = PurchaseBooks::read(w.businessA);
    // Had all six been taken, cash would stand at -3000.
    EXPECT_EQ(books.balances.value("cash"), "-500");
    EXPECT_EQ(books.balances.value("liability"), "0");
    EXPECT_EQ(books.payments, 1);
}

} // namespace
