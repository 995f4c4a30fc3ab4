// The ledger and the credit book are the owner's and "full_control" members': the server refuses
// everyone else's calls, shows them no rows, and lets an entry's note, and nothing else of it,
// change only where the entry allows it.
#include "LedgerClient.h"

#include <functional>

namespace {

// Every test starts from one manual entry and two loans, one given and one taken, all on cash.
// Their ids are fields because the tables of calls and cases below need them.
class LedgerAccess : public PurchasesFixture {
protected:
    void SetUp() override
    {
        PurchasesFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the
        // calls below would still run against a world that was not set up.
        if (IsSkipped())
            return;
        const LedgerClient c(w.ownerA, w.businessA);
        // The note "Float" is the starting text for the note test.
        manualId = c.manualOk("cash", "in", 500, "Float");
        const TestReply lent = c.give("Ravi", 100.0);
        ASSERT_EQ(lent.status, 200) << lent.body.toStdString();
        lentId = lent.json().object().value("udhar_entry_id").toInteger();
        const TestReply borrowed = c.take("Asha", 100.0);
        ASSERT_EQ(borrowed.status, 200) << borrowed.body.toStdString();
        borrowedId = borrowed.json().object().value("udhar_entry_id").toInteger();
    }
    // The business stays A whoever asks, so a stranger or another owner aims at books that are not
    // theirs.
    LedgerClient as(const QString &userId) const { return LedgerClient(userId, w.businessA); }
    qint64 manualId = 0, lentId = 0, borrowedId = 0;
};

// Runs the ten functions as six users without the right, checks that nothing moved, then runs the
// same ten as a member who has it.
TEST_F(LedgerAccess, EveryFunctionRefusesThoseWithoutFullControl)
{
    using Call = std::function<TestReply(const LedgerClient &)>;
    // Each call is kept as a function of the client, so the very same request can be sent as any
    // user. The amounts and ids are acceptable ones, as the full-control round at the end proves,
    // so a refusal can be due only to who is asking.
    const QList<std::pair<const char *, Call>> calls{
        {"set_opening_balance", [](const LedgerClient &c) { return c.setOpening("bank", 10.0); }},
        {"set_opening_input_tax_credit", [](const LedgerClient &c) { return c.setOpeningInputTax(1.0, 1.0, 0.0); }},
        {"set_opening_output_tax_liability", [](const LedgerClient &c) { return c.setOpeningOutputTax(1.0, 1.0, 0.0); }},
        {"create_account_manual_entry", [](const LedgerClient &c) { return c.manual("cash", "out", 1.0); }},
        {"delete_account_manual_entry", [this](const LedgerClient &c) { return c.deleteManual(manualId); }},
        {"transfer_between_accounts", [](const LedgerClient &c) { return c.transfer("cash", "bank", 1.0); }},
        {"give_udhar", [](const LedgerClient &c) { return c.give("Mohan", 1.0); }},
        {"take_udhar", [](const LedgerClient &c) { return c.take("Mohan", 1.0); }},
        {"repay_udhar", [this](const LedgerClient &c) { return c.repay(borrowedId, 1.0); }},
        {"receive_udhar_payment", [this](const LedgerClient &c) { return c.receive(lentId, 1.0); }},
    };

    QString email;
    // newUser also fills in the email, which join needs.
    const QString leaver = BusinessWorld::newUser(&email);
    BusinessWorld::join(w.ownerA, w.businessA, leaver, email, {"full_control"});
    // The leaver held full_control before leaving, so his refusal shows that a right once held
    // doesn't outlast the membership.
    ASSERT_TRUE(runAs(leaver, "SELECT leave_active_business($1::uuid)", {w.businessA.toUtf8()}).ok);

    // Two different answers: people outside the business are told they have no access to it,
    // members only that they lack this right.
    const QString noAccess = "You do not have access to this business";
    const QString noRight = "You do not have permission to manage the ledger";
    const QList<std::tuple<const char *, QString, QString>> refused{
        {"a stranger", w.stranger, noAccess},
        {"a member who has left", leaver, noAccess},
        {"another business's owner", w.ownerB, noAccess},
        {"a member who adds items", w.itemAdder, noRight},
        {"a cashier", w.cashier, noRight},
        {"a member who bills", biller, noRight},
    };
    // Taken once before all 60 refused calls (6 users, 10 functions) and compared once after them.
    const PurchaseBooks before = PurchaseBooks::read(w.businessA);
    for (const auto &[who, user, message] : refused) {
        for (const auto &[function, call] : calls) {
            SCOPED_TRACE(std::string(who) + " calling " + function);
            const TestReply reply = call(as(user));
            EXPECT_EQ(reply.status, 403) << reply.body.toStdString();
            EXPECT_EQ(errorMessage(reply), message);
        }
    }
    EXPECT_EQ(PurchaseBooks::read(w.businessA), before);

    // Without a business the functions say so (the retry without "p_business_id" lands here).
    EXPECT_EQ(errorMessage(LedgerClient(w.ownerA, QString()).manual("cash", "in", 1.0)), "No active business selected");

    // A full-control member gets through every one.
    for (const auto &[function, call] : calls) {
        SCOPED_TRACE(function);
        // This round also relies on the refusals above having written nothing: the manual entry
        // must still be there to delete, and each side of the opening tax must still be unset, as
        // it can be set only once.
        const TestReply reply = call(as(w.fullControl));
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    }
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

// Reads the tables directly instead of through the functions, so what counts here is the row
// policies and not the functions' own checks.
TEST_F(LedgerAccess, RowPoliciesShowTheLedgerAndTheCreditBookToFullControlOnly)
{
    struct Case {
        const char *who;
        QString user;
        bool sees;
    };
    const QList<Case> cases{
        {"the owner", w.ownerA, true},
        {"a full-control member", w.fullControl, true},
        {"a member who bills", biller, false},
        {"a cashier", w.cashier, false},
        {"a stranger", w.stranger, false},
        {"another business's owner", w.ownerB, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.who);
        const LedgerClient client = as(k.user);
        // Unfiltered reads, as a client without an active business sends them.
        EXPECT_EQ(client.rows("udhar_entries?select=id").size(), k.sees ? 2 : 0);
        // One row for each of the two loans, in the entries and in the transactions alike.
        EXPECT_EQ(client.rows("udhar_transactions?select=id").size(), k.sees ? 2 : 0);
        // The manual entry makes one ledger row and each loan two, one per account it touches: 1 +
        // 2 + 2 = 5.
        EXPECT_EQ(client.rows("account_ledger_entries?select=id").size(), k.sees ? 5 : 0);
    }
}

TEST_F(LedgerAccess, ANoteChangesOnlyWhereTheEntryAllowsItAndNothingElseChanges)
{
    // Locks the receivable side of the loan given in SetUp. That loan is the only one posted to
    // the receivable, so one row matches, and count() hands back the id it returns.
    const qint64 locked = BusinessWorld::count(
        "UPDATE account_ledger_entries SET can_edit_note = false WHERE business_id = $1 AND entry_source = 'udhar' "
        "AND account_type = 'receivable' RETURNING id",
        {w.businessA.toUtf8()});
    // Reads with full rights, so the note can be compared even when the user of the case can't see
    // the entry.
    const auto noteOf = [](qint64 id) {
        auto db = TestBackend::admin();
        return db->exec("SELECT note FROM account_ledger_entries WHERE id = $1", {QByteArray::number(id)}).text(0, 0);
    };
    // A PATCH can fail in two ways: the rows are filtered out and the answer is 200 with an empty
    // array, or the request itself is refused with an error. "changes" and "refused" tell these
    // apart, and both are false for the first way.
    struct Case {
        const char *name;
        QString user;
        qint64 entry;
        QJsonObject columns;
        bool changes;
        bool refused;   // an error answer rather than no row changed
    };
    // A locked entry or a user without the right ends in no row changed; a column other than the
    // note, or a note of 1001 characters, ends in an error. With the amount beside the note the
    // whole request falls, so "More" must not be written either.
    const QList<Case> cases{
        {"the owner on an editable entry", w.ownerA, manualId, {{"note", "Till float"}}, true, false},
        {"a full-control member on an editable entry", w.fullControl, manualId, {{"note", "Float for the week"}}, true,
         false},
        {"the owner on a locked entry", w.ownerA, locked, {{"note", "Changed"}}, false, false},
        {"a full-control member on a locked entry", w.fullControl, locked, {{"note", "Changed"}}, false, false},
        {"a member who bills", biller, manualId, {{"note", "Mine now"}}, false, false},
        {"another business's owner", w.ownerB, manualId, {{"note", "Mine now"}}, false, false},
        {"the amount beside the note", w.ownerA, manualId, {{"note", "More"}, {"amount", 5000}}, false, true},
        {"the flag itself", w.ownerA, locked, {{"can_edit_note", true}}, false, true},
        {"the running balance", w.ownerA, manualId, {{"running_balance", 0}}, false, true},
        {"an over-long note", w.ownerA, manualId, {{"note", QString(1001, 'x')}}, false, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Read anew for each case, as earlier cases change the same entry: "Float" becomes "Till
        // float" and then "Float for the week".
        const QString before = noteOf(k.entry);
        const TestReply reply = as(k.user).patchEntry(k.entry, k.columns);
        if (k.refused) {
            EXPECT_GE(reply.status, 400) << reply.body.toStdString();
        } else {
            EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
            // patchEntry asks for the changed rows back, so the array's size is the number of
            // entries changed.
            EXPECT_EQ(reply.json().array().size(), k.changes ? 1 : 0) << reply.body.toStdString();
        }
        // Checked in the table as well as in the answer, for the refused cases too.
        EXPECT_EQ(noteOf(k.entry), k.changes ? k.columns.value("note").toString() : before);
    }
    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
}

} // namespace
