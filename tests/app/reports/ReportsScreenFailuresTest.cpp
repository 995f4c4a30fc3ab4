// The reports screen and the outstanding report when their reads fail or answer out of order,
// against a stand-in backend that fails, answers or holds each request as a case asks: a failed
// load shows its failure with "Retry" and no figures of another period, an older answer never
// replaces a newer one, and totals that cannot be read are said to be unavailable.
#include "AwaitTask.h"
#include "SignedInClient.h"
#include "WidgetTest.h"
#include "parties/FakePartyBackend.h"
#include "screens/reports/OutstandingReportScreen.h"
#include "screens/reports/ReportsScreen.h"
#include "services/team/TeamService.h"
#include "utils/CurrencyFormat.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Reply = FakePartyBackend::Reply;

// The handler keeps its own copies of status and body and gives the same reply to each request,
// whatever the query asks for.
FakePartyBackend::Handler answering(int status, QJsonValue body)
{
    return [status, body](const FakePartyBackend::Request &) { return std::optional(Reply{status, body}); };
}

// A 503 whose message the tests later look for in the screen's failure text, to tell which read
// failed.
FakePartyBackend::Handler failing(const QString &message)
{
    return answering(503, QJsonObject{{"message", message}});
}

// An empty optional means no reply yet: the request stays open and is counted by heldCount() until
// releaseOldest() or releaseNewest() answers it. This lets a test choose the order in which
// answers arrive.
FakePartyBackend::Handler holding()
{
    return [](const FakePartyBackend::Request &) { return std::optional<Reply>(); };
}

// A missing label gives "(none)", so a comparison with an expected text fails with a readable
// value instead of dereferencing null.
QString text(const QObject *root, const QString &name)
{
    const QLabel *label = child<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("(none)");
}

class ReportsScreenFailures : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = std::make_unique<SignedInClient>(backend.url(), "key", FakePartyBackend::userId, "fake@example.test",
                                                  "token");
        awaitTask(TeamService::loadContext());
        ASSERT_EQ(TeamService::activeBusinessId(), FakePartyBackend::businessId);
        // Defaults for the reads that most cases do not care about. A later on() for the same path
        // takes the place of the earlier handler, which is how a test makes one read fail and then
        // recover.
        backend.on("/rest/v1/business_profiles", answering(200, QJsonArray{QJsonObject{{"tax_system_enabled", false}}}));
        backend.on("/rest/v1/rpc/get_reports_snapshot",
                   answering(200, QJsonObject{{"cash", 10}, {"stock_value", 100}, {"net_worth", 110}}));
    }
    // The team context is reached through static calls and is not owned by the fixture, so it has
    // to be cleared or the next test would start with this one's business.
    void TearDown() override { TeamService::clearPersistedState(); }

    // Declared before the client, so it is destroyed after it: the client never outlives the
    // backend it talks to.
    FakePartyBackend backend;
    std::unique_ptr<SignedInClient> client;
};

// Only revenue and the invoice count are set, enough to tell one answer from another by its
// amount.
const Reply revenueOf(double revenue)
{
    return Reply{200, QJsonObject{{"revenue", revenue}, {"invoice_count", 1}}};
}

