// The dashboard against the local backend, as the owner and a member whose figures are hidden
// use it: masking and the eye, what a hidden-figures member sees, the drill-downs, the quick
// actions and the reload one second after the last change.
#include "AwaitTask.h"
#include "DashboardFinders.h"
#include "items/ItemsTestWorld.h"
#include "screens/dashboard/QuickActionsSheet.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "screens/invoices/DueInvoicesScreen.h"
#include "screens/items/LowStockItemsScreen.h"
#include "screens/voice/VoiceInvoiceCaptureSheet.h"
#include "services/core/RealtimeService.h"
#include "services/ledger/AccountsLedgerService.h"
#include "services/team/TeamService.h"
#include "widgets/BottomSheet.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"

#include <QElapsedTimer>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// The dashboard as the root of its own screen stack, with the sections it asked to open.
struct OpenDashboard {
    // Declared first, so it is destroyed last: the screen lives in the stack this host shows, and
    // the destructor's body runs while the host still exists.
    NavigatorHost host;
    // Turns null when the stack deletes the screen, so a test can wait for the screen's end
    // instead of holding a dangling pointer.
    QPointer<DashboardScreen> screen;
    // Filled by the screen's callback, which captures `this`: an OpenDashboard must stay where it
    // was built, since a copy or a moved one would leave the callback writing to the old object.
    QStringList navigated;

    OpenDashboard()
    {
        // The host is shown before the screen goes in, because the finders accept visible widgets
        // only and would find no card in a hidden window.
        host.resize(1100, 900);
        host.show();
        screen = new DashboardScreen([this](const QString &section) { navigated << section; });
        Navigator::replaceStack(screen);
    }
    // Takes the screen off the stack while `navigated` is still alive, as the members go only
    // after this body has run.
    ~OpenDashboard() { Navigator::replaceStack(new QWidget); }
};

// A macro rather than a function, because a failed ASSERT returns only from the function it stands
// in and has to end the test itself. It expands to several statements, so it can't be the body of
// an `if` or a loop without braces. The snapshot is asked for as well, since not loading alone
// doesn't mean that figures arrived.
#define WAIT_LOADED(dashboard)                                                                       \
    WAIT_UNTIL(!(dashboard).screen->isLoading() && (dashboard).screen->snapshot(), 15000);           \
    ASSERT_FALSE((dashboard).screen->errorText())

} // namespace

TEST(DashboardScreen, FiguresStartMaskedAndTheEyeRevealsThemAcrossReloads)
{
    // Declared before the dashboard in every test here, so the dashboard is taken down first and
    // the world it reads from goes after it.
    ItemsTestWorld world;
    world.addItem("Rice", 10, 20, 50);
    world.addItem("Dal", 3, 40, 80);
    // Awaited before the dashboard opens, so that the first load already counts the 1500 in net
    // worth.
    awaitTask(AccountsLedgerService::setOpeningBalance("cash", 1500));
    OpenDashboard dashboard;
    WAIT_LOADED(dashboard);
    DashboardScreen *screen = dashboard.screen;

    // A card that isn't there yields "<no ...>" and not the bullets, so this also proves that each
    // of the owner's cards is on screen.
    for (const QString &card : ownerFigureCards())
        EXPECT_EQ(cardValue(screen, card), "••••") << card.toStdString();
    // No invoice was made in this world, so the recent bills section has its empty card.
    EXPECT_TRUE(hasCard(screen, "noBillsCard"));

    tap(screen, "eyeButton");
    // Ends the test here if the eye did nothing; otherwise each figure below would fail with
    // bullets and hide the cause.
    ASSERT_TRUE(screen->valuesShown());
    // 1500 cash and the stock at cost: 10 x 20 + 3 x 40.
    EXPECT_EQ(cardValue(screen, "netWorthCard"), "Rs. 1,820.00");
    EXPECT_EQ(cardValue(screen, "totalItemsCard"), "2");
    // Of the two stocks, 10 and 3, just one counts as low.
    EXPECT_EQ(cardValue(screen, "lowStockCard"), "1");
    EXPECT_EQ(cardValue(screen, "salesCard"), "Rs. 0.00");
    EXPECT_EQ(cardValue(screen, "receivableCard"), "Rs. 0.00");

    // The Refresh button and F5 reload; the figures stay revealed.
    for (const char *how : {"button", "F5"}) {
        SCOPED_TRACE(how);
        // Read before the reload is triggered. Waiting for one more settled load can't be met by
        // the old figures, as a wait for `!isLoading()` could be if it looked before the reload
        // began.
        const int settled = screen->loadsSettled();
        if (QString(how) == "button")
            tap(screen, "refreshButton");
        else {
            auto *eye = shown(screen, "eyeButton");
            // The key goes to a focused button inside the screen, so F5 has to work while a child
            // has the keyboard, not just the screen itself.
            eye->setFocus();
            QTest::keyClick(eye, Qt::Key_F5);
        }
        WAIT_EQ(screen->loadsSettled(), settled + 1, 15000);
        EXPECT_EQ(cardValue(screen, "netWorthCard"), "Rs. 1,820.00");
    }

    // The same button masks again, and every card goes back to bullets.
    tap(screen, "eyeButton");
    for (const QString &card : ownerFigureCards())
        EXPECT_EQ(cardValue(screen, card), "••••") << card.toStdString();
}

