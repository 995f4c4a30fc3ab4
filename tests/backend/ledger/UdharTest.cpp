// The credit book: a loan moves money out of (or into) cash or the bank and into the receivable
// (or liability) account; receipts and repayments bring both back, never beyond what is owed
// (compared in paise), and settle the loan at zero.
#include "LedgerClient.h"

namespace {

// Follows a loan from three sides: the loan's own row, its transactions, and the entries and
// balances of the accounts it touches. Rows are read through the owner's client, balances through
// the fixture's helpers.
class Udhar : public PurchasesFixture {
protected:
    LedgerClient book() const { return LedgerClient(w.ownerA, w.businessA); }
    // Each call reads the row anew; a copy held by a test doesn't follow later receipts.
    QJsonObject loan(qint64 id) const
    {
        return book().rows(QStringLiteral("udhar_entries?id=eq.%1").arg(id)).first().toObject();
    }
    // The ledger notes of an account's entries, oldest first, as one readable line.
    std::string notes(const QString &account) const
    {
        QStringList seen;
        for (const QJsonValue &e : book().rows(
                 QStringLiteral("account_ledger_entries?account_type=eq.%1&order=id.asc&select=note").arg(account)))
            seen << e["note"].toString();
        return seen.join(" | ").toStdString();
    }
    // Reports a refusal without ending the test and then returns 0 if the reply has no loan id, so
    // calls that use it would fail in turn.
    static qint64 idOf(const TestReply &reply)
    {
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.json().object().value("udhar_entry_id").toInteger();
    }
};

TEST_F(Udhar, MoneyLentComesBackAndTheLoanSettlesAtZero)
{
    const LedgerClient c = book();
    // Starting from 1000 in cash makes each movement visible: 500 is left after the loan.
    ASSERT_EQ(c.setOpening("cash", 1000.0).status, 200);
    // The spaces around the name and the note are there to be trimmed; the row and the ledger
    // notes below expect them gone.
    const qint64 lent = idOf(c.give("  Ravi Kumar ", 500.0, "cash", " School fees "));
    EXPECT_EQ(balance("cash"), "500");
    EXPECT_EQ(balance("receivable"), "500");

    // Lent from cash and received in the bank: money may come back through another account than
    // the one it left.
    ASSERT_EQ(c.receive(lent, 200.0, "bank").status, 200);
    QJsonObject row = loan(lent);
    EXPECT_EQ(row.value("person_name"), "Ravi Kumar");
    EXPECT_EQ(row.value("note"), "School fees");
    EXPECT_EQ(row.value("entry_type"), "given");
    // The amount lent stays at 500 and receipts are summed apart, so the balance is 500 - 200 =
    // 300.
    EXPECT_EQ(row.value("total_given").toDouble(), 500);
    EXPECT_EQ(row.value("total_received").toDouble(), 200);
    EXPECT_EQ(row.value("balance").toDouble(), 300);
    EXPECT_EQ(row.value("status"), "open");
    EXPECT_EQ(balance("bank"), "200");
    EXPECT_EQ(balance("receivable"), "300");

    // One paisa more than is owed is refused; what is owed to the paisa settles it, even when
    // sent with more decimals than a paisa.
    const TestReply over = c.receive(lent, 300.01);
    EXPECT_EQ(over.status, 400);
    EXPECT_EQ(errorMessage(over), "Amount cannot exceed the outstanding balance");
    // Rounded first, 299.996 is 300.00, just what is owed. Taken as sent it would leave 0.004 and
    // an open loan.
    const TestReply last = c.receive(lent, 299.996);
    ASSERT_EQ(last.status, 200) << last.body.toStdString();
    EXPECT_EQ(last.json().object().value("status"), "settled");
    row = loan(lent);
    EXPECT_EQ(row.value("balance").toDouble(), 0);
    EXPECT_EQ(row.value("status"), "settled");
    // A settled loan is refused with its own message, not the one for an amount above the balance.
    EXPECT_EQ(errorMessage(c.receive(lent, 1.0)), "This loan is already settled");
    EXPECT_EQ(balance("receivable"), "0");
    // 1000 - 500 + 300 = 800; with the 200 in the bank the whole 1000 is back.
    EXPECT_EQ(balance("cash"), "800");

    const QJsonArray movements = c.rows(
        QStringLiteral("udhar_transactions?udhar_entry_id=eq.%1&order=id.asc&select=type,amount,source_account").arg(lent));
    QStringList seen;
    // JSON numbers don't keep trailing zeros, so amounts are printed with two decimals. The last
    // receipt shows as 300.00, the rounded figure, not the 299.996 sent.
    for (const QJsonValue &m : movements)
        seen << m["type"].toString() + " " + QString::number(m["amount"].toDouble(), 'f', 2) + " "
                    + m["source_account"].toString();
    EXPECT_EQ(seen, QStringList({"given 500.00 cash", "received 200.00 bank", "received 300.00 cash"}));
    EXPECT_EQ(notes("receivable"),
              "Loan given to Ravi Kumar | Payment received from Ravi Kumar | Payment received from Ravi Kumar");
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

TEST_F(Udhar, MoneyBorrowedIsRepaidFromCashOrBank)
{
    const LedgerClient c = book();
    const qint64 borrowed = idOf(c.take("Asha", 250.5, "bank"));
    EXPECT_EQ(balance("bank"), "250.5");
    EXPECT_EQ(balance("liability"), "250.5");
    // One paisa above the 250.50 owed is already too much.
    EXPECT_EQ(errorMessage(c.repay(borrowed, 250.51)), "Amount cannot exceed the outstanding balance");
    ASSERT_EQ(c.repay(borrowed, 50.5, "cash").status, 200);
    ASSERT_EQ(c.repay(borrowed, 200.0, "bank").status, 200);
    EXPECT_EQ(loan(borrowed).value("status"), "settled");
    EXPECT_EQ(balance("liability"), "0");
    // 250.5 came in and 200 went out. The other 50.5 was repaid from cash, which held nothing and
    // so stands at -50.5: a repayment isn't refused for want of cash.
    EXPECT_EQ(balance("bank"), "50.5");
    EXPECT_EQ(balance("cash"), "-50.5");
    // Each line ends with the account's balance after that entry, so the order of the repayments
    // is checked too.
    EXPECT_EQ(ledgerLines(w.businessA, "liability"),
              QStringList({"in 250.50 -> 250.50", "out 50.50 -> 200.00", "out 200.00 -> 0.00"}));
    EXPECT_EQ(notes("liability"), "Loan taken from Asha | Repaid to Asha | Repaid to Asha");
    EXPECT_EQ(notes("bank"), "Loan taken from Asha | Repaid to Asha");
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

TEST_F(Udhar, ImpossibleLoansAndMovementsAreRefusedAndWriteNothing)
{
    const LedgerClient c = book();
    const qint64 lent = idOf(c.give("Ravi", 100.0));
    const qint64 borrowed = idOf(c.take("Asha", 100.0));
    // A real loan, but in another business, for the case that tries to reach across.
    const qint64 othersLoan = idOf(LedgerClient(w.ownerB, w.businessB).give("Gopal", 100.0));
    const QString invalidAmount = "Please enter a valid amount";
    struct Case {
        const char *name;
        TestReply reply;
        QString message;
    };
    // Taken once the loans above exist and before the list below, whose requests are sent while it
    // is being built.
    const PurchaseBooks before = PurchaseBooks::read(w.businessA);
    // Each request has one fault and is otherwise acceptable, so the message shows which rule
    // refused it. The name is 201 characters, one over the limit. NaN and Infinity are sent as
    // strings because JSON has no such numbers. Another business's loan gets the same answer as an
    // id that doesn't exist, so the reply doesn't reveal that it is there.
    const QList<Case> cases{
        {"a loan to nobody", c.give("   ", 10.0), "Please enter the person's name"},
        {"a loan with an over-long name", c.take(QString(201, 'n'), 10.0), "Name is too long (at most 200 characters)"},
        {"a loan of 0", c.give("Ravi", 0.0), invalidAmount},
        {"a loan of -10", c.take("Ravi", -10.0), invalidAmount},
        {"a loan of NaN", c.give("Ravi", "NaN"), invalidAmount},
        {"a loan through an unknown account", c.give("Ravi", 10.0, "upi"), "Account must be cash or bank"},
        {"a repayment of money lent", c.repay(lent, 10.0), "Only borrowed money can be repaid"},
        {"a receipt on money borrowed", c.receive(borrowed, 10.0), "Payments are received only on money lent"},
        {"a receipt on another business's loan", c.receive(othersLoan, 10.0), "Loan not found"},
        {"a receipt on no loan", c.receive(987654321, 10.0), "Loan not found"},
        {"a receipt of Infinity", c.receive(lent, "Infinity"), invalidAmount},
        {"a repayment into an unknown account", c.repay(borrowed, 10.0, "card"), "Account must be cash or bank"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.reply.status, 400) << k.reply.body.toStdString();
        EXPECT_EQ(errorMessage(k.reply), k.message);
    }
    EXPECT_EQ(PurchaseBooks::read(w.businessA), before);
    // The two are the opening transactions of the loans to Ravi and from Asha; Gopal's belongs to
    // the other business.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM udhar_transactions WHERE business_id = $1",
                                   {w.businessA.toUtf8()}),
              2);
    // The snapshot covers the first business only, so the other one's loan is read through its own
    // owner and must still stand at 100.
    EXPECT_EQ(LedgerClient(w.ownerB, w.businessB).rows(QStringLiteral("udhar_entries?id=eq.%1").arg(othersLoan))
                  .first()["balance"].toDouble(),
              100);
}

} // namespace