TEST_F(ReportsScreenFailures, AnOlderAnswerNeverReplacesANewerOne)
{
    // Both outcomes of a late answer matter: late figures must not overwrite the newer ones, and a
    // late failure must not replace them with an error.
    const struct {
        const char *name;
        Reply olderAnswer;
    } cases[] = {{"the older load answers figures", revenueOf(100)},
                 {"the older load fails", Reply{503, QJsonObject{{"message", "too late"}}}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.on("/rest/v1/rpc/get_profit_loss_report", holding());
        ReportsScreen screen;
        auto older = screen.reload();
        // Waiting until the first request is held fixes it as the oldest. Starting the second load
        // earlier would leave the arrival order, and so what each release answers, to chance.
        WAIT_EQ(backend.heldCount(), 1, 5000);
        auto newer = screen.selectPeriod(ReportPeriod::LastMonth);
        WAIT_EQ(backend.heldCount(), 2, 5000);

        // The newer load is answered first, with 200, and awaited to its end, so its figures are
        // on the screen before the older answer arrives.
        backend.releaseNewest(revenueOf(200));
        awaitTask(std::move(newer));
        ASSERT_TRUE(screen.figures());
        EXPECT_EQ(screen.figures()->report.revenue, 200);

        // Now the overtaken load gets its answer, 100 or a 503. Its task must still finish, but
        // the screen has to keep Last Month, 200 and no failure.
        backend.releaseOldest(c.olderAnswer);
        awaitTask(std::move(older));
        ASSERT_TRUE(screen.figures());
        EXPECT_EQ(screen.figures()->period, ReportPeriod::LastMonth);
        EXPECT_EQ(screen.figures()->report.revenue, 200);
        EXPECT_FALSE(screen.failure());
        // The older load must not leave the loading state set when it ends without showing
        // anything.
        EXPECT_FALSE(screen.isLoading());
        EXPECT_EQ(text(&screen, "plValue:Revenue (Net Sales)"), CurrencyFormat::format(200));
        EXPECT_TRUE(child<QPushButton>(&screen, "periodChip:Last Month")->isChecked());
    }
}

TEST_F(ReportsScreenFailures, AFailedReloadAfterAChipChangeShowsTheFailureNotTheEarlierFigures)
{
    backend.on("/rest/v1/rpc/get_profit_loss_report", answering(200, revenueOf(100).body));
    ReportsScreen screen;
    awaitTask(screen.reload());
    ASSERT_TRUE(screen.figures());
    ASSERT_EQ(text(&screen, "plValue:Revenue (Net Sales)"), CurrencyFormat::format(100));

    // Only the profile read fails; the profit and loss read would still answer 100. One failed
    // part must fail the whole load, or the earlier amount would appear under Last Year.
    backend.on("/rest/v1/business_profiles", failing("profile unreachable"));
    child<QPushButton>(&screen, "periodChip:Last Year")->click();
    // A click hands back no task to await, so the end of the load is polled for.
    WAIT_UNTIL(!screen.isLoading(), 15000);
    EXPECT_EQ(screen.period(), ReportPeriod::LastYear);
    EXPECT_FALSE(screen.figures());
    ASSERT_TRUE(screen.failure());
    EXPECT_TRUE(screen.failure()->contains("profile unreachable")) << screen.failure()->toStdString();
    EXPECT_TRUE(text(&screen, "errorText").contains("profile unreachable"));
    // Looks through all labels, not just the revenue row, so the earlier amount cannot linger in a
    // tile or a summary either.
    for (QLabel *label : screen.findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains(CurrencyFormat::format(100))) << label->objectName().toStdString();
    EXPECT_FALSE(child<QWidget>(&screen, "periodLine"));

    // Retry reads the newly chosen period.
    backend.on("/rest/v1/business_profiles", answering(200, QJsonArray{QJsonObject{{"tax_system_enabled", false}}}));
    // 300 instead of 100, so the amount shown after the retry can only come from the new read.
    backend.on("/rest/v1/rpc/get_profit_loss_report", answering(200, revenueOf(300).body));
    child<QPushButton>(&screen, "retryButton")->click();
    WAIT_UNTIL(!screen.isLoading() && screen.figures(), 15000);
    EXPECT_EQ(screen.figures()->period, ReportPeriod::LastYear);
    EXPECT_EQ(text(&screen, "plValue:Revenue (Net Sales)"), CurrencyFormat::format(300));
    EXPECT_TRUE(child<QPushButton>(&screen, "periodChip:Last Year")->isChecked());
}

TEST_F(ReportsScreenFailures, WithoutABusinessTheScreenSaysSoInsteadOfWaiting)
{
    // Takes away the business that SetUp loaded. The reload then has to end with a failure and a
    // retry button, not stay loading.
    TeamService::clearPersistedState();
    ReportsScreen screen;
    awaitTask(screen.reload());
    EXPECT_FALSE(screen.isLoading());
    ASSERT_TRUE(screen.failure());
    EXPECT_TRUE(screen.failure()->contains("No active business selected")) << screen.failure()->toStdString();
    EXPECT_TRUE(child<QPushButton>(&screen, "retryButton"));
}

// The lists answer, the totals' reads ("due_amount" alone) fail as the case says.
FakePartyBackend::Handler listsAnswerTotalsFail(QJsonArray rows)
{
    // The lists and the totals read the same tables, so the handler tells them apart by the query:
    // a select of exactly "due_amount" is a totals read and gets 503, any other select gets the
    // rows.
    return [rows](const FakePartyBackend::Request &request) {
        if (QUrlQuery(request.query).queryItemValue("select") == "due_amount")
            return std::optional(Reply{503, QJsonObject{{"message", "busy"}}});
        return std::optional(Reply{200, rows});
    };
}

TEST_F(ReportsScreenFailures, OutstandingTotalsThatCannotBeReadAreUnavailableNotTheListedSum)
{
    // With the summary function failing as well, neither source of the totals answers. The listed
    // rows would add up to 70 and 30, but a list is no proof of the whole, so both totals must
    // read "Unavailable".
    backend.on("/rest/v1/rpc/get_outstanding_summary", failing("gone"));
    backend.on("/rest/v1/invoices",
               listsAnswerTotalsFail(QJsonArray{QJsonObject{{"invoice_number", "INV-9"}, {"customer_name", "Anita"},
                                                            {"due_amount", 70}, {"created_at", "2026-03-04T20:00:00Z"}}}));
    backend.on("/rest/v1/purchase_bills", listsAnswerTotalsFail(QJsonArray{QJsonObject{{"bill_number", "B-1"}, {"due_amount", 30}}}));
    // The screen starts loading when it is built; no reload() is needed.
    OutstandingReportScreen screen;
    WAIT_UNTIL(!screen.isLoading(), 15000);
    // Missing totals alone do not fail the screen: the lists that were read are still shown.
    ASSERT_FALSE(screen.failure());
    EXPECT_EQ(text(&screen, "receivableTotalValue"), "Unavailable");
    EXPECT_EQ(text(&screen, "payableTotalValue"), "Unavailable");
    EXPECT_TRUE(child<QWidget>(&screen, "totalsUnavailable"));
    const QList<QWidget *> invoices = screen.findChildren<QWidget *>("invoiceCard");
    ASSERT_EQ(invoices.size(), 1);
    // The row was created at 20:00 UTC on 4 March, which is 01:30 on 5 March in India, and the
    // card shows the India day.
    EXPECT_EQ(text(invoices[0], "documentDate"), "05/03/2026");
    EXPECT_EQ(text(invoices[0], "documentDue"), CurrencyFormat::format(70));
    EXPECT_EQ(screen.findChildren<QWidget *>("billCard").size(), 1);
}

TEST_F(ReportsScreenFailures, AFailedOutstandingLoadKeepsTheTitleBarAndOffersRetry)
{
    backend.on("/rest/v1/rpc/get_outstanding_summary", answering(200, QJsonObject{{"total_receivable", 5}}));
    // Holding only the invoices keeps the screen in its loading state while the other two reads
    // are answered.
    backend.on("/rest/v1/invoices", holding());
    backend.on("/rest/v1/purchase_bills", answering(200, QJsonArray()));
    OutstandingReportScreen screen;
    WAIT_EQ(backend.heldCount(), 1, 5000);
    EXPECT_TRUE(screen.isLoading());
    EXPECT_TRUE(child<QWidget>(&screen, "appBar")) << "a way back while it loads";

    // One failed list fails the load although the summary and the bills arrived, so no total is
    // shown beside the error.
    backend.releaseOldest(Reply{503, QJsonObject{{"message", "invoices unreachable"}}});
    WAIT_UNTIL(!screen.isLoading(), 15000);
    ASSERT_TRUE(screen.failure());
    EXPECT_TRUE(text(&screen, "errorText").contains("invoices unreachable"));
    EXPECT_TRUE(child<QWidget>(&screen, "appBar"));
    EXPECT_FALSE(child<QWidget>(&screen, "receivableTotal"));

    backend.on("/rest/v1/invoices", answering(200, QJsonArray()));
    child<QPushButton>(&screen, "retryButton")->click();
    WAIT_UNTIL(!screen.isLoading() && screen.report(), 15000);
    // Both lists are empty now, yet the total is 5: it comes from the summary function, not from
    // adding up the listed rows.
    EXPECT_EQ(text(&screen, "receivableTotalValue"), CurrencyFormat::format(5));
    EXPECT_TRUE(child<QWidget>(&screen, "noUnpaidInvoices"));
    EXPECT_TRUE(child<QWidget>(&screen, "noSupplierDues"));
}

} // namespace
