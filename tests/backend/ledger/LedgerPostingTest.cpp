// Opening balances, manual entries, transfers and their deletion keep every balance equal to the
// sum of its entries and every running balance true in id order, around the postings of
// expenses and of the credit book.
#include "LedgerClient.h"

#include <QThread>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The tests work as the owner through book(). Most end with ledgerInconsistency(), which is empty
// when the entries and balances agree.
class LedgerPosting : public PurchasesFixture {
protected:
    LedgerClient ledger(const QString &userId) const { return LedgerClient(userId, w.businessA); }
    LedgerClient book() const { return ledger(w.ownerA); }
};

// Builds a chain of six cash entries and takes out two, a manual one by its id and an expense's
// through deleteExpense, checking the whole chain after each step.
TEST_F(LedgerPosting, RunningBalancesFollowInsertsADeleteInTheMiddleAndAReversal)
{
    const LedgerClient c = book();
    ASSERT_EQ(c.setOpening("cash", 1000.0).status, 200);
    c.manualOk("cash", "in", 200, "Sale outside the books");
    const qint64 middle = c.manualOk("cash", "out", 50);
    const TestReply expense = c.createExpense("Tea", 100.0, "cash");
    ASSERT_EQ(expense.status, 200) << expense.body.toStdString();
    c.manualOk("cash", "in", 30.25);
    ASSERT_EQ(c.transfer("cash", "bank", 300.0).status, 200);
    // The expense and the transfer join the same chain as the manual entries: 1000 + 200 - 50 -
    // 100 + 30.25 - 300 = 780.25.
    EXPECT_EQ(ledgerLines(w.businessA, "cash"),
              QStringList({"in 1000.00 -> 1000.00", "in 200.00 -> 1200.00", "out 50.00 -> 1150.00",
                           "out 100.00 -> 1050.00", "in 30.25 -> 1080.25", "out 300.00 -> 780.25"}));
    EXPECT_EQ(ledgerLines(w.businessA, "bank"), QStringList({"in 300.00 -> 300.00"}));

    // The entry in the middle goes: everything after it moves up by what it took.
    ASSERT_EQ(c.deleteManual(middle).status, 200);
    // The entry taken out was 50 going out, so each later balance rises by 50 (1050 to 1100,
    // 780.25 to 830.25) while the two before it stay.
    EXPECT_EQ(ledgerLines(w.businessA, "cash"),
              QStringList({"in 1000.00 -> 1000.00", "in 200.00 -> 1200.00", "out 100.00 -> 1100.00",
                           "in 30.25 -> 1130.25", "out 300.00 -> 830.25"}));

    // The expense is reversed by its own delete: its entry goes and later balances follow.
    ASSERT_EQ(c.deleteExpense(expense.json().object().value("expense_id").toInteger()).status, 200);
    // The 100 of the expense comes back in the same way: 1130.25 becomes 1230.25 and 830.25
    // becomes 930.25. No opposite entry is added.
    EXPECT_EQ(ledgerLines(w.businessA, "cash"),
              QStringList({"in 1000.00 -> 1000.00", "in 200.00 -> 1200.00", "in 30.25 -> 1230.25",
                           "out 300.00 -> 930.25"}));
    // The kept balance must equal the last running balance. It is compared as text without
    // trailing zeros, so 300.00 reads "300".
    EXPECT_EQ(balance("cash"), "930.25");
    EXPECT_EQ(balance("bank"), "300");
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

TEST_F(LedgerPosting, EntriesCarryTheirKindAndOnlyManualOnesAreDeletable)
{
    const LedgerClient c = book();
    ASSERT_EQ(c.setOpening("bank", 5000.0).status, 200);
    const qint64 manualId = c.manualOk("bank", "out", 120, "  Bank charges  ");
    ASSERT_EQ(c.transfer("bank", "cash", 700.0, "ATM").status, 200);
    ASSERT_EQ(c.give("Ravi Kumar", 400.0, "bank").status, 200);

    // Only the bank side is read: the cash half of the transfer and the receivable half of the
    // loan are left out, which leaves four entries. Their id order is the order of the calls
    // above.
    const QJsonArray rows = c.rows("account_ledger_entries?account_type=eq.bank&order=id.asc"
                                   "&select=id,entry_source,source_label,reference_type,note,can_delete,can_edit_note");
    // Must hold before the loop, which uses the row number as an index into the expected list.
    ASSERT_EQ(rows.size(), 4);
    struct Expected {
        const char *source, *label, *reference, *note;
        bool deletable;
    };
    // A transfer's label names the other account and a loan's the person. The manual note has lost
    // its outer spaces, and the loan's entry carries the server's own wording, not the "Loan" that
    // give() sent.
    const QList<Expected> expected{
        {"adjustment", "Opening Balance", "opening_balance", "Opening balance", false},
        {"manual", "", "manual_entry", "Bank charges", true},
        {"transfer", "To Cash in Hand", "transfer", "ATM", false},
        {"udhar", "Ravi Kumar", "udhar_transaction", "Loan given to Ravi Kumar", false},
    };
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].source);
        const QJsonObject row = rows[i].toObject();
        EXPECT_EQ(row.value("entry_source").toString(), expected[i].source);
        EXPECT_EQ(row.value("source_label").toString(), expected[i].label);
        EXPECT_EQ(row.value("reference_type").toString(), expected[i].reference);
        EXPECT_EQ(row.value("note").toString(), expected[i].note);
        EXPECT_EQ(row.value("can_delete").toBool(), expected[i].deletable);
        EXPECT_TRUE(row.value("can_edit_note").toBool());
        // The flag alone would only guide a client, so the server is also asked to delete the
        // entry and has to refuse.
        if (!expected[i].deletable) {
            const TestReply refused = c.deleteManual(row.value("id").toInteger());
            EXPECT_EQ(refused.status, 400);
            EXPECT_EQ(errorMessage(refused), "Only manual entries can be deleted");
        }
    }
    EXPECT_EQ(rows[1].toObject().value("id").toInteger(), manualId);

    // Someone else's entry, and one already deleted, are not found.
    const LedgerClient other(w.ownerB, w.businessB);
    // Another business's owner gets the same answer as for an id that doesn't exist, and so
    // doesn't learn that the entry is there.
    EXPECT_EQ(errorMessage(other.deleteManual(manualId)), "Ledger entry not found");
    ASSERT_EQ(c.deleteManual(manualId).status, 200);
    EXPECT_EQ(errorMessage(c.deleteManual(manualId)), "Ledger entry not found");
    // 5000 - 700 - 400 = 3900. The 120 of bank charges is back because its entry was deleted.
    EXPECT_EQ(balance("bank"), "3900");
    EXPECT_EQ(balance("cash"), "700");
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

