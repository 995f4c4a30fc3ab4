// The dashboard over a stand-in backend whose answers the test writes and holds: bills the real
// backend can't store (a status of its own, no time), answers that come back out of order, and
// a summary that fails the load.
#include "AwaitTask.h"
#include "DashboardFinders.h"
#include "SignedInClient.h"
#include "parties/FakePartyBackend.h"
#include "services/team/TeamService.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"

#include <QJsonArray>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// Shared by both ways of answering below, so a held answer and a written one take each other's
// place on the same route.
const QString summaryPath = "/rest/v1/rpc/get_dashboard_snapshot_by_business";

// The one-call answer of a business with `items` items; everything else as given.
QJsonObject summary(int items, double netWorth = 0, const QJsonArray &bills = {})
{
    return {{"total_items", items}, {"low_stock_items", 0}, {"today_sales", 0},  {"today_profit", 0},
            {"total_customers", 0}, {"total_suppliers", 0}, {"due_today", 0},    {"overdue", 0},
            {"receivable", 0},      {"liability", 0},       {"net_worth", netWorth}, {"recent_bills", bills}};
}

class DashboardOverStandIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registered before the context is loaded below, which asks this route. The owner's role,
        // full control and unhidden figures give the dashboard all its cards.
        backend.on("/rest/v1/rpc/get_app_context", [](const auto &) {
            const QJsonObject business{{"business_id", FakePartyBackend::businessId}, {"business_name", "Tea House"},
                                       {"role", "owner"}, {"permissions", QJsonArray{"full_control"}},
                                       {"owner_user_id", FakePartyBackend::userId}};
            const QJsonObject context{{"role", "owner"},
                                      {"effective_user_id", FakePartyBackend::userId},
                                      {"permissions", QJsonArray{"full_control"}},
                                      {"hide_sensitive_data", false},
                                      {"available_businesses", QJsonArray{business}},
                                      {"active_business_id", FakePartyBackend::businessId},
                                      {"active_business_name", "Tea House"}};
            return std::optional(FakePartyBackend::Reply{200, context});
        });
        client = std::make_unique<SignedInClient>(backend.url(), "key", FakePartyBackend::userId, "fake@example.test",
                                                  "token");
        // Needs both the route and the client above. It sets the active business, which the
        // dashboard needs before it is opened.
        awaitTask(TeamService::loadContext());
        host.resize(1100, 900);
        host.show();
    }
    void TearDown() override
    {
        // Done here and not left to the members' destructors, so the screen leaves the stack while
        // host, client and backend still exist.
        Navigator::replaceStack(new QWidget);
        // The team context outlives the fixture, so it is cleared to keep this business out of the
        // next test.
        TeamService::clearPersistedState();
    }

    void answerWith(const QJsonObject &body)
    {
        // The body is captured by value, because the handler answers requests long after this call
        // has returned. A later call for the same path takes over, which is how a test changes the
        // answer between loads.
        backend.on(summaryPath, [body](const auto &) { return std::optional(FakePartyBackend::Reply{200, body}); });
    }
    void holdAnswers()
    {
        // An empty optional means no reply yet: the request stays held until the test releases it,
        // oldest or newest first.
        backend.on(summaryPath, [](const auto &) { return std::optional<FakePartyBackend::Reply>(); });
    }
    DashboardScreen *open()
    {
        screen = new DashboardScreen([](const QString &) {});
        // Calling open() again replaces the earlier screen, and `screen` then follows the new one,
        // whose load counts start afresh.
        Navigator::replaceStack(screen);
        return screen;
    }

    // Declared before the client, so the server is still there when the client is destroyed.
    FakePartyBackend backend;
    std::unique_ptr<SignedInClient> client;
    NavigatorHost host;
    QPointer<DashboardScreen> screen;
};

} // namespace

