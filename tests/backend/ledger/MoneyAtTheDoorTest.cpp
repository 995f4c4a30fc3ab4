// Every amount a client sends is taken to the paisa once, where it enters, and then stored,
// posted and compared as that one value: what a row stores is what the ledger moved for it.
#include "LedgerClient.h"

#include <functional>

namespace {

// Sets a row read back from its table beside the ledger entries that refer to it, so one expected
// list covers both sides of a movement. Requests go out through the client helpers, while the
// results are read by SQL over the admin connection as PostgreSQL's own text, where 100.00 keeps
// its two decimals.
class MoneyAtTheDoor : public PurchasesFixture {
protected:
    LedgerClient book() const { return LedgerClient(w.ownerA, w.businessA); }
    // Gives only the first column of the first row, so a query handed to it should return a single
    // value.
    QString text(const QByteArray &sql, const QList<PgParam> &params) const
    {
        return TestBackend::admin()->exec(sql, params).text(0, 0);
    }
    // The stored amount of one row, and every ledger entry of its reference: "cash in 33.34".
    QStringList storedAndPosted(const char *table, const char *column, const char *referenceType, qint64 id) const
    {
        // The id travels as text and the SQL casts it back with $1::bigint. Table and column names
        // can't be bound as parameters and are joined into the statement, so pass literals only.
        // The column may be an expression: in "total_given || '/' || balance" the added ::text
        // applies to balance alone, and the || makes the whole text anyway.
        const QByteArray key = QByteArray::number(id);
        QStringList seen{text("SELECT " + QByteArray(column) + "::text FROM public." + QByteArray(table)
                                  + " WHERE id = $1::bigint",
                              {key})};
        // The expected lists depend on this order by id, such as cash before receivable for a
        // payment.
        const PgResult entries = TestBackend::admin()->exec(
            "SELECT account_type || ' ' || direction || ' ' || amount::text FROM account_ledger_entries "
            "WHERE business_id = $1 AND reference_type = $2 AND reference_id = $3::bigint ORDER BY id",
            {w.businessA.toUtf8(), QByteArray(referenceType), key});
        for (int i = 0; i < entries.rows(); ++i)
            seen << entries.text(i, 0);
        return seen;
    }
    // A refused reply is reported with EXPECT because ASSERT can't be used in a function that
    // returns a value. The test then goes on with id 0 if the reply holds no number under the key.
    qint64 idOf(const TestReply &reply, const char *key) const
    {
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.json().object().value(key).toInteger();
    }
    qint64 creditInvoice(double total, const QJsonObject &fields = {}) const
    {
        QJsonObject header{{"payment_mode", "credit"}};
        // Inserted after the default, so a field with the same key replaces it, payment_mode
        // included.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            header.insert(it.key(), it.value());
        return owner->createOk(invoiceHeader(total, header), {invoiceLine(std::nullopt, 1, total)})
            .value("invoice_id").toInteger();
    }
};

TEST_F(MoneyAtTheDoor, OverPreciseAmountsAreStoredAndPostedAsTheSamePaisa)
{
    const LedgerClient c = book();
    // The bill and both loans exist before the cases run, since the lambdas below capture their
    // ids. The loans are rounded as well: 50.005 is expected as 50.01 and 20.999 as 21.00.
    const qint64 bill = owner->createBillOk({purchaseLine(std::nullopt, 1, 500)}, {{"payment_mode", "credit"}})
                            .value("bill_id").toInteger();
    const qint64 loanGiven = idOf(c.give("Ravi", 50.005), "udhar_entry_id");
    const qint64 loanTaken = idOf(c.take("Meena", 20.999, "bank"), "udhar_entry_id");
    // A receipt or repayment is identified by transaction_id, not by the loan's udhar_entry_id.
    // The status isn't checked here; a reply without the id gives 0, and the list compared in the
    // loop shows it.
    auto movement = [](const TestReply &reply) { return reply.json().object().value("transaction_id").toInteger(); };

    struct Case {
        const char *name;
        // A function, not a result, so each request is sent inside the loop, under the trace with
        // its name and after the cases above it.
        std::function<QStringList()> run;
        QStringList expected;
    };
    const QList<Case> cases{
        {"invoice payment",
         [&] {
             // A half paisa goes up: 33.335 is expected as 33.34 in the payment row, in the cash
             // entry and in the receivable entry.
             const qint64 invoice = creditInvoice(100);
             return storedAndPosted("invoice_payments", "amount", "invoice_payment",
                                    idOf(c.pay(invoice, 33.335), "payment_id"));
         },
         {"33.34", "cash in 33.34", "receivable out 33.34"}},
        {"amount collected when a credit invoice is written",
         [&] {
             const qint64 invoice = creditInvoice(40, {{"initial_paid_amount", 10.005}, {"initial_payment_mode", "bank"}});
             // creditInvoice returns only the invoice's id, so the payment written along with it
             // is looked up by invoice_id. This is a new invoice with a single collection, so the
             // first row is the one wanted.
             const qint64 payment = c.rows(QStringLiteral("invoice_payments?select=id&invoice_id=eq.%1").arg(invoice))
                                        .first().toObject().value("id").toInteger();
             return storedAndPosted("invoice_payments", "amount", "invoice_payment", payment);
         },
         {"10.01", "bank in 10.01", "receivable out 10.01"}},
        {"a member's collection and its receipt",
         [&] {
             const qint64 invoice = creditInvoice(20);
             const qint64 payment = idOf(as(w.cashier).pay(invoice, 5.555), "payment_id");
             // The receipt's amount is appended as a fourth figure, so 5.555 has to come out as
             // 5.56 in the payment, in both entries and on the receipt.
             return storedAndPosted("invoice_payments", "amount", "invoice_payment", payment)
                    << text("SELECT amount::text FROM collection_payment_receipts WHERE payment_id = $1::bigint",
                            {QByteArray::number(payment)});
         },
         {"5.56", "cash in 5.56", "receivable out 5.56", "5.56"}},
        {"purchase bill payment",
         [&] {
             return storedAndPosted("purchase_bill_payments", "amount", "purchase_bill_payment",
                                    idOf(c.payBill(bill, 33.335, "bank"), "payment_id"));
         },
         {"33.34", "bank out 33.34", "liability out 33.34"}},
        {"expense",
         [&] {
             // An expense without a tax credit has a single entry, the money going out; no second
             // account is expected.
             return storedAndPosted("expenses", "total_paid", "expense",
                                    idOf(c.createExpense("Tea", 99.999, "cash"), "expense_id"));
         },
         {"100.00", "cash out 100.00"}},
        {"GST expense, tax inclusive, credit claimed",
         [&] {
             // Rounding has to come before the split. 118.005 becomes 118.01, and 118.01 / 1.18
             // gives a base of 100.01 and a tax of 18.00. Split unrounded, the base would be
             // 100.00 and the parts would fall a paisa short of 118.01. The claimed credit is
             // posted as two halves of 9.00.
             const qint64 expense = idOf(c.createExpense("Rent", 118.005, "bank", "gst_expense", "tax_inclusive", 18.0, true),
                                         "expense_id");
             return storedAndPosted("expenses", "base_amount || ' + ' || tax_amount || ' = ' || total_paid", "expense",
                                    expense);
         },
         {"100.01 + 18.00 = 118.01", "bank out 118.01", "input_cgst_credit in 9.00", "input_sgst_credit in 9.00"}},
        {"GST expense, tax exclusive",
         [&] {
             // Here the base is rounded first: 99.995 becomes 100.00, 18% of it is 18.00, and the
             // total is 118.00. Taken from the raw figure the total would be 117.9941, or 117.99.
             return storedAndPosted("expenses", "base_amount || ' + ' || tax_amount || ' = ' || total_paid", "expense",
                                    idOf(c.createExpense("Wifi", 99.995, "cash", "gst_expense", "tax_exclusive", 18.0),
                                         "expense_id"));
         },
         {"100.00 + 18.00 = 118.00", "cash out 118.00"}},
        {"manual entry",
         [&] {
             // A manual entry is its own reference: the same id finds the row and, as
             // reference_id, the posting.
             return storedAndPosted("account_ledger_entries", "amount", "manual_entry", c.manualOk("bank", "in", 7.005));
         },
         {"7.01", "bank in 7.01"}},
        {"transfer",
         [&] {
             // Both legs of a transfer carry the id of the outgoing entry as their reference, so
             // from_entry_id finds the two of them.
             return storedAndPosted("account_ledger_entries", "amount", "transfer",
                                    idOf(c.transfer("bank", "cash", 2.345), "from_entry_id"));
         },
         {"2.35", "bank out 2.35", "cash in 2.35"}},
        {"opening balance",
         [&] {
             // There is no row id to follow here, so the figure in the reply is set beside the
             // entry posted for the receivable account.
             return QStringList{c.setOpening("receivable", 12.345).json().object().value("opening_balance").toVariant()
                                    .toString(),
                                text("SELECT direction || ' ' || amount FROM account_ledger_entries WHERE business_id = $1 "
                                     "AND account_type = 'receivable' AND reference_type = 'opening_balance'",
                                     {w.businessA.toUtf8()})};
         },
         {"12.35", "in 12.35"}},
        {"money lent",
         [&] {
             // This id is the loan's, while the postings refer to its transaction, so mid(0, 1)
             // keeps only the loan's own figures. The transaction is then looked up by loan. The
             // case must stay ahead of the receipt below, which lowers the balance from 50.01 and
             // adds a second transaction.
             return storedAndPosted("udhar_entries", "total_given || '/' || balance", "udhar_transaction",
                                    loanGiven)
                    .mid(0, 1)
                    << storedAndPosted("udhar_transactions", "amount", "udhar_transaction",
                                       c.rows(QStringLiteral("udhar_transactions?select=id&udhar_entry_id=eq.%1")
                                                  .arg(loanGiven)).first().toObject().value("id").toInteger());
         },
         {"50.01/50.01", "50.01", "cash out 50.01", "receivable in 50.01"}},
        {"money lent, partly received",
         [&] {
             // Below half a paisa the amount goes down: 10.004 is expected as 10.00.
             return storedAndPosted("udhar_transactions", "amount", "udhar_transaction",
                                    movement(c.receive(loanGiven, 10.004)));
         },
         {"10.00", "cash in 10.00", "receivable out 10.00"}},
        {"money borrowed, partly repaid",
         [&] {
             return storedAndPosted("udhar_transactions", "amount", "udhar_transaction",
                                    movement(c.repay(loanTaken, 0.555, "bank")));
         },
         {"0.56", "bank out 0.56", "liability out 0.56"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.run(), k.expected);
    }
    // Loan taken less repayment, both already rounded: 21.00 - 0.56 = 20.44.
    EXPECT_EQ(text("SELECT balance::text || '/' || total_given::text FROM udhar_entries WHERE id = $1::bigint",
                   {QByteArray::number(loanTaken)}),
              "20.44/21.00");
    // scale() counts the decimal digits a balance holds, so this finds sums that picked up a
    // fraction of a paisa.
    EXPECT_EQ(text("SELECT count(*) FROM account_balances WHERE business_id = $1 AND scale(balance) > 2",
                   {w.businessA.toUtf8()}),
              "0");
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

TEST_F(MoneyAtTheDoor, ACreditInvoicePaidInThirdsTakesExactlyItsTotal)
{
    // 33.335 twice is 66.68 to the paisa: 33.32 is left, and a third 33.33 is more than that.
    const LedgerClient c = book();
    const qint64 invoice = creditInvoice(100);
    // ASSERT, because the dues checked below depend on both payments having gone through.
    ASSERT_EQ(c.pay(invoice, 33.335).status, 200);
    ASSERT_EQ(c.pay(invoice, 33.335).status, 200);
    const TestReply over = c.pay(invoice, 33.33);
    EXPECT_EQ(over.status, 400);
    EXPECT_EQ(errorMessage(over), "Amount cannot be greater than due amount (Rs. 33.32)");
    const TestReply last = c.pay(invoice, 33.32);
    ASSERT_EQ(last.status, 200) << last.body.toStdString();
    EXPECT_EQ(last.json().object().value("payment_status").toString(), "paid");
    // The refused 33.33 left nothing behind: 33.34 + 33.34 + 33.32 is 100 in cash, and the
    // receivable is used up.
    EXPECT_EQ(balance("cash"), "100");
    EXPECT_EQ(balance("receivable"), "0");

    // The same with a purchase bill.
    const qint64 bill = owner->createBillOk({purchaseLine(std::nullopt, 1, 100)}, {{"payment_mode", "credit"}})
                            .value("bill_id").toInteger();
    ASSERT_EQ(c.payBill(bill, 33.335).status, 200);
    ASSERT_EQ(c.payBill(bill, 33.335).status, 200);
    EXPECT_EQ(errorMessage(c.payBill(bill, 33.33)), "Amount cannot be greater than due amount (Rs. 33.32)");
    ASSERT_EQ(c.payBill(bill, 33.32).status, 200);
    // Cash held 100 from the invoice and paid the same three amounts out for the bill, which
    // brings it back to 0.
    EXPECT_EQ(balance("cash"), "0");
    EXPECT_EQ(balance("liability"), "0");
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

TEST_F(MoneyAtTheDoor, AmountsThatRoundToNothingAreRefusedAndWriteNothing)
{
    const LedgerClient c = book();
    const qint64 invoice = creditInvoice(100);
    const qint64 bill = owner->createBillOk({purchaseLine(std::nullopt, 1, 100)}, {{"payment_mode", "credit"}})
                            .value("bill_id").toInteger();
    const qint64 loan = idOf(c.give("Ravi", 50.0), "udhar_entry_id");
    // Read after the invoice, bill and loan are written and before the cases are built, so that
    // the comparison at the end covers the refused requests alone.
    const PurchaseBooks before = PurchaseBooks::read(w.businessA);
    const QString payment = "Please enter a valid payment amount", amount = "Please enter a valid amount";
    struct Case {
        const char *name;
        TestReply reply;
        QString message;
    };
    // The requests are sent while this list is being built, in the order written; the loop only
    // inspects the replies. The amounts are above zero but round to 0.00, so a check made before
    // rounding would let them through.
    const QList<Case> cases{
        {"invoice payment", c.pay(invoice, 0.004), payment},
        {"purchase bill payment", c.payBill(bill, 0.0049), payment},
        {"expense", c.createExpense("Tea", 0.004, "cash"), amount},
        {"manual entry", c.manual("cash", "in", 0.004), amount},
        {"transfer", c.transfer("cash", "bank", 0.001), amount},
        {"money lent", c.give("Meena", 0.004), amount},
        {"money received back", c.receive(loan, 0.004), amount},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.reply.status, 400) << k.reply.body.toStdString();
        EXPECT_EQ(errorMessage(k.reply), k.message);
    }
    EXPECT_EQ(PurchaseBooks::read(w.businessA), before);
}

} // namespace