TEST(DashboardScreen, AMemberWithHiddenFiguresSeesNoWorthProfitOrBalances)
{
    ItemsTestWorld world;
    world.addItem("Rice", 10, 20, 50);
    const ItemsTestWorld::Person member = ItemsTestWorld::newPerson();
    // The member gets full control and, by the last argument, hidden figures. What is missing
    // below is therefore due to the hiding and not to a missing permission.
    ItemsTestWorld::join(world.owner, world.businessId, member, {"full_control"}, true);

    // With the list below these make up the owner's eleven figure cards. Sales stays with such a
    // member although it is money.
    const QStringList counts{"salesCard",     "totalItemsCard", "lowStockCard", "customersCard",
                             "suppliersCard", "dueTodayCard",   "overdueCard"};
    const QStringList withheld{"netWorthCard", "profitCard", "receivableCard", "liabilityCard"};
    const struct {
        const char *who;
        bool member;
    } cases[] = {{"owner", false}, {"member with hidden figures", true}};
    // The owner comes first because the world starts signed in as the owner, and nothing signs the
    // owner in again after the member.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        if (c.member)
            world.signIn(member, world.businessId);
        // Checks the set-up before the screen is judged: with the flag wrong, the missing cards
        // would say nothing.
        ASSERT_EQ(TeamService::currentContext()->hideSensitiveData, c.member);
        OpenDashboard dashboard;
        WAIT_LOADED(dashboard);
        tap(dashboard.screen, "eyeButton");
        for (const QString &card : counts)
            EXPECT_TRUE(hasCard(dashboard.screen, card)) << card.toStdString();
        // The owner's pass expects these same names to be found, so a misspelt card name can't
        // pass as a withheld one.
        for (const QString &card : withheld)
            EXPECT_EQ(hasCard(dashboard.screen, card), !c.member) << card.toStdString();
        // The eye works for the member too: one item was added, and the count reads "1" instead of
        // bullets.
        EXPECT_EQ(cardValue(dashboard.screen, "totalItemsCard"), "1");
    }
}

TEST(DashboardScreen, NetWorthSaysEveryAccountItSumsAndReceivableWhereItComesFrom)
{
    ItemsTestWorld world;
    OpenDashboard dashboard;
    WAIT_LOADED(dashboard);
    // Read without tapping the eye: the formula's wording can be read while the figures are
    // masked.
    const QString formula = shown<QLabel>(dashboard.screen, "netWorthFormula")->text();
    for (const char *account : {"Cash", "Bank", "Receivable", "Input Tax Credit", "Stock", "Liability", "Output Tax Payable"})
        EXPECT_TRUE(formula.contains(account)) << account;
    auto *note = shown<QLabel>(dashboard.screen, "receivableCardNote");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->text().contains("ledger", Qt::CaseInsensitive));
}