// An opening balance can be saved again and again and stays one entry, while the opening tax of a
// side is accepted once. Both rules are checked against the balances and the number of entries.
TEST_F(LedgerPosting, AnOpeningBalanceIsOneEntryThatASaveSetsAndOpeningTaxIsOncePerSide)
{
    const LedgerClient c = book();
    // Sales already posted stay on top of the opening amount.
    ASSERT_EQ(c.manual("receivable", "in", 250.0).status, 200);
    const TestReply first = c.setOpening("receivable", 1500.5);
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    // The answer's "balance" is the whole account, 250 + 1500.5, and not just the opening part.
    EXPECT_EQ(first.json().object().value("balance").toDouble(), 1750.5);

    struct Case {
        const char *name;
        QString account;
        QJsonValue amount;
        int status;
        QString message;
    };
    const QList<Case> cases{
        {"a GST credit account", "input_cgst_credit", 10.0, 400,
         "Opening GST amounts are set on the tax credit and tax liability screens"},
        {"a GST payable account", "output_igst_payable", 10.0, 400,
         "Opening GST amounts are set on the tax credit and tax liability screens"},
        {"an account outside the twelve", "Cash", 10.0, 400, "Invalid account type"},
        {"a negative amount", "cash", -1.0, 400, "Please enter a valid amount"},
        {"an amount that is not a number", "cash", "NaN", 400, "Please enter a valid amount"},
        {"an infinite amount", "cash", "Infinity", 400, "Please enter a valid amount"},
    };
    // The books already hold the receivable's two entries, so the refused calls are compared with
    // this reading and not with zero.
    const PurchaseBooks before = PurchaseBooks::read(w.businessA);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const TestReply reply = c.setOpening(k.account, k.amount);
        EXPECT_EQ(reply.status, k.status) << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply), k.message);
    }
    EXPECT_EQ(PurchaseBooks::read(w.businessA), before);

    // 0 posts nothing; the first amount makes the entry, to the paisa; saving it again sets it
    // (the balance is the second amount, not the sum) and the running balances after it follow;
    // saving the same amount changes nothing; 0 takes the entry away.
    ASSERT_EQ(c.setOpening("bank", 0.0).status, 200);
    EXPECT_EQ(ledgerLines(w.businessA, "bank"), QStringList());
    // 99.999 is posted as 100.00, which the running balances below start from.
    ASSERT_EQ(c.setOpening("bank", 99.999).status, 200);
    c.manualOk("bank", "out", 30);
    ASSERT_EQ(c.transfer("bank", "cash", 20.0).status, 200);
    EXPECT_EQ(ledgerLines(w.businessA, "bank"),
              QStringList({"in 100.00 -> 100.00", "out 30.00 -> 70.00", "out 20.00 -> 50.00"}));
    // 319.014 is cut to 319.01. The opening entry keeps its place at the head of the chain, so the
    // later ones are worked out again from it: 319.01 - 30 = 289.01, and 289.01 - 20 = 269.01.
    const TestReply second = c.setOpening("bank", 319.014);
    ASSERT_EQ(second.status, 200) << second.body.toStdString();
    EXPECT_EQ(second.json().object().value("opening_balance").toDouble(), 319.01);
    EXPECT_EQ(ledgerLines(w.businessA, "bank"),
              QStringList({"in 319.01 -> 319.01", "out 30.00 -> 289.01", "out 20.00 -> 269.01"}));
    ASSERT_EQ(c.setOpening("bank", 319.01).status, 200);
    EXPECT_EQ(balance("bank"), "269.01");
    ASSERT_EQ(c.setOpening("bank", 0.0).status, 200);
    // With the opening entry gone the chain starts from nothing, and the balances may go below
    // zero.
    EXPECT_EQ(ledgerLines(w.businessA, "bank"), QStringList({"out 30.00 -> -30.00", "out 20.00 -> -50.00"}));
    // An opening amount can be set again after it was taken away: -50 + 10 = -40.
    ASSERT_EQ(c.setOpening("bank", 10.0).status, 200);
    EXPECT_EQ(balance("bank"), "-40");
    // Replaces the 1500.5 set at the start: 250 + 1000 = 1250. Added on top it would have been
    // 2750.5.
    ASSERT_EQ(c.setOpening("receivable", 1000.0).status, 200);
    EXPECT_EQ(balance("receivable"), "1250");
    ASSERT_EQ(c.setOpening("input_vat_credit", 75.0).status, 200);
    // One entry each for bank, receivable and input_vat_credit, however many times they were
    // saved. The VAT credit is set here, unlike the GST accounts refused above.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM account_ledger_entries WHERE business_id = $1 "
                                   "AND reference_type = 'opening_balance'",
                                   {w.businessA.toUtf8()}),
              3);

    // Opening tax: one call per side sets all three accounts; a second is refused.
    ASSERT_EQ(c.setOpeningInputTax(100.0, 100.0, 0.0).status, 200);
    // Refused although the first call left IGST at 0: the side counts as set as a whole, not
    // account by account.
    EXPECT_EQ(errorMessage(c.setOpeningInputTax(1.0, 1.0, 1.0)), "Opening Input Tax Credit has already been set");
    // The refused negative amount doesn't use up the side's one chance, as the next call succeeds.
    EXPECT_EQ(errorMessage(c.setOpeningOutputTax(1.0, -1.0, 0.0)), "Please enter a valid amount");
    ASSERT_EQ(c.setOpeningOutputTax(0.0, 0.0, 42.0).status, 200);
    EXPECT_EQ(errorMessage(c.setOpeningOutputTax(0.0, 0.0, 42.0)), "Opening Output Tax Liability has already been set");
    EXPECT_EQ(balance("input_cgst_credit"), "100");
    EXPECT_EQ(balance("input_sgst_credit"), "100");
    EXPECT_EQ(balance("input_igst_credit"), "0");
    EXPECT_EQ(balance("output_igst_payable"), "42");
    // Amounts of 0 make no entry: CGST and SGST of 100 on the credit side and IGST of 42 on the
    // liability side, 3 out of the six accounts.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM account_ledger_entries WHERE business_id = $1 "
                                   "AND reference_type IN ('opening_tax_credit', 'opening_output_tax') "
                                   "AND entry_source = 'adjustment'",
                                   {w.businessA.toUtf8()}),
              3);
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

