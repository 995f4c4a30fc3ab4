// AccountsLedgerService and UdharService against the local backend, in a fresh business per
// test; and against a stand-in backend for what the real one does not do on demand (fail once).
#include "BusinessWorld.h"
#include "SignedInClient.h"
#include "TaskFailure.h"
#include "TestBackend.h"
#include "items/ItemsTestWorld.h"
#include "parties/FakePartyBackend.h"
#include "screens/ledger/LedgerText.h"
#include "services/ledger/AccountsLedgerService.h"
#include "services/ledger/UdharService.h"
#include "services/purchases/ExpenseService.h"
#include "services/team/TeamService.h"
#include "utils/AppException.h"

#include <QJsonArray>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// Two groups of tests share this file. The first runs the services against a real backend: it
// writes through the service calls, reads the rows back newest first and compares them as text
// built by described, so one comparison covers source, direction, amount and running balance
// together. The second uses the LedgerFailures fixture, whose scripted backend returns chosen
// errors and odd rows, to fix how reads are retried and how rows are converted. Many expected
// figures build on the writes before them in the same test, so reordering or inserting a write
// changes the numbers further down.
QStringList described(const QList<AccountLedgerEntry> &entries)
{
    QStringList lines;
    for (const AccountLedgerEntry &e : entries)
        lines << QStringLiteral("%1 %2 %3 -> %4").arg(e.entrySource, e.direction, QString::number(e.amount, 'f', 2),
                                                       QString::number(e.runningBalance, 'f', 2));
    return lines;
}

