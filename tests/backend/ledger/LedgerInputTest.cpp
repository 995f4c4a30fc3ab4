// What a client sends to the manual entry and transfer functions is checked by the server:
// impossible accounts, directions and amounts are refused and write nothing; amounts are taken to
// the paisa.
#include "LedgerClient.h"

namespace {

using LedgerInput = PurchasesFixture;

// Two halves: calls that must be refused and leave the ledger empty, then two accepted ones that
// show the rounding.
TEST_F(LedgerInput, ImpossibleEntriesAndTransfersAreRefusedAndWriteNothing)
{
    const LedgerClient c(w.ownerA, w.businessA);
    const QString invalidAmount = "Please enter a valid amount";
    struct Case {
        const char *name;
        TestReply reply;
        QString message;
    };
    // The requests are sent while this list is being built; the loop below only looks at the
    // replies. "NaN" and "Infinity" go as text, and 0.004 is refused as 0 is, since nothing is
    // left of it at two decimals.
    const QList<Case> cases{
        {"entry on an unknown account", c.manual("wallet", "in", 10.0), "Invalid account type"},
        {"entry on a type in capitals", c.manual("Cash", "in", 10.0), "Invalid account type"},
        {"entry in no direction", c.manual("cash", "sideways", 10.0), "Direction must be in or out"},
        {"entry of 0", c.manual("cash", "in", 0.0), invalidAmount},
        {"entry of -5", c.manual("cash", "out", -5.0), invalidAmount},
        {"entry below half a paisa", c.manual("cash", "in", 0.004), invalidAmount},
        {"entry of NaN", c.manual("cash", "in", "NaN"), invalidAmount},
        {"entry of Infinity", c.manual("cash", "in", "Infinity"), invalidAmount},
        {"entry of 10^13", c.manual("cash", "in", 1e13), invalidAmount},
        {"entry with an over-long note", c.manual("cash", "in", 1.0, QString(1001, 'x')),
         "Note is too long (at most 1000 characters)"},
        {"transfer to the same account", c.transfer("cash", "cash", 10.0), "Source and destination accounts must be different"},
        {"transfer to an unknown account", c.transfer("cash", "vault", 10.0), "Invalid account type"},
        {"transfer to the receivable", c.transfer("cash", "receivable", 10.0), "Transfers move money between cash and bank"},
        {"transfer of 0", c.transfer("cash", "bank", 0.0), invalidAmount},
        {"transfer of NaN", c.transfer("bank", "cash", "NaN"), invalidAmount},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.reply.status, 400) << k.reply.body.toStdString();
        EXPECT_EQ(errorMessage(k.reply), k.message);
    }
    // The business has posted nothing before, so a count of 0 after all fifteen calls means that
    // not even half a transfer was written.
    EXPECT_EQ(PurchaseBooks::read(w.businessA).entries, 0);

    // Amounts are posted to the paisa, notes trimmed; a note may be empty.
    c.manualOk("cash", "in", 10.005, "   ");
    ASSERT_EQ(c.transfer("cash", "bank", 2.344, "").status, 200);
    // 10.005 becomes 10.01 and 2.344 becomes 2.34, so the running balance is 10.01 - 2.34 = 7.67.
    // It follows the rounded amounts, not those sent.
    EXPECT_EQ(ledgerLines(w.businessA, "cash"), QStringList({"in 10.01 -> 10.01", "out 2.34 -> 7.67"}));
    // The note of three spaces is stored as an empty text and not as null.
    EXPECT_EQ(c.rows("account_ledger_entries?select=note&order=id.asc&limit=1").first().toObject().value("note"), "");
}

} // namespace