// Requests sent at once wait for each other under the balance rows' and the loan's locks: the
// opening balances set one entry in turn, and receipts never take more than the loan's balance.
TEST_F(LedgerPosting, RequestsAtOnceNeitherDoubleAnOpeningNorOverdrawALoan)
{
    const LedgerClient c = book();
    const TestReply loan = c.give("Meena", 500.0);
    ASSERT_EQ(loan.status, 200) << loan.body.toStdString();
    const qint64 loanId = loan.json().object().value("udhar_entry_id").toInteger();

    // Sized before any thread starts. Each thread writes only its own element and the vector never
    // grows, so no lock is needed.
    std::vector<TestReply> replies(8);
    std::vector<std::unique_ptr<QThread>> running;
    for (int t = 0; t < 8; ++t)
        running.emplace_back(QThread::create([&, t] {
            // Odd threads save openings of 101, 103, 105 and 107; even ones each try to take 300
            // from the loan of 500. The thread number is captured by value, since the loop has
            // moved on by the time the thread runs.
            replies[t] = t % 2 ? c.setOpening("cash", 100.0 + t) : c.receive(loanId, 300.0, "bank");
        }));
    // Creating a thread doesn't start it. Starting them in a loop of their own brings the requests
    // closer together.
    for (auto &thread : running)
        thread->start();
    // The replies may be read only after every thread has ended, and the threads hold references
    // to this function's variables.
    for (auto &thread : running)
        thread->wait();

    int openings = 0, receipts = 0;
    for (int t = 0; t < 8; ++t) {
        if (replies[t].status != 200)
            continue;
        ++(t % 2 ? openings : receipts);
    }
    // All four succeed, as an opening may be saved repeatedly; they take turns on the one entry.
    EXPECT_EQ(openings, 4);
    // The first receipt leaves 500 - 300 = 200, less than the 300 the other three ask for.
    EXPECT_EQ(receipts, 1);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM account_ledger_entries WHERE business_id = $1 "
                                   "AND reference_type = 'opening_balance'",
                                   {w.businessA.toUtf8()}),
              1);
    // The 500 lent out of cash and the last save's amount: one of the four, never their sum.
    EXPECT_TRUE(QStringList({"-399", "-397", "-395", "-393"}).contains(balance("cash"))) << balance("cash").toStdString();
    // The loan's remainder, 200, and below it the 300 that went to the bank: both fit one receipt.
    EXPECT_EQ(balance("receivable"), "200");
    EXPECT_EQ(balance("bank"), "300");
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