TEST(AccountsLedgerService, BalancesEntriesAndEveryWriteGoThroughTheBackend)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    using S = AccountsLedgerService;

    // A new business already answers with all twelve accounts, each at zero and in the order of
    // AccountType::all(). Later checks rely on that order, for example when index 1 is taken to be
    // the bank account.
    QList<AccountBalance> balances = awaitTask(S::getAllBalances());
    ASSERT_EQ(balances.size(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(balances[i].accountType, AccountType::all()[i]);
        EXPECT_EQ(balances[i].balance, 0);
    }
    EXPECT_FALSE(awaitTask(S::hasOpeningBalanceEntry("cash")));

    // The four writes leave cash at 1000 - 150.5 - 300 - 100 = 449.5. The transfer is the only one
    // that touches the bank, which therefore ends at 300 and still has no opening entry.
    awaitTask(S::setOpeningBalance("cash", 1000));
    awaitTask(S::createManualEntry("cash", "out", 150.5, "Tea"));
    awaitTask(S::transferBetweenAccounts("cash", "bank", 300, "Deposit"));
    awaitTask(ExpenseService::createExpense("Rent", 100, "cash", "", "non_gst_expense", "tax_exclusive", 0, false));
    EXPECT_TRUE(awaitTask(S::hasOpeningBalanceEntry("cash")));
    EXPECT_FALSE(awaitTask(S::hasOpeningBalanceEntry("bank")));
    EXPECT_EQ(awaitTask(S::getBalanceByAccountType("cash")).balance, 449.5);
    EXPECT_EQ(awaitTask(S::getAllBalances())[1], (AccountBalance{"bank", 300}));

    // Rows come newest first, so the running balance reads upwards from the opening entry: 1000,
    // then 849.50 after the tea, 549.50 after the transfer and 449.50 after the rent. The indexes
    // used below follow from this: 0 is the expense, 1 the transfer, 2 the manual entry and 3 the
    // opening balance.
    const QList<AccountLedgerEntry> entries = awaitTask(S::getLedgerEntries("cash"));
    EXPECT_EQ(described(entries), QStringList({"expense out 100.00 -> 449.50", "transfer out 300.00 -> 549.50",
                                               "manual out 150.50 -> 849.50", "adjustment in 1000.00 -> 1000.00"}));
    EXPECT_EQ(entries[0].sourceLabel, "Rent");
    EXPECT_EQ(entries[3].referenceType, "opening_balance");
    EXPECT_TRUE(entries[2].canDelete);
    EXPECT_FALSE(entries[1].canDelete);

    // Bounds: the last hour holds them all, a window that ended yesterday none.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The upper bound lies a minute ahead of this machine's clock, so rows stamped by a clock that
    // runs slightly fast still fall inside the window.
    EXPECT_EQ(awaitTask(S::getLedgerEntries("cash", now.addSecs(-3600), now.addSecs(60))).size(), 4);
    EXPECT_TRUE(awaitTask(S::getLedgerEntries("cash", now.addDays(-3), now.addDays(-1))).isEmpty());

    // The note is trimmed; an entry whose note is locked stays as it is, whatever the client.
    awaitTask(S::updateEntryNote(*entries[2].id, "  Tea and snacks  "));
    EXPECT_EQ(awaitTask(S::getLedgerEntries("cash"))[2].note, "Tea and snacks");
    // The lock is set on the stored row itself, after entries was read. The list held here is
    // older than the change, so the refusal below cannot come from anything in it.
    BusinessWorld::count("UPDATE account_ledger_entries SET can_edit_note = false WHERE id = $1 RETURNING id",
                         {QByteArray::number(*entries[1].id)});
    EXPECT_EQ(shownFailureOf(S::updateEntryNote(*entries[1].id, "Changed")), "This ledger entry note cannot be edited");
    EXPECT_EQ(awaitTask(S::getLedgerEntries("cash"))[1].note, "Deposit");

    // Deleting the manual entry gives its 150.50 back to each row that came after it: the transfer
    // moves from 549.50 to 700 and the expense from 449.50 to 600. The opening row is older and
    // keeps its 1000.
    awaitTask(S::deleteManualEntry(*entries[2].id));
    EXPECT_EQ(described(awaitTask(S::getLedgerEntries("cash"))),
              QStringList({"expense out 100.00 -> 600.00", "transfer out 300.00 -> 700.00",
                           "adjustment in 1000.00 -> 1000.00"}));
    // The opening entry is read as it is, and a second save sets it: the balance moves by the
    // difference and so does every running balance after it.
    EXPECT_EQ(awaitTask(S::getOpeningBalanceEntry("cash"))->amount, 1000);
    EXPECT_FALSE(awaitTask(S::getOpeningBalanceEntry("bank")).has_value());
    // Saving 1200 over 1000 must replace the amount, not add a second opening row. The list keeps
    // three rows and the later balances rise by 200, from 700 to 900 and from 600 to 800.
    awaitTask(S::setOpeningBalance("cash", 1200));
    EXPECT_EQ(described(awaitTask(S::getLedgerEntries("cash"))),
              QStringList({"expense out 100.00 -> 800.00", "transfer out 300.00 -> 900.00",
                           "adjustment in 1200.00 -> 1200.00"}));

    // Opening tax once per side.
    EXPECT_FALSE(awaitTask(S::hasOpeningInputTaxCreditEntry()));
    awaitTask(S::setOpeningInputTaxCredit(10, 10, 0));
    EXPECT_TRUE(awaitTask(S::hasOpeningInputTaxCreditEntry()));
    // The two sides are tracked apart: saving the input credit must not make the output side look
    // entered. One non-zero figure out of three, as in the call below, is enough for a side to
    // count as entered.
    EXPECT_FALSE(awaitTask(S::hasOpeningOutputTaxLiabilityEntry()));
    awaitTask(S::setOpeningOutputTaxLiability(0, 0, 7));
    EXPECT_TRUE(awaitTask(S::hasOpeningOutputTaxLiabilityEntry()));
}