TEST(DashboardScreen, DrillDownsPushTheirListAndReloadOnReturnWhileTotalItemsSwitchesSection)
{
    ItemsTestWorld world;
    OpenDashboard dashboard;
    WAIT_LOADED(dashboard);
    DashboardScreen *screen = dashboard.screen;

    tap(screen, "totalItemsCard");
    settleEvents();
    // This card goes through the callback given to the screen, so the stack stays one deep with
    // the dashboard on top. The cards below push a screen of their own.
    EXPECT_EQ(dashboard.navigated, QStringList{"Items"});
    EXPECT_EQ(Navigator::depth(), 1);
    EXPECT_EQ(Navigator::top(), screen);

    const struct {
        const char *card;
        // A predicate for each card, because two of them open the same class and differ only in
        // its filter.
        std::function<bool(QWidget *)> opened;
    } cases[] = {
        {"lowStockCard", [](QWidget *top) { return qobject_cast<LowStockItemsScreen *>(top) != nullptr; }},
        {"dueTodayCard",
         [](QWidget *top) {
             auto *due = qobject_cast<DueInvoicesScreen *>(top);
             return due && due->filter() == DueInvoicesFilter::dueToday;
         }},
        {"overdueCard",
         [](QWidget *top) {
             auto *due = qobject_cast<DueInvoicesScreen *>(top);
             return due && due->filter() == DueInvoicesFilter::overdue;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.card);
        const int started = screen->loadsStarted();
        click(screen, c.card);
        WAIT_UNTIL(Navigator::depth() == 2, 5000);
        EXPECT_TRUE(c.opened(Navigator::top()));
        // Opening a list costs no load; the reload belongs to the return.
        EXPECT_EQ(screen->loadsStarted(), started);
        Navigator::pop(Navigator::top());
        WAIT_EQ(screen->loadsStarted(), started + 1, 5000);
        // Lets the reload finish before the next card is clicked, since a redraw replaces the
        // cards.
        WAIT_EQ(screen->loadsSettled(), screen->loadsStarted(), 15000);
    }
    // Still the single entry from the first tap: no drill-down also asked for a section.
    EXPECT_EQ(dashboard.navigated, QStringList{"Items"});
}

TEST(DashboardScreen, QuickActionsOpenTheEditorButAVoiceSheetClosedWithoutADraftOpensNothing)
{
    ItemsTestWorld world;
    OpenDashboard dashboard;
    WAIT_LOADED(dashboard);
    DashboardScreen *screen = dashboard.screen;
    // Searches the whole window and, unlike the finders, counts hidden widgets too, so it turns
    // false only when the sheet is really gone from the window.
    const auto sheetOpen = [&] { return dashboard.host.window()->findChild<QuickActionsSheet *>() != nullptr; };

    // "Create Invoice": the sheet goes, the editor comes, and its closing reloads.
    tap(screen, "quickActionsButton");
    WAIT_UNTIL(sheetOpen(), 5000);
    int started = screen->loadsStarted();
    click(dashboard.host.window()->findChild<QuickActionsSheet *>(), "createInvoiceAction");
    WAIT_UNTIL(qobject_cast<CreateInvoiceScreen *>(Navigator::top()), 5000);
    WAIT_UNTIL(!sheetOpen(), 5000);
    Navigator::pop(Navigator::top());
    WAIT_EQ(screen->loadsStarted(), started + 1, 5000);
    WAIT_EQ(screen->loadsSettled(), screen->loadsStarted(), 15000);

    // "Voice to Invoice" closed without a draft: no editor, no reload.
    tap(screen, "quickActionsButton");
    WAIT_UNTIL(sheetOpen(), 5000);
    // A new baseline, since closing the editor has already added one load.
    started = screen->loadsStarted();
    click(dashboard.host.window()->findChild<QuickActionsSheet *>(), "voiceToInvoice");
    // Looked up anew on each call, because a kept pointer would dangle once the sheet is deleted.
    const auto voiceSheet = [&] { return dashboard.host.window()->findChild<VoiceInvoiceCaptureSheet *>(); };
    WAIT_UNTIL(voiceSheet(), 5000);
    WAIT_UNTIL(!sheetOpen(), 5000);
    BottomSheet *holder = BottomSheet::of(voiceSheet());
    ASSERT_TRUE(holder);
    // Escape is sent to the sheet that holds the voice capture, not to the capture widget inside
    // it.
    QTest::keyClick(holder, Qt::Key_Escape);
    WAIT_UNTIL(!voiceSheet(), 5000);
    // Gives queued work its chance to run; without it the checks that nothing happened could pass
    // too early.
    settleEvents();
    EXPECT_EQ(Navigator::depth(), 1);
    EXPECT_FALSE(dashboard.host.findChild<CreateInvoiceScreen *>());
    EXPECT_EQ(screen->loadsStarted(), started);
}

TEST(DashboardScreen, ABurstOfChangesReloadsOnceOneSecondAfterTheLast)
{
    ItemsTestWorld world;
    OpenDashboard dashboard;
    WAIT_LOADED(dashboard);
    DashboardScreen *screen = dashboard.screen;
    const int before = screen->loadsStarted();

    // The screen hears the four tables of its business.
    for (const char *table : {"invoices", "items", "purchase_bills", "account_balances"})
        EXPECT_EQ(RealtimeService::listenerCount(RealtimeService::channelKey(table, "business_id", world.businessId)), 1)
            << table;

    // Five changes over 600 ms: a timer that ran from the first change would reload 400 ms after
    // the last.
    const QStringList tables{"invoices", "items", "purchase_bills", "account_balances", "invoices"};
    QElapsedTimer burst;
    burst.start();
    QElapsedTimer sinceLast;
    for (int i = 0; i < tables.size(); ++i) {
        // The burst's own pacing, not a wait for the screen.
        ASSERT_TRUE(waitUntil([&] { return burst.elapsed() >= i * 150; }, 2000));
        // Called directly, so the pace is the test's own and doesn't hang on how fast a change is
        // delivered. The table names only label failures.
        screen->_onRealtimeChange();
        // Restarted on every pass, so after the loop it measures from the fifth change, at about
        // 600 ms.
        sinceLast.start();
        EXPECT_TRUE(screen->isReloadPending()) << tables[i].toStdString();
        EXPECT_EQ(screen->loadsStarted(), before) << tables[i].toStdString();
    }
    WAIT_EQ(screen->loadsStarted(), before + 1, 5000);
    const qint64 waited = sinceLast.elapsed();
    // Allows 50 ms below the second, because a timer may fire slightly early and this clock starts
    // only after the handler has returned. The upper bound leaves room for a slow machine.
    EXPECT_GE(waited, 950);
    EXPECT_LT(waited, 2500);
    WAIT_EQ(screen->loadsSettled(), before + 1, 15000);
    EXPECT_FALSE(screen->isReloadPending());
    // Checked again after the load has settled, so a second reload queued behind the first would
    // show.
    EXPECT_EQ(screen->loadsStarted(), before + 1);

    // Closed, it no longer listens.
    Navigator::replaceStack(new QWidget);
    // The listeners are counted only once the screen is destroyed, which may be later than its
    // leaving the stack.
    WAIT_UNTIL(!dashboard.screen, 5000);
    for (const char *table : {"invoices", "items", "purchase_bills", "account_balances"})
        EXPECT_EQ(RealtimeService::listenerCount(RealtimeService::channelKey(table, "business_id", world.businessId)), 0)
            << table;
}