// Opening tax amounts sent at once: of each side exactly one call sets its three accounts, the
// others are refused, and the balances are the winner's amounts, never a sum.
TEST_F(LedgerPosting, OpeningTaxAtOnceIsSetOncePerSide)
{
    // Unlike the ordinary openings above, these must not all succeed. Without a check that holds
    // across simultaneous calls, several could find the side unset and each post its amounts.
    const LedgerClient c = book();
    constexpr int calls = 8;
    std::vector<TestReply> replies(calls);
    std::vector<std::unique_ptr<QThread>> running;
    for (int t = 0; t < calls; ++t)
        running.emplace_back(QThread::create([&, t] {
            // Each thread has its own amount, so the balances reveal whose call was posted: 103
            // can only be thread 3.
            const double amount = 100.0 + t;
            // Even threads set the input side, odd ones the output side. The IGST amounts are
            // chosen for rounding: 10.005 becomes 10.01, while 0.004 leaves nothing to post.
            replies[t] = t % 2 ? c.setOpeningOutputTax(amount, amount, 0.004) : c.setOpeningInputTax(amount, amount, 10.005);
        }));
    for (auto &thread : running)
        thread->start();
    for (auto &thread : running)
        thread->wait();

    std::optional<int> input, output;
    for (int t = 0; t < calls; ++t) {
        // Refers to the winner of this thread's side, so a second success on that side finds it
        // already filled and fails the check.
        std::optional<int> &side = t % 2 ? output : input;
        if (replies[t].status == 200) {
            EXPECT_FALSE(side) << "two openings of one side: " << *side << " and " << t;
            side = t;
            continue;
        }
        // A losing call must get the plain refusal for its side, not some error from the
        // collision.
        EXPECT_EQ(errorMessage(replies[t]), t % 2 ? "Opening Output Tax Liability has already been set"
                                                  : "Opening Input Tax Credit has already been set");
    }
    // Both winners must be known before they are used below; reading an empty optional is
    // undefined.
    ASSERT_TRUE(input && output);
    // The amounts are whole numbers, so thread 2 as the input winner gives "102", the form in
    // which balance() returns it.
    const QString in = QString::number(100 + *input), out = QString::number(100 + *output);
    EXPECT_EQ(balance("input_cgst_credit"), in);
    EXPECT_EQ(balance("input_sgst_credit"), in);
    EXPECT_EQ(balance("input_igst_credit"), "10.01");   // to the paisa, halves away from zero
    EXPECT_EQ(balance("output_cgst_payable"), out);
    EXPECT_EQ(balance("output_sgst_payable"), out);
    EXPECT_EQ(balance("output_igst_payable"), "0");     // rounds to nothing: no entry
    // Three entries for the input side and two for the output side, whose IGST rounded to 0.
    // Entries from a losing call would raise the count.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM account_ledger_entries WHERE business_id = $1 "
                                   "AND reference_type IN ('opening_tax_credit', 'opening_output_tax')",
                                   {w.businessA.toUtf8()}),
              5);
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

} // namespace