// Rows are placed on both edges of the day, because that is where an inclusive and an exclusive
// end differ. The row at 18:29:59.5 would be lost to an inclusive end of 18:29:59, and the one at
// exactly 18:30:00 would slip in if the end were inclusive there. Passing day->endBefore along
// with start and end keeps the first and drops the second.
TEST(AccountsLedgerService, ACustomRangeTakesTheLastSecondOfItsLastIndiaDay)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    auto db = TestBackend::admin();
    // Around 5 March 2025 in India: 4 March 18:30 UTC up to, not including, 5 March 18:30 UTC.
    db->exec("INSERT INTO account_ledger_entries (business_id, account_type, direction, amount, note, created_at)"
             " VALUES ($1, 'cash', 'in', 1, 'day before', '2025-03-04T18:29:59.999Z'),"
             "        ($1, 'cash', 'in', 2, 'first moment', '2025-03-04T18:30:00Z'),"
             "        ($1, 'cash', 'in', 3, 'last second', '2025-03-05T18:29:59.5Z'),"
             "        ($1, 'cash', 'in', 4, 'day after', '2025-03-05T18:30:00Z')",
             {world.businessId.toUtf8()});
    const std::optional<TimeWindow> day = LedgerText::window(LedgerText::Period::Custom,
                                                             DateRange{QDate(2025, 3, 5), QDate(2025, 3, 5)},
                                                             QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(day);
    const QList<AccountLedgerEntry> entries =
        awaitTask(AccountsLedgerService::getLedgerEntries("cash", day->start, day->end, day->endBefore));
    QStringList notes;
    for (const AccountLedgerEntry &entry : entries)
        notes << entry.note;
    EXPECT_EQ(notes, QStringList({"last second", "first moment"}));
}

TEST(AccountsLedgerService, AccountTypesAreCheckedBeforeAnythingIsSent)
{
    // No backend and no business: the checks fail first.
    using S = AccountsLedgerService;
    // The calls run while this array is being built, before the loop starts. The loop only
    // compares messages already collected, so the trace names a wrong message but not a call that
    // never returned.
    const struct {
        const char *name;
        QString failure;
        QString expected;
    } cases[] = {
        {"balance of Cash", shownFailureOf(S::getBalanceByAccountType("Cash")), "Invalid account type"},
        {"entries of an empty type", shownFailureOf(S::getLedgerEntries("")), "Invalid account type"},
        {"opening test of a padded type", shownFailureOf(S::hasOpeningBalanceEntry(" cash")), "Invalid account type"},
        {"transfer to an unknown type", shownFailureOf(S::transferBetweenAccounts("cash", "vault", 1, "x")),
         "Invalid account type"},
        {"transfer from an unknown type", shownFailureOf(S::transferBetweenAccounts("till", "cash", 1, "x")),
         "Invalid account type"},
        {"transfer to itself", shownFailureOf(S::transferBetweenAccounts("cash", "cash", 1, "x")),
         "Source and destination accounts must be different"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.failure, c.expected);
    }
    EXPECT_EQ(S::accountTitle("cash"), "Cash in Hand");
    EXPECT_EQ(S::accountTitle("output_vat_payable"), "Output VAT Payable");
    // An unknown type comes back as its own title. The lookup is case-sensitive, so "Cash" is
    // unknown here, just as it is an invalid type for getBalanceByAccountType.
    EXPECT_EQ(S::accountTitle("Cash"), "Cash");
}