TEST_F(DashboardOverStandIn, RecentBillsShowWalkInCustomersTheirOwnStatusAndTheirDate)
{
    // The first bill has a blank customer, no time and a status outside the known ones. The second
    // was made at 20:00 UTC, which is 01:30 in India on the next day, hence 05/01/2026 below.
    const QJsonArray bills{
        QJsonObject{{"id", 7}, {"invoice_number", "INV-7"}, {"customer_name", "   "}, {"created_at", ""},
                    {"grand_total", 1234567.5}, {"payment_status", "refunded"}},
        QJsonObject{{"id", 8}, {"invoice_number", "INV-8"}, {"customer_name", "Asha"},
                    {"created_at", "2026-01-04T20:00:00Z"}, {"grand_total", 500}, {"payment_status", "paid"}},
    };
    // A negative net worth, to check that the minus stands before "Rs." and not after it.
    answerWith(summary(3, -1234.5, bills));
    open();
    WAIT_UNTIL(!screen->isLoading(), 15000);
    ASSERT_FALSE(screen->errorText());

    // The cards are compared by position: they keep the order of the answer.
    const QList<QWidget *> cards = shownAll(screen, "recentBillCard");
    ASSERT_EQ(cards.size(), 2);
    const struct {
        const char *number;
        const char *customer;
        const char *chip;
        QColor chipColour;
        const char *date;
        const char *amount;
    } expected[] = {
        {"INV-7", "Walk-in Customer", "refunded", QColor(0x75, 0x75, 0x75), "", "Rs. 12,34,567.50"},
        {"INV-8", "Asha", "Paid", QColor(0x2E, 0x7D, 0x32), "05/01/2026", "Rs. 500.00"},
    };
    const auto text = [](QWidget *card, const char *name) { return child<QLabel>(card, name)->text(); };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].number);
        QWidget *card = cards[i];
        EXPECT_EQ(text(card, "invoiceNumber"), expected[i].number);
        EXPECT_EQ(text(card, "customerName"), expected[i].customer);
        EXPECT_EQ(text(card, "statusChip"), expected[i].chip);
        // The colour is compared as its name, so the grey of an unknown status has to read
        // "#757575".
        EXPECT_EQ(child<QLabel>(card, "statusChip")->property("chipColour").toString(), expected[i].chipColour.name());
        EXPECT_EQ(text(card, "billDate"), expected[i].date);
        EXPECT_EQ(text(card, "billAmount"), "••••"); // masked until the eye
    }
    tap(screen, "eyeButton");
    // Fetched again, because revealing may redraw the page and leave the earlier cards hidden or
    // deleted.
    const QList<QWidget *> shown = shownAll(screen, "recentBillCard");
    ASSERT_EQ(shown.size(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(text(shown[i], "billAmount"), QString::fromUtf8(expected[i].amount));
    EXPECT_EQ(cardValue(screen, "netWorthCard"), "-Rs. 1,234.50");
}

TEST_F(DashboardOverStandIn, AnOlderAnswerNeverReplacesANewerOne)
{
    const struct {
        const char *name;
        bool olderFails;
    } cases[] = {{"an older answer", false}, {"an older failure", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the screen opens, so that even its first load is held.
        holdAnswers();
        open();
        // The first request must have reached the backend before the second load starts; otherwise
        // which one is the older would be left to chance.
        WAIT_EQ(backend.heldCount(), 1, 5000);
        screen->_loadDashboard(); // a second load, as a change notification starts one
        WAIT_EQ(backend.heldCount(), 2, 5000);

        // The second load is answered first, with 2 items. The first is then released with 1 item
        // or with a broken body, and must change nothing.
        backend.releaseNewest({200, summary(2)});
        WAIT_UNTIL(!screen->isLoading(), 15000);
        ASSERT_TRUE(screen->snapshot());
        EXPECT_EQ(screen->snapshot()->totalItems, 2);
        if (c.olderFails)
            backend.releaseOldest({200, QJsonObject{{"total_items", "many"}}}); // a summary that fails the load
        else
            backend.releaseOldest({200, summary(1)});
        // A load whose answer is dropped counts as settled too. Waiting for two therefore proves
        // that the late answer was handled before the checks below look for its effect.
        WAIT_EQ(screen->loadsSettled(), 2, 15000);
        EXPECT_FALSE(screen->errorText());
        EXPECT_EQ(screen->snapshot()->totalItems, 2);
        tap(screen, "eyeButton");
        EXPECT_EQ(cardValue(screen, "totalItemsCard"), "2");
    }
}

TEST_F(DashboardOverStandIn, AFailedLoadKeepsTheTitleWithRetryAndRetryBringsTheFiguresBack)
{
    answerWith(summary(4));
    open();
    WAIT_UNTIL(!screen->isLoading(), 15000);
    // Figures are there before the failure, so the next step tests a failed reload and not a
    // failed first load.
    EXPECT_EQ(screen->snapshot()->totalItems, 4);

    // A reload that fails replaces the figures with the failure under the page's title.
    answerWith({{"total_items", "many"}});
    tap(screen, "refreshButton");
    WAIT_UNTIL(screen->errorText(), 15000);
    settleEvents();
    EXPECT_EQ(shown<QLabel>(screen, "errorText")->text(), "Failed to load dashboard");
    EXPECT_TRUE(shown(screen, "dashboardTitle"));
    EXPECT_FALSE(hasCard(screen, "totalItemsCard"));
    // Looked up with child() because the button still exists while hidden, and shown() would give
    // null.
    EXPECT_FALSE(child<QWidget>(screen, "quickActionsButton")->isVisible());

    answerWith(summary(5));
    tap(screen, "retryButton");
    // The error has to be gone as well: right after the tap the screen may not be loading yet, and
    // the first condition alone would already hold.
    WAIT_UNTIL(!screen->isLoading() && !screen->errorText(), 15000);
    tap(screen, "eyeButton");
    // 5 and not 4, so the figure comes from the retry and not from the snapshot before the
    // failure.
    EXPECT_EQ(cardValue(screen, "totalItemsCard"), "5");
    EXPECT_TRUE(child<QWidget>(screen, "quickActionsButton")->isVisible());
}