TEST(UdharService, LoansAndTheirMovementsNewestFirst)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    awaitTask(UdharService::giveUdhar("  Ravi Kumar  ", 500, "cash", "  Fees  "));
    awaitTask(UdharService::takeUdhar("Asha", 1000, "bank", "Stock"));
    const QList<UdharEntry> loans = awaitTask(UdharService::getAllEntries());
    ASSERT_EQ(loans.size(), 2);
    EXPECT_EQ(loans[0].personName, "Asha");
    EXPECT_FALSE(loans[0].isGivenType());
    // This copy dates from before the payments. From here on only its id is used, and the settled
    // state has to be fetched again with getEntryById.
    const UdharEntry ravi = loans[1];
    EXPECT_EQ(ravi.personName, "Ravi Kumar");
    EXPECT_TRUE(ravi.isGivenType());

    awaitTask(UdharService::receivePayment(*ravi.id, 200, "bank", "First part"));
    // After 200 of the 500 has come back, 300 is outstanding, so 300.01 is refused by a single
    // paisa. The refusal must leave no trace: the next payment of exactly 300 settles the loan and
    // only three movements are listed.
    EXPECT_EQ(shownFailureOf(UdharService::receivePayment(*ravi.id, 300.01, "cash", "Too much")),
              "Amount cannot exceed the outstanding balance");
    awaitTask(UdharService::receivePayment(*ravi.id, 300, "cash", "Rest"));
    const std::optional<UdharEntry> settled = awaitTask(UdharService::getEntryById(*ravi.id));
    ASSERT_TRUE(settled);
    EXPECT_EQ(*settled, (UdharEntry{ravi.id, "Ravi Kumar", 500, 500, 0, "settled", "given"}));
    EXPECT_TRUE(settled->isSettled());

    const QList<UdharTransaction> movements = awaitTask(UdharService::getTransactions(*ravi.id));
    // The loan itself counts as a movement. Newest first, index 0 is the 300 received in cash, 1
    // the 200 received in the bank and 2 the original lending, with its note trimmed to "Fees".
    ASSERT_EQ(movements.size(), 3);
    EXPECT_EQ(movements[0].note, "Rest");
    EXPECT_EQ(movements[2].type, "given");
    EXPECT_EQ(movements[2].note, "Fees");
    EXPECT_EQ(movements[1].sourceAccount, "bank");

    awaitTask(UdharService::repayUdhar(*loans[0].id, 1000, "bank", "All of it"));
    EXPECT_TRUE(awaitTask(UdharService::getEntryById(*loans[0].id))->isSettled());
    // An id with no loan behind it is not an error: the single read gives an empty optional and
    // the movements an empty list.
    EXPECT_FALSE(awaitTask(UdharService::getEntryById(*ravi.id + 1000)));
    EXPECT_TRUE(awaitTask(UdharService::getTransactions(*ravi.id + 1000)).isEmpty());
    // Loans move the accounts too. Cash is -500 lent + 300 received = -200, which shows that a
    // balance may go below zero. The bank is 1000 borrowed + 200 received - 1000 repaid = 200.
    EXPECT_EQ(awaitTask(AccountsLedgerService::getBalanceByAccountType("cash")).balance, -200);
    EXPECT_EQ(awaitTask(AccountsLedgerService::getBalanceByAccountType("bank")).balance, 200);
}

// Signs a client in to the scripted backend and loads the team context before each test, since the
// ledger queries carry the business id. The backend member is declared before the client, so it
// exists when SetUp needs its address and is destroyed after the client.
class LedgerFailures : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = std::make_unique<SignedInClient>(backend.url(), "key", FakePartyBackend::userId, "fake@example.test",
                                                  "token");
        awaitTask(TeamService::loadContext());
    }
    void TearDown() override { TeamService::clearPersistedState(); }

    FakePartyBackend backend;
    std::unique_ptr<SignedInClient> client;
};

// The first script fails once and then answers, so a read must succeed on its second request. The
// second script fails each time, so the read must stop after two requests and pass on the
// backend's own message.
TEST_F(LedgerFailures, AFailedBoundedReadIsRetriedWithItsBoundsAndASecondFailurePassesOn)
{
    int calls = 0;
    backend.on("/rest/v1/account_ledger_entries", [&](const auto &) {
        ++calls;
        return std::optional(calls == 1 ? FakePartyBackend::Reply{503, QJsonObject{{"message", "busy"}}}
                                        : FakePartyBackend::Reply{200, QJsonArray{QJsonObject{{"id", 7}, {"amount", 5}}}});
    });
    const QDateTime start(QDate(2025, 3, 4), QTime(18, 30), Qt::UTC);
    const QDateTime end(QDate(2025, 3, 5), QTime(18, 29, 59), Qt::UTC);
    const QList<AccountLedgerEntry> entries = awaitTask(AccountsLedgerService::getLedgerEntries("cash", start, end));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].id, 7);
    const auto sent = backend.received("/rest/v1/account_ledger_entries");
    ASSERT_EQ(sent.size(), 2);
    // The retry has to repeat the whole query. A retry that lost its date bounds would still
    // succeed here, but would return rows from outside the period asked for.
    EXPECT_EQ(sent[0].query, sent[1].query);
    const QUrlQuery retried(sent[1].query);
    // Both bounds travel under the same key, created_at, so the values are read as a list; asking
    // for a single value would show just the first.
    EXPECT_EQ(retried.allQueryItemValues("created_at"),
              QStringList({"gte.2025-03-04T18:30:00.000Z", "lte.2025-03-05T18:29:59.000Z"}));
    EXPECT_EQ(retried.queryItemValue("business_id"), "eq." + FakePartyBackend::businessId);

    // The count starts again so that the 2 expected below belongs to this read alone.
    calls = 0;
    backend.on("/rest/v1/account_ledger_entries", [&](const auto &) {
        ++calls;
        return std::optional(FakePartyBackend::Reply{503, QJsonObject{{"message", "still busy"}}});
    });
    EXPECT_EQ(shownFailureOf(AccountsLedgerService::getLedgerEntries("cash", start, end)), "still busy");
    EXPECT_EQ(calls, 2);
}

TEST_F(LedgerFailures, RowsAreReadAsTheirRecordsSay)
{
    backend.on("/rest/v1/account_balances", [](const auto &) {
        return std::optional(FakePartyBackend::Reply{
            200, QJsonArray{QJsonObject{{"account_type", "bank"}, {"balance", 10}},
                            QJsonObject{{"account_type", "wallet"}, {"balance", 99}},
                            QJsonObject{{"account_type", "bank"}, {"balance", 25.5}},
                            QJsonObject{{"account_type", "cash"}, {"balance", -3}}}});
    });
    // The answer is laid over the fixed list of twelve accounts. The unknown "wallet" is dropped,
    // the later of the two bank rows wins with 25.5, cash takes index 0 although it was sent last,
    // and accounts that were not sent stay at zero.
    const QList<AccountBalance> balances = awaitTask(AccountsLedgerService::getAllBalances());
    ASSERT_EQ(balances.size(), 12);
    EXPECT_EQ(balances[0], (AccountBalance{"cash", -3}));
    EXPECT_EQ(balances[1], (AccountBalance{"bank", 25.5}));
    EXPECT_EQ(balances[11], (AccountBalance{"output_vat_payable", 0}));

    // An empty row shows the defaults: the note may be edited, but the entry may not be deleted.
    const AccountLedgerEntry bare = AccountLedgerEntry::fromMap({});
    EXPECT_EQ(bare.entrySource, "manual");
    EXPECT_TRUE(bare.canEditNote);
    EXPECT_FALSE(bare.canDelete);
    EXPECT_FALSE(bare.id);
    // Loosely typed values are accepted where the meaning is plain: 0 and 1 serve as flags, a
    // number becomes note text and a null falls back to the default. A flag sent as the text "no"
    // is not read as false, and the default of true stays.
    const AccountLedgerEntry flags =
        AccountLedgerEntry::fromMap({{"can_edit_note", 0}, {"can_delete", 1}, {"note", 12}, {"entry_source", QJsonValue()}});
    EXPECT_FALSE(flags.canEditNote);
    EXPECT_TRUE(flags.canDelete);
    EXPECT_EQ(flags.note, "12");
    EXPECT_EQ(flags.entrySource, "manual");
    EXPECT_TRUE(AccountLedgerEntry::fromMap({{"can_edit_note", "no"}}).canEditNote);
    // Amounts get no such leniency: the text "5" throws, and so does true as a loan balance
    // further down. A movement without its udhar_entry_id throws as well, while a missing source
    // account simply becomes cash.
    EXPECT_THROW(AccountLedgerEntry::fromMap({{"amount", "5"}}), TypeError);

    const UdharEntry loan = UdharEntry::fromMap({{"id", 3}, {"person_name", "Ravi"}});
    EXPECT_EQ(loan.status, "open");
    EXPECT_TRUE(loan.isGivenType());
    EXPECT_FALSE(loan.isSettled());
    EXPECT_EQ(UdharTransaction::fromMap({{"udhar_entry_id", 3}}).sourceAccount, "cash");
    EXPECT_THROW(UdharTransaction::fromMap({{"type", "given"}}), TypeError);
    EXPECT_THROW(UdharEntry::fromMap({{"balance", true}}), TypeError);
}

} // namespace
